#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "VirtualTarget.h"

#include "ApiErrorCodes.h"
#include "ApiMain.h"
#include "ApiSupport.h"
#include "BoardOpenXML.h"
#include "BoardSaveLoad.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "DriverInitXML.h"
#include "FirmwareUpdate.h"
#include "HardwareChecks.h"
#include "XMLRead.h"
#include "boardInfoSystemInfo.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"
#include "orvan_system_sim.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// The five documents of the virtual targets, in the order the configuration
// data keeps them.
enum VirtualDocument : int {
    DOC_BOARD_PROPERTIES = 0,
    DOC_BOARD_CONFIG = 1,
    DOC_BOARD_FIRMWARE = 2,
    DOC_BOARD_HARDWARECHECK = 3,
    DOC_ENCLOSURE_PROPERTIES = 4,
};

pugi::xml_document& Document(VirtualDocument which) { return *GetApiConfigData().virtualTargetDocuments[which]; }

void ReplaceWithCopy(VirtualDocument which, const XmlDocumentPtr& source)
{
    pugi::xml_document& target = Document(which);
    if (source)
        target.reset(*source);
    else
        target.reset();
}

// Replaces the document with the text when it parses; keeps it otherwise.
void ReplaceWhenParsed(VirtualDocument which, const std::string& text)
{
    pugi::xml_document parsed;
    if (!text.empty() && parsed.load_string(text.c_str(), pugi::parse_default))
        Document(which).reset(parsed);
}

// Board 128 counts as a present, simulated board while the guard lives:
// the board count reads 129 and the switch is on. Both are put back on
// every way out of a run. The switch is turned on for the run's own thread
// only: the polls and CAN calls of other threads run without the API
// mutex, and a real board's must keep reaching the driver meanwhile.
class DeviceStateGuard {
public:
    DeviceStateGuard() : m_boardCount(BoardCount), m_simulation(true) { BoardCount = kBoardRecordCount; }
    ~DeviceStateGuard() { BoardCount = m_boardCount; }
    DeviceStateGuard(const DeviceStateGuard&) = delete;
    DeviceStateGuard& operator=(const DeviceStateGuard&) = delete;

private:
    int m_boardCount;
    SimulationFlag::ThreadScope m_simulation;
};

int32_t RunBoardSteps(bool selfTest, int32_t& rc)
{
    OrvanBoardMgr& boards = OrvanBoardMgr::Instance();
    InitBoardProp(BoardProps[kVirtualBoard]);
    OrvanBoard* board = boards.getBoardAt(kVirtualBoard);
    board->reset();
    board->releaseXMLDocuments();

    const DeviceStateGuard guard;
    try {
        SetupSimulatedBoard(kVirtualBoard);
        rc = CombineResults(rc, RebuildBoard(kVirtualBoard));
        if (!orvan_api_sim::OrvanSystemSim::Instance().attachVirtualBoard())
            rc = CombineResults(rc, ERR_INTERNAL_ERROR);
        board->attach(kVirtualBoard, &BoardProps[kVirtualBoard]);
        rc = CombineResults(rc, board->initialize());
        rc = CombineResults(rc, InternalSetParam_i32(kVirtualBoard, CMD_OPEN_BOARD, 0, true));
        rc = CombineResults(rc, InternalSetParam_i32(kVirtualBoard, CMD_RESET_BOARD, 0, true));
        rc = CombineResults(rc, GetBoardConfigXML(kVirtualBoard));

        ReplaceWithCopy(DOC_BOARD_PROPERTIES, board->getPropertiesXML());
        ReplaceWithCopy(DOC_BOARD_CONFIG, board->getConfigXMLShared());
        // The documents are what the firmware information and the check
        // results give, whatever their codes; neither enters the result.
        std::string text;
        AddFirmwareVersionInfo(kVirtualBoard, 0, "Base", text);
        ReplaceWhenParsed(DOC_BOARD_FIRMWARE, text);
        if (selfTest) {
            HardwareCheck_S(kVirtualBoard, 0, "", "");
            text.clear();
            CollectHardwareCheckResults(kVirtualBoard, 0, "", text);
            ReplaceWhenParsed(DOC_BOARD_HARDWARECHECK, text);
        }
    } catch (...) {
        // The slot is closed and reset on this way out too.
        try {
            InternalSetParam_i32(kVirtualBoard, CMD_CLOSE_BOARD, 0, true);
        } catch (...) {
        }
        board->reset();
        throw;
    }
    rc = CombineResults(rc, InternalSetParam_i32(kVirtualBoard, CMD_CLOSE_BOARD, 0, true));
    board->reset();
    return rc;
}

