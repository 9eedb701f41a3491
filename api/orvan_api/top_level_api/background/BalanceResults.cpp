// The result documents of the balance checks: one "Check" element per
// channel kept in the board's result slots, and the getters' answer that
// assembles them (or, while a check still runs on an acquiring board, the
// number of remaining tests and an estimated duration).

#include "BalanceChecksAI.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "BoardOpenXML.h"
#include "NestedCalls.h"
#include "CheckResults.h"
#include "ChannelPropAi.h"
#include "CommandIds.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "source_tag.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <strings.h>

// Turns the state of a balance check into XML in two separate steps. Writing walks the shared
// testSetup() map and leaves one document per channel in the board's OrvanHwCheckResults; reading
// copies those documents under a single root element and derives a verdict per board. The reader
// consults the live map just to decide whether to answer with progress instead. Stored documents
// are snapshots, so a later change in the map does not show in them until they are written again.
ORVAN_SOURCE_TAG();

namespace {

// Channel argument with which writeResults takes every channel the map holds for a board.
constexpr int kAllChannels = 100000;

// Fixed notation with six decimals, so 0.0125 becomes "0.012500". The largest float has 39 digits
// before the point; with sign, point, decimals and terminator that is 48 characters, which the
// buffer holds.
std::string Fixed6(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    return text;
}

// Stream default format: up to six significant digits without trailing zeros, so 36.5 stays
// "36.5".
std::string DefaultFloat(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

void AppendText(pugi::xml_node parent, const char* name, const std::string& text)
{
    xpugi::set_text(xpugi::append_element(parent, name), text);
}

const char* RootName(int32_t testType) { return testType == kAmplifierBalance ? "AmplifierOffset" : "SensorOffset"; }

// Test cases still to run on the busiest channel of the map.
size_t RemainingTests(const BalanceTestSetup& setup)
{
    // The maximum over the channels is taken, not the sum: channels with 4 and 6 open tests give
    // 6.
    size_t most = 0;
    for (const auto& [b, board] : setup.boards)
        for (const auto& [c, channel] : board.channels) {
            if (channel.done)
                continue;
            size_t count = 0;
            // In an amplifier check each open test case counts by itself, so a range with AC and
            // DC still pending adds 2.
            if (setup.testType == kAmplifierBalance) {
                for (const BalanceRangeEntry& range : channel.ranges)
                    if (!range.done)
                        for (const TestCase& test : range.tests)
                            count += test.result == eTR_Pending || test.result == eTR_InProgress;
            } else {
                // In a sensor check a range counts once, by its first test, and a success in one
                // range makes the others unnecessary. Overload, pending, pending gives 2;
                // overload, success, pending gives 0.
                for (const BalanceRangeEntry& range : channel.ranges) {
                    if (range.tests.empty())
                        continue;
                    const int32_t first = range.tests.front().result;
                    if (first == eTR_Success) {
                        // Drops what earlier ranges have added, since the channel needs no further
                        // measurement.
                        count = 0;
                        break;
                    }
                    count += first == eTR_Pending || first == eTR_InProgress;
                }
            }
            most = std::max(most, count);
        }
    return most;
}

} // namespace

// Builds the document of one channel from the current map and puts it in the slot for the test
// type. A board or channel absent from the map returns an error before any slot is touched.
int32_t BalanceChecksAI::writeCheckDocument(int board, int channel)
{
    BalanceTestSetup& setup = testSetup();
    const auto boardEntry = setup.boards.find(board);
    xpugi::shared_document document = xpugi::create_document();
    pugi::xml_node check = xpugi::append_element(*document, "Check");
    xpugi::set_attribute(check, "Target", "AI" + std::to_string(channel));
    if (boardEntry == setup.boards.end())
        return ERR_AI_CHANNEL_NOT_VALID;
    const auto channelEntry = boardEntry->second.channels.find(channel);
    if (channelEntry == boardEntry->second.channels.end())
        return ERR_AI_CHANNEL_NOT_VALID;
    const bool amplifier = setup.testType == kAmplifierBalance;
    xpugi::set_attribute(check, "Type", amplifier ? "Amplifier Balance Test" : "Sensor Balance Test");
    AppendText(check, "Averaging", std::to_string(setup.averagingMs) + "msec");
    AppendDateTime(check);
    AppendText(check, "BaseBoardTemp", DefaultFloat(boardEntry->second.baseTemp));
    AppendText(check, "ConPanelTemp", DefaultFloat(boardEntry->second.conTemp));

    // Flattens the ranges into one list of pointers into the map, so the map must not change while
    // the list is in use. The position becomes the element number: two ranges with AC and DC each
    // yield ID0 to ID3.
    std::vector<const TestCase*> tests;
    for (const BalanceRangeEntry& range : channelEntry->second.ranges)
        for (const TestCase& test : range.tests)
            tests.push_back(&test);
    std::string passed;
    if (amplifier) {
        bool failed = false, success = false;
        for (size_t i = 0; i < tests.size(); ++i) {
            const TestCase& test = *tests[i];
            // Relies on the numeric order of eTestResult: codes from eTR_Success up, the error
            // codes included, print numbers, while those below print "NA". A new code must be
            // placed with this in mind.
            const bool measured = test.result >= eTR_Success;
            pugi::xml_node element = xpugi::append_element(check, "ID" + std::to_string(i));
            xpugi::set_attribute(element, "Device", "AmplifierBalance");
            xpugi::set_attribute(element, "Range", test.info.Range.sRange);
            xpugi::set_attribute(element, "Limit", measured ? Fixed6(test.limit) : "NA");
            xpugi::set_attribute(element, "Passed", TestResultAsSring(test.result, 0));
            xpugi::set_attribute(element, "Coupling", test.coupling == kCouplingAC ? "AC" : "DC");
            pugi::xml_node offset = xpugi::append_element(element, "Offset");
            xpugi::set_text(offset, measured ? Fixed6(test.measured) : "NA");
            xpugi::set_attribute(offset, "Unit", UnitCodeToName(test.info.Range.value.Unit));
            xpugi::set_attribute(offset, "Passed", test.result == eTR_InvalidTest ? "NA" : "True");
            // Whatever is neither a success nor an invalid test fails the channel, including a
            // test still pending.
            failed = failed || (test.result != eTR_InvalidTest && test.result != eTR_Success);
            success = success || test.result == eTR_Success;
        }
        // One failure outweighs all successes. Success plus invalid gives "True"; invalid tests
        // alone, or no tests, give "NA".
        passed = failed ? "False" : success ? "True" : "NA";
    } else {
        // Only one measurement is reported: the first success in range order, otherwise the last
        // one of the list.
        const TestCase* shown = nullptr;
        for (const TestCase* test : tests)
            if (test->result == eTR_Success) {
                shown = test;
                break;
            }
        if (!shown && !tests.empty())
            shown = tests.back();
        if (shown) {
            // A channel whose every range overloaded has no valid measurement:
            // it does not pass.
            const bool success = shown->result == eTR_Success || shown->result == eTR_Empty;
            pugi::xml_node element = xpugi::append_element(check, "ID0");
            xpugi::set_attribute(element, "Device", "SensorBalance");
            xpugi::set_attribute(element, "Range", shown->info.Range.sRange);
            xpugi::set_attribute(element, "Passed", success ? "True" : "False");
            pugi::xml_node offset = xpugi::append_element(element, "Offset");
            xpugi::set_text(offset, Fixed6(shown->measured));
            xpugi::set_attribute(offset, "Unit", UnitCodeToName(shown->info.Range.value.Unit));
            xpugi::set_attribute(offset, "Passed", success ? "True" : "False");
            passed = success ? "True" : "False";
        } else {
            // Without a single test case there is nothing to show and the sensor verdict is
            // "False", unlike the amplifier branch, which gives "NA".
            passed = "False";
        }
    }
    // getResults reads this attribute back to form the board's verdict, so its name and its three
    // values must stay in step with the comparison there.
    xpugi::set_attribute(check, "Passed", passed);
    // The two test types use separate slots, so storing a sensor result leaves the amplifier
    // result of the same channel in place.
    OrvanHwCheckResults& results = OrvanBoardMgr::Instance().getBoardAt(board)->getHwCheckResults();
    if (amplifier)
        results.setChannelResult(static_cast<size_t>(channel), document);
    else
        results.setMeasurementResult(static_cast<size_t>(channel), document);
    return ERR_NONE;
}

// Writes the documents for one board, or for every board of the map when the argument is 100010.
// Boards and channels the map does not hold are skipped silently, and the return value is ERR_NONE
// even if nothing was written.
int32_t BalanceChecksAI::writeResults(int board, int channel)
{
    BalanceTestSetup& setup = testSetup();
    std::vector<int> boards;
    if (board == 100010)
        for (const auto& [b, entry] : setup.boards)
            boards.push_back(b);
    else
        boards.push_back(board);
    for (int b : boards) {
        const auto entry = setup.boards.find(b);
        if (entry == setup.boards.end())
            continue;
        std::vector<int> channels;
        for (const auto& [c, channelEntry] : entry->second.channels)
            if (channel == kAllChannels || channel == c)
                channels.push_back(c);
        for (int c : channels)
            writeCheckDocument(b, c);
    }
    return ERR_NONE;
}

// Answers with either progress or stored results, never both. The text is assigned at the very
// end, so after an exception the caller's string is unchanged.
int32_t BalanceChecksAI::getResults(int board, int channel, int32_t testType, std::string& text)
{
    try {
        const BalanceTestSetup& setup = testSetup();
        xpugi::shared_document document = xpugi::create_document();
        pugi::xml_node root = xpugi::append_element(*document, RootName(testType));
        std::vector<int> boards;
        ExpandIndexList(&boards, board, 0);
        // The map describes one test type at a time. A request for the other type gets 0 here and
        // goes straight to the stored documents.
        const size_t remaining = setup.testType == testType ? RemainingTests(setup) : 0;
        bool running = false;
        if (remaining >= 1)
            for (int b : boards) {
                int32_t state = 0;
                // One requested board in this state is enough to switch the whole answer to
                // progress; no board elements are added then.
                if (nested::GetParam_i32(b, CMD_ACQ_STATE, &state) == ERR_NONE && state == 3) {
                    xpugi::set_attribute(root, "TestCount", std::to_string(remaining));
                    // Three averaging periods are estimated per remaining test, in milliseconds: 4
                    // tests at 100 ms give 1200.
                    xpugi::set_attribute(root, "EstDuration",
                                         std::to_string(remaining * static_cast<size_t>(setup.averagingMs) * 3u));
                    running = true;
                    break;
                }
            }
        if (!running)
            for (int b : boards) {
                OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(b);
                const std::string name = "BoardId" + std::to_string(b);
                pugi::xml_node element = xpugi::append_element(root, name);
                xpugi::add_attribute(element, "ID", name);
                xpugi::add_attribute(element, "BrdName", object->getBoardName());
                xpugi::add_attribute(element, "Slot", object->getSlotNo());
                xpugi::add_attribute(element, "SerialNumber", object->getBaseSerialNumber());
                std::vector<int> channels;
                ExpandChannelListAI(&channels, b, channel);
                bool failed = false, passed = false, notApplicable = false, copied = false;
                const OrvanHwCheckResults& results = object->getHwCheckResults();
                for (int c : channels) {
                    const auto stored = testType == kAmplifierBalance ? results.getChannelResult(static_cast<size_t>(c))
                                                                      : results.getMeasurementResult(static_cast<size_t>(c));
                    // A channel with no stored document adds no element and has no influence on
                    // the flags.
                    if (!stored || !stored->document_element())
                        continue;
                    // A deep copy, so the document in the slot stays as it is and can be read
                    // again.
                    const pugi::xml_node copy = element.append_copy(stored->document_element());
                    copied = true;
                    const pugi::xml_attribute verdict = copy.attribute("Passed");
                    // A missing attribute must be caught first: its value would read as empty text
                    // and count as a failure below.
                    if (!verdict || strcasecmp(verdict.value(), "NA") == 0)
                        notApplicable = true;
                    else if (strcasecmp(verdict.value(), "true") == 0)
                        passed = true;
                    else
                        failed = true;
                }
                // Failure wins over success, and success over "NA": channels with "True" and "NA"
                // give "True". Channels without any stored document give "False", while an empty
                // channel list gives "NA".
                const char* overall = failed         ? "False"
                                      : passed       ? "True"
                                      : notApplicable ? "NA"
                                      : copied        ? "NA"
                                      : channels.empty() ? "NA"
                                                         : "False";
                xpugi::add_attribute(element, "Passed", overall);
            }
        text = xpugi::shared_document_to_string(document, false);
        return ERR_NONE;
    } catch (const std::exception&) {
        return ERR_INTERNAL_ERROR;
    }
}
