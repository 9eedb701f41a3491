/*
 * Rebuilds a board's identity and its EEPROM documents, and swaps single documents for defaults on
 * command. RebuildBoard reads the identity registers, loads the base document and then the
 * connector document, falls back to defaults where one is missing, and derives the name and scan
 * descriptor from the result. The Cmd functions drop a document, load a default for the wanted
 * identity and try to recover if that fails. The functions that may change the device's open state
 * note it first and restore it at the end, so the caller finds the board open or closed as before.
 */
#include "BoardOpenXML.h"

#include "ApiErrorCodes.h"
#include "BaseEEProm.h"
#include "XMLBase.h"
#include "XMLRead.h"
#include "default_e2promloader.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "scandescriptor_avalon.h"
#include "scandescriptor_cyclone3.h"
#include "source_tag.h"

#include <cstdio>
#include <cstring>

ORVAN_SOURCE_TAG();

namespace {

void CopyName(char (&field)[64], const char* name)
{
    // Clearing the field first removes the tail of a longer old name, and copying at most 63
    // characters leaves room for the terminator.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name, strnlen(name, sizeof field - 1));
}

// Opens or closes the device again when a step changed the open state.
void RestoreOpenState(int board, bool wasOpen)
{
    if ((BoardProps[board].open != 0) == wasOpen)
        return;
    if (wasOpen)
        OpenBoardDevice(board);
    else
        CloseBoardDevice(board);
}

void SetSimulatedSerial(uint32_t serial, pugi::xml_node root)
{
    // A serial of 0 means there is nothing to set, and a document without the node is left as it
    // is; no node is created.
    if (!root || serial == 0)
        return;
    const pugi::xml_node node = SelectSingleNode(root, "BoardInfo/SerialNumber");
    if (!node)
        return;
    char text[16];
    // The serial is written as upper-case hexadecimal without a prefix, so 255 becomes "FF". Eight
    // digits at most fit the buffer easily.
    std::snprintf(text, sizeof text, "%X", serial);
    xpugi::set_text(node, text);
}

} // namespace

// The buffer is written only after the key lookup has succeeded, so on false it must not be read
// as a name.
bool BoardNameFromKey2Name(char* buffer, int size, const BoardIdentity* identity)
{
    if (!buffer || size <= 0 || !identity)
        return false;
    std::string name;
    if (!Key2Name(nullptr, name, static_cast<uint32_t>(identity->baseModelId),
                  static_cast<uint32_t>(identity->baseVersion), static_cast<uint32_t>(identity->conModelId),
                  static_cast<uint32_t>(identity->featureSet)))
        return false;
    FormatString(buffer, static_cast<size_t>(size), "%s", name.c_str());
    return true;
}

void SetSimulatedBaseSerial(int board, pugi::xml_node root)
{
    SetSimulatedSerial(GetBoardFeatures(board)->identity.baseSerialNumber, root);
}

void SetSimulatedConSerial(int board, pugi::xml_node root)
{
    SetSimulatedSerial(GetBoardFeatures(board)->identity.conSerialNumber, root);
}

std::shared_ptr<IfScanDescriptor> CreateScanDescriptorForModel(const board_model::Row& model)
{
    if (model.firstGenerationLayout)
        return std::make_shared<ScanDescriptorAvalon>();
    return std::make_shared<ScanDescriptorCyclone3>();
}

std::shared_ptr<IfScanDescriptor> CreateScanDescriptorForBoard(const char* boardName)
{
    // A null name is treated as the unknown model, so the caller gets a descriptor in that case
    // too.
    return CreateScanDescriptorForModel(boardName ? *board_model::Find(boardName) : board_model::Unknown());
}

void E2PromFiles2FileSystem(int boardno)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE("E2PromFiles2FileSystem", args.c_str());
    // The two exports are independent: a failure of the first is logged and the second still runs.
    ORVAN_LOG_RESULT(BaseEEProm2File(boardno));
    ORVAN_LOG_RESULT(ConEEProm2File(boardno));
}