int32_t SetVirtualBoardKey_Str(int, int, const char* value) { return RunVirtualBoard(value, false); }
int32_t SetVirtualBoardSelfTest_Str(int, int, const char* value) { return RunVirtualBoard(value, true); }
int32_t SetVirtualEnclosureKey_Str(int, int, const char* value) { return RunVirtualEnclosure(value); }

// Refused reads of the run items log their arguments first.
int32_t GetRunItem_Str(int board, int channel, std::string& result)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
        args.AppendFormat(" std::string sval = '%s',", result.c_str());
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "GetRunItem_Str", args.c_str(), "Call");
    }
    return ERR_COMMAND_NOT_ALLOWED;
}

template <VirtualDocument Which>
int32_t GetVirtualDocument_Str(int, int, std::string& result)
{
    const pugi::xml_document& document = Document(Which);
    if (!document.first_child())
        return ERR_PARAM_INVALID;
    result = xpugi::document_to_string(document, false);
    return ERR_NONE;
}

} // namespace

int32_t RunVirtualBoard(const char* description, bool selfTest)
{
    if (!description)
        return ERR_PARAM_INVALID;
    int32_t rc = ERR_NONE;
    try {
        // The description adds to the simulated boards; their count stays.
        // The virtual board's channel modules are those of this description
        // alone: one without "ChannelModules" describes a board without
        // modules, not one with the modules of the run before.
        if (OrvanBoardMgr::Exists())
            GetBoardFeatures(kVirtualBoard)->channelModules.clear();
        rc = CombineResults(rc, ApplySimulatedBoards(description, true));
        return RunBoardSteps(selfTest, rc);
    } catch (const std::exception& e) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "RunVirtualBoard", "", e.what());
    } catch (...) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "RunVirtualBoard", "", "unknown exception");
    }
    return CombineResults(rc, ERR_INTERNAL_ERROR);
}

int32_t RunVirtualEnclosure(const char* description)
{
    if (!description)
        return ERR_PARAM_INVALID;
    try {
        OrvanEnclosureMgr& enclosures = OrvanEnclosureMgr::Instance();
        // The description adds to the enclosures; their count stays.
        const int32_t rc = ApplySimulatedEnclosures(description, true);
        if (rc != ERR_NONE)
            return rc;
        const int applied = enclosures.applyEnclosureInfoXML(kVirtualEnclosure,
                                                             GenerateEnclosurePropertyXML(kVirtualEnclosure));
        ReplaceWithCopy(DOC_ENCLOSURE_PROPERTIES, enclosures.getEnclosureInfoXML(kVirtualEnclosure));
        // Without a property document the run produced nothing to read.
        return applied < 0 ? ERR_INTERNAL_ERROR : ERR_NONE;
    } catch (const std::exception& e) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "RunVirtualEnclosure", "", e.what());
    } catch (...) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "RunVirtualEnclosure", "", "unknown exception");
    }
    return ERR_INTERNAL_ERROR;
}

#define RUN(handler) OperationByIndex(handler)
#define REFUSE_SET OperationByIndex(SetRefusedNotAllowed_Str)

const ItemTableEntry VirtualBoardItemTable[] = {
    {RUN(SetVirtualBoardKey_Str), OperationByIndex(GetRunItem_Str), "key", 0, 0},
    {REFUSE_SET, OperationByIndex(GetVirtualDocument_Str<DOC_BOARD_PROPERTIES>), "properties", 0, 0},
    {REFUSE_SET, OperationByIndex(GetVirtualDocument_Str<DOC_BOARD_CONFIG>), "config", 0, 0},
    {REFUSE_SET, OperationByIndex(GetVirtualDocument_Str<DOC_BOARD_FIRMWARE>), "firmware", 0, 0},
    {REFUSE_SET, OperationByIndex(GetVirtualDocument_Str<DOC_BOARD_HARDWARECHECK>), "hardwarecheck", 0, 0},
    {RUN(SetVirtualBoardSelfTest_Str), OperationByIndex(GetRunItem_Str), "selftest", 0, 0},
    {SetOperation(), GetOperation(), nullptr, 0, 0},
};

const ItemTableEntry VirtualEnclosureItemTable[] = {
    {RUN(SetVirtualEnclosureKey_Str), OperationByIndex(GetRunItem_Str), "key", 0, 0},
    {REFUSE_SET, OperationByIndex(GetVirtualDocument_Str<DOC_ENCLOSURE_PROPERTIES>), "properties", 0, 0},
    {SetOperation(), GetOperation(), nullptr, 0, 0},
};
