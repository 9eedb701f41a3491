// Report items, the reader of test result documents into them, and the
// writers of result and report files.

#include "ReportItem.h"

#include "FileReplace.h"
#include "SystemXmlParser.h"
#include "SystemXmlParserSupport.h"

#include <algorithm>
#include <cctype>
#include <sstream>

ReportItem::ReportItem(int32_t boardNumber, int32_t slotNumber, bool demo, std::string itemName)
    : board(boardNumber), slot(slotNumber), demoSystem(demo ? 1 : 0), name(std::move(itemName)),
      verdict(demo ? "NOT PERFORMED" : "")
{
}

void ReportItem::reset()
{
    *this = ReportItem();
}

namespace v2e {

using namespace parser;

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A channel's caption: its device (the excitation as "EXC") and its range.
std::string channelName(const pugi::xml_node& channel)
{
    std::string name = xpugi::trim(channel.attribute("Device").value());
    if (lower(name) == "excitation")
        name = "EXC";
    const std::string range = channel.attribute("Range").value();
    if (!range.empty())
        name += " " + range;
    return name.empty() ? "EmptyNode" : name;
}

// A measured quantity: its value, and its limit when it has one. The gain of
// a self-adjustment carries its new value in an attribute, beside the
// measured and the previous gain.
std::string measurementVerdict(const pugi::xml_node& element, bool selfAdjustment)
{
    const bool gain = selfAdjustment && std::string(element.name()) == "Gain";
    std::string verdict = gain ? element.attribute("New_Gain").value() : xpugi::get_text(element);
    const std::string limit = element.attribute("Limit").value();
    if (!limit.empty()) {
        verdict += " (Limit: " + limit + ")";
        if (gain)
            verdict += std::string("(Meas_Gain: ") + element.attribute("Meas_Gain").value() +
                       " Prev_Gain: " + element.attribute("Old_Gain").value() + ")";
    }
    return verdict;
}

std::shared_ptr<ReportItem> newItem(std::string name, std::string verdict)
{
    auto item = std::make_shared<ReportItem>();
    item->name = std::move(name);
    item->verdict = std::move(verdict);
    return item;
}

} // namespace

std::string SystemXmlParser::verdictText(const std::string& value)
{
    const std::string key = lower(value);
    if (key == "true")
        return " PASSED";
    if (key == "false")
        return " FAILED!!";
    if (key == "undone")
        return " NOT PERFORMED";
    if (key == "overlimit")
        return " CALIBRATION ERROR";
    if (key == "setuperror")
        return " CONFIG ERROR";
    if (key == "hardwareerror")
        return " HARDWARE FAILURE";
    return " NOT APPLICABLE";
}

int SystemXmlParser::readTestResults(const std::string& results, const std::shared_ptr<ReportItem>& root)
{
    if (!root)
        return PARSER_MISSING_INPUT;
    pugi::xml_document document;
    if (!parse(document, results))
        return PARSER_BAD_DOCUMENT;
    const pugi::xml_node top = document.document_element();
    const bool selfAdjustment = std::string(top.name()) == "SelfJustage";

    for (const pugi::xml_node& board : top.children()) {
        if (board.type() != pugi::node_element || !contains(board.name(), "BoardId"))
            continue;
        root->verdict = verdictText(board.attribute("Passed").value());
        for (const pugi::xml_node& check : board.children("Check")) {
            auto checkItem = newItem(check.attribute("Target").value(), check.attribute("Passed").value());
            for (const pugi::xml_node& channel : check.children()) {
                if (channel.type() != pugi::node_element || !startsWith(channel.name(), "ID"))
                    continue;
                std::string passed = channel.attribute("Passed").value();
                auto channelItem = newItem(channelName(channel), passed.empty() ? "EmptyState" : passed);
                for (const pugi::xml_node& measurement : channel.children())
                    if (measurement.type() == pugi::node_element)
                        channelItem->children.push_back(
                            newItem(measurement.name(), measurementVerdict(measurement, selfAdjustment)));
                checkItem->children.push_back(std::move(channelItem));
            }
            root->children.push_back(std::move(checkItem));
        }
    }
    return PARSER_OK;
}

int SystemXmlParser::writeResults(const std::vector<std::string>& results, std::ostream& out)
{
    pugi::xml_document document;
    pugi::xml_node top = document.append_child("Results");
    for (const std::string& text : results) {
        pugi::xml_document result;
        if (!parse(result, text))
            continue;
        for (const pugi::xml_node& node : result.children())
            top.append_copy(node);
    }
    document.save(out, "\t", pugi::format_indent);
    return PARSER_OK;
}

int SystemXmlParser::saveResults(const std::vector<std::string>& results, const std::string& path)
{
    if (path.empty())
        return PARSER_FILE_ERROR;
    std::ostringstream text;
    const int rc = writeResults(results, text);
    if (!replaceFileContents(path, text.str()))
        return PARSER_FILE_ERROR;
    return rc;
}

int SystemXmlParser::saveText(const std::string& text, const std::string& path)
{
    return replaceFileContents(path, text) ? PARSER_OK : PARSER_FILE_ERROR;
}

} // namespace v2e