int RebuildBoard(int nBoardNo)
{
    LogArgBuffer args;
    ORVAN_LOG_SCOPE("RebuildBoard", args.c_str());
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    }

    OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(nBoardNo);
    BOARD_PROP& record = BoardProps[nBoardNo];
    // Noted before the close below, because the flag no longer tells the caller's state
    // afterwards.
    const bool wasOpen = record.open != 0;

    CloseBoardDevice(nBoardNo);
    record.identity.nameResult = ERR_NONE;
    board->attach(nBoardNo, &record);
    board->reloadE2PromManager();

    int32_t rc = ReadBoardIdRegisters(nBoardNo);
    ORVAN_LOG_RESULT(rc);
    // A base EEPROM read with a warning (its self-calibration data replaced
    // by defaults) is the rebuild's answer unless a later step fails.
    int32_t readWarning = ERR_NONE;
    // The base EEPROM is read only when the identity registers were read without error or warning.
    // In the other case the document stays missing unless the defaults below supply it.
    if (rc == ERR_NONE) {
        rc = LoadBaseEEPromXML(nBoardNo);
        ORVAN_LOG_RESULT(rc);
        if (rc < 0)
            readWarning = rc;
    }

    // Depends on the missing document and not on the result code, so a load that ended with a
    // warning but gave a document is kept.
    if (!board->getBaseE2PromXML().document) {
        rc = SimulationActive ? DefaultE2PromLoader::LoadDefault(*board, SimulationActive, false)
                              : DefaultE2PromLoader::LoadSafeDefaults(*board);
        ORVAN_LOG_RESULT(rc);
        if (rc > 0) {
            record.identity.nameResult = ERROR_BOARD_NAME_UNKNOWN;
            rc = ERROR_BOARD_NAME_UNKNOWN;
        }
    }

    if (board->getBaseE2PromXML().document) {
        ReadBaseEEPromBoardInfo(nBoardNo);
        // On real hardware the old connector model is forgotten so that it cannot outlive the
        // connector it came from. In simulation the record's value is kept, as it is the source of
        // the identity.
        if (!SimulationActive)
            record.identity.conModelId = -1;
        // From here the result speaks for the connector part. A base read error that the defaults
        // have made good is dropped, while a warning survives in readWarning.
        rc = ERR_NONE;
        if (HasConEEProm(nBoardNo))
            rc = ReloadConEEPromXML(nBoardNo);
        // Covers both a board without a connector EEPROM and a reload that gave no document. The
        // result of the default load replaces the reload's error.
        if (!board->getConE2PromXML().document)
            rc = LoadConEEPromDefaultXML(nBoardNo);
        if (rc == ERR_NONE) {
            rc = ReadConEEPromBoardInfo(nBoardNo);
            ORVAN_LOG_RESULT(rc);
        }
    }

    const XmlDocumentPtr base = board->getBaseE2PromXML().document;
    // Done after both documents have reached their final form, because a later load would bring in
    // another serial number.
    if (SimulationActive) {
        if (base)
            SetSimulatedBaseSerial(nBoardNo, base->document_element());
        if (const XmlDocumentPtr con = board->getConE2PromXML().document)
            SetSimulatedConSerial(nBoardNo, con->document_element());
    }

    // From here on the record carries the catalogue name of its identity
    // (the KEY's DisplayName) in place of the name the configuration or the
    // scan gave it; the property document keeps the model name.
    char catalogueName[sizeof record.identity.boardName];
    // Without a base document the lookup is skipped and the board gets the unknown model's name.
    // That error replaces an earlier connector result.
    if (base && BoardNameFromKey2Name(catalogueName, sizeof catalogueName, &record.identity)) {
        CopyName(record.identity.boardName, catalogueName);
    } else {
        record.identity.nameResult = ERROR_BOARD_NAME_UNKNOWN;
        CopyName(record.identity.boardName, board_model::Unknown().name);
        rc = ERROR_BOARD_NAME_UNKNOWN;
        ORVAN_LOG_RESULT(rc);
    }

    // Backups and exported files come after the serial numbers and the name are settled; their
    // failures are logged and do not change the result.
    ORVAN_LOG_RESULT(CreateEEPromBackupFiles(nBoardNo, false, false));
    E2PromFiles2FileSystem(nBoardNo);

    // The board's model row follows its identity.
    board->setScanDescriptor(CreateScanDescriptorForModel(*board->model()));
    RestoreOpenState(nBoardNo, wasOpen);
    return rc == ERR_NONE ? readWarning : rc;
}

