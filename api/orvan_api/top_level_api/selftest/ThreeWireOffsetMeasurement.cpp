#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "SelfTestAI.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "BoardOpenXML.h"
#include "SelfCal.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

std::string ChannelName(int channel) { return "AI" + std::to_string(channel); }

void LogCode(const char* function, int32_t rc)
{
    if (rc == 0)
        return;
    ORVAN_LOG_SCOPE(function, "");
    ORVAN_LOG_RESULT(rc);
}

// A later error replaces the result; a warning is kept otherwise.
int32_t Merge(int32_t result, int32_t rc)
{
    if (rc > 0)
        return rc;
    return result == 0 ? rc : result;
}

XmlDocumentPtr SelfCalDocument(int board)
{
    if (!OrvanBoardMgr::Exists() || !IsBoardRecordIndex(board))
        return nullptr;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    return object ? object->getSelfCalE2PromXML().document : nullptr;
}

// "SelfCal/AI<n>" of the document, or an empty node.
pugi::xml_node ChannelElement(const XmlDocumentPtr& document, int channel)
{
    if (!document || !document->document_element())
        return {};
    return document->document_element().child("SelfCal").child(ChannelName(channel).c_str());
}

constexpr UnitCode kMilliAmpere = UNIT_AMPERE | UNIT_NEGATIVE_POWER | 3u;

} // namespace

std::string ShortestFloatText(float value)
{
    char text[48];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            return text;
    }
    return text;
}

int32_t TemperatureManager::measure(int board)
{
    std::string base, con;
    int32_t rc = SelfMeasIoNow().getItem(BoardTarget(board), "BaseTemp", base);
    if (rc <= 0)
        rc = SelfMeasIoNow().getItem(BoardTarget(board), "ConTemp", con);
    if (rc > 0) {
        m_temperatures.erase(board);
        return rc;
    }
    m_temperatures[board] = {base, con};
    return 0;
}

std::string TemperatureManager::getBaseTemp(int board) const
{
    const auto found = m_temperatures.find(board);
    return found == m_temperatures.end() ? "False" : found->second.first;
}

std::string TemperatureManager::getConTemp(int board) const
{
    const auto found = m_temperatures.find(board);
    return found == m_temperatures.end() ? "False" : found->second.second;
}

bool HasTwoPassedLineResistances(const std::vector<HWChecksAITestTest*>& cases)
{
    for (HWChecksAITestTest* test : cases)
        if (test->state <= SelfMeasTestTest::StateRunning)
            test->SetState(SelfMeasTestTest::StateSetupError);
    if (cases.size() != 2)
        return false;
    for (const HWChecksAITestTest* test : cases)
        if (test->checkType != HWChecksAITestTest::LineResistance || test->state != SelfMeasTestTest::StateTrue)
            return false;
    return true;
}

CheckDocumentPtr BackupLineResistances(int board, const std::vector<HWChecksAITestTest*>& cases)
{
    auto backup = std::make_shared<pugi::xml_document>();
    pugi::xml_node root = backup->append_child("Backup");
    const XmlDocumentPtr document = SelfCalDocument(board);
    if (!document || !document->document_element())
        return nullptr;
    for (const HWChecksAITestTest* test : cases) {
        pugi::xml_node channel = ChannelElement(document, test->channel);
        const pugi::xml_node values = channel.child("ThreeWireLineRes");
        if (!values)
            continue;
        root.append_child(ChannelName(test->channel).c_str()).append_copy(values);
        channel.remove_child(values);
    }
    return backup;
}

int32_t RestoreLineResistanceBackup(int board, int channel, pugi::xml_node backup)
{
    const XmlDocumentPtr document = SelfCalDocument(board);
    if (!document)
        return ERR_INTERNAL_ERROR;
    pugi::xml_node target = ChannelElement(document, channel);
    if (!target)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node saved = backup ? backup.child(ChannelName(channel).c_str()) : pugi::xml_node();
    if (!saved)
        return 0;
    const auto count = std::distance(saved.children().begin(), saved.children().end());
    if (count != 1)
        return ERR_INTERNAL_ERROR;
    if (!target.append_copy(saved.first_child()))
        return ERR_INTERNAL_ERROR;
    backup.remove_child(saved);
    return 0;
}

CheckDocumentPtr ThreeWireOffsetMeasurement::GetBackup(int board) const
{
    const auto found = m_backups.find(board);
    return found == m_backups.end() ? nullptr : found->second;
}

void ThreeWireOffsetMeasurement::restoreChannel(int board, int channel)
{
    // What the run wrote before it failed goes first, so the channel never
    // holds two "ThreeWireLineRes" entries.
    pugi::xml_node target = ChannelElement(SelfCalDocument(board), channel);
    while (const pugi::xml_node written = target.child("ThreeWireLineRes"))
        target.remove_child(written);
    const CheckDocumentPtr backup = GetBackup(board);
    const pugi::xml_node root = backup ? backup->document_element() : pugi::xml_node();
    LogCode("ThreeWireOffsetMeasurement::updatee2prom_selfcal", RestoreLineResistanceBackup(board, channel, root));
}

int32_t ThreeWireOffsetMeasurement::StoreLineResistance(int k, const HWChecksAITestTest& test)
{
    pugi::xml_node channel = ChannelElement(SelfCalDocument(test.board), test.channel);
    if (!channel)
        return ERR_INTERNAL_ERROR;
    pugi::xml_node values = channel.child("ThreeWireLineRes");
    if (!values)
        values = channel.append_child("ThreeWireLineRes");
    if (!values)
        return ERR_INTERNAL_ERROR;
    // A second entry of the same index would hide behind the first one for
    // every reader: the index's element is reused when it is there.
    const std::string name = "ID" + std::to_string(k);
    pugi::xml_node element = values.child(name.c_str());
    if (!element)
        element = values.append_child(name.c_str());
    if (!element)
        return ERR_INTERNAL_ERROR;
    if (!test.excitation.IsValid() || !test.excitation.IsConvertibleTo(kMilliAmpere) ||
        !test.measValue.IsValid() || !test.measValue.IsConvertibleTo(UNIT_OHM))
        return ERR_INTERNAL_ERROR;
    xpugi::set_attribute(element, "Excitation", ShortestFloatText(test.excitation.ConvertTo(kMilliAmpere).Val));
    xpugi::set_attribute(element, "ExcitationUnit", "mA");
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(test.measValue.ConvertTo(UNIT_OHM).Val));
    xpugi::set_text(element, text);
    return 0;
}

int32_t ThreeWireOffsetMeasurement::SetSelfCalAdminData(int nBoardNo, const std::string& sBaseTemp,
                                                        const std::string& sConTemp, const std::string& sDate,
                                                        const std::string& sTime)
{
    ORVAN_LOG_SCOPE("ThreeWireOffsetMeasurement::SetSelfCalAdminData", "");
    return ::SetSelfCalAdminData(nBoardNo, sBaseTemp, sConTemp, sDate, sTime);
}

int32_t ThreeWireOffsetMeasurement::updatee2prom_selfcal(int nBoardNo, int chnno,
                                                         const std::vector<HWChecksAITestTest*>& cases)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int chnno = %d,", chnno);
    }
    ORVAN_LOG_SCOPE("ThreeWireOffsetMeasurement::updatee2prom_selfcal", args.c_str());
    if (!HasTwoPassedLineResistances(cases)) {
        restoreChannel(nBoardNo, chnno);
        return 0;
    }
    int32_t result = 0;
    int k = 0;
    for (const HWChecksAITestTest* test : cases) {
        if (test->board != nBoardNo || test->channel != chnno || test->checkType != HWChecksAITestTest::LineResistance)
            continue;
        const int32_t rc = StoreLineResistance(k++, *test);
        result = Merge(result, rc);
        if (rc > 0) {
            restoreChannel(nBoardNo, chnno);
            break;
        }
    }
    if (result > 0) {
        ORVAN_LOG_RESULT(result);
        return result;
    }
    std::string date, time;
    GetDateTimeStrings(date, time);
    return Merge(result, SetSelfCalAdminData(nBoardNo, m_temperatures.getBaseTemp(nBoardNo),
                                             m_temperatures.getConTemp(nBoardNo), date, time));
}