int CmdConPanelSetId(int board, int value)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    BoardIdentity& identity = BoardProps[board].identity;
    const bool wasOpen = BoardProps[board].open != 0;
    const int32_t previous = identity.conModelId;

    object->setConE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    // The loader receives just the board number, so the new model has to be in the record before
    // the call.
    identity.conModelId = value;
    const int rc = LoadConEEPromDefaultXML(board);
    // Recovery goes in two stages: first the connector's own EEPROM, then the default document of
    // the previous model. The caller still gets the first load's error, even if recovery worked.
    if (rc != ERR_NONE && ReloadConEEPromXML(board) != ERR_NONE) {
        object->setConE2PromXML(nullptr, E2PROM_SOURCE_NONE);
        identity.conModelId = previous;
        LoadConEEPromDefaultXML(board);
    }
    RestoreOpenState(board, wasOpen);
    return rc;
}

int CmdConPanelSetData(int board, int /*value*/)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const bool wasOpen = BoardProps[board].open != 0;

    // The connector model stays as it is, so this replaces the document with the default for the
    // same model. If that fails, the EEPROM content is tried again.
    object->setConE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    const int rc = LoadConEEPromDefaultXML(board);
    if (rc != ERR_NONE)
        ReloadConEEPromXML(board);
    RestoreOpenState(board, wasOpen);
    return rc;
}

int CmdBaseBoardSetData(int board, int value)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    BoardIdentity& identity = BoardProps[board].identity;
    const bool wasOpen = BoardProps[board].open != 0;
    const int32_t previous = identity.baseVersion;

    object->setBaseE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    // The self-calibration document is dropped together with the base document, so it cannot stay
    // behind next to a new base.
    object->setSelfCalE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    // A value of 0 keeps the current version and just reloads its defaults.
    if (value != 0)
        identity.baseVersion = value;
    const int rc = DefaultE2PromLoader::LoadDefault(*object, SimulationActive, true);
    if (rc != ERR_NONE) {
        // The old version is put back before the EEPROM is read again; safe defaults are the last
        // resort, so that the board is not left without a base document if they load.
        identity.baseVersion = previous;
        if (LoadBaseEEPromXML(board) != ERR_NONE)
            DefaultE2PromLoader::LoadSafeDefaults(*object);
    }
    RestoreOpenState(board, wasOpen);
    return rc;
}

int CmdBaseBoardSetId(int board, int value)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    BoardIdentity& identity = BoardProps[board].identity;
    const bool wasOpen = BoardProps[board].open != 0;
    const int32_t previous = identity.conModelId;

    // Used for the new code and again for the previous one. The documents are dropped and the code
    // stored before the load, since the loader works from the board object.
    auto loadWith = [&](int32_t code) {
        object->setBaseE2PromXML(nullptr, E2PROM_SOURCE_NONE);
        object->setSelfCalE2PromXML(nullptr, E2PROM_SOURCE_NONE);
        identity.conModelId = code;
        return DefaultE2PromLoader::LoadDefault(*object, SimulationActive, true);
    };
    const int rc = loadWith(value);
    if (rc != ERR_NONE && ReloadConEEPromXML(board) != ERR_NONE)
        loadWith(previous);
    RestoreOpenState(board, wasOpen);
    return rc;
}
