/*
 * Reads a board's declared hardware checks from its property document into a static record per
 * board. Both public load functions go through Load, which picks the record, derives from the mode
 * what is wanted, selects the target's elements and sorts them by their "Type" text. I2C elements
 * become I2CTest objects that parse their own steps, while command elements fill parallel arrays
 * of the record. The records have no lock of their own, so loading and reading the same board must
 * not overlap.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "HwCheckDeclarations.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "uni_convert.h"

#include <boost/algorithm/string/trim.hpp>

#include <memory>
#include <strings.h>

namespace {

// A std::string must not be built from a null pointer, so null becomes the empty text.
std::string Trimmed(const char* text) { return boost::algorithm::trim_copy(std::string(text ? text : "")); }

// All text below the element, trimmed.
std::string ElementText(pugi::xml_node element)
{
    // Text of nested elements is joined without a separator and trimmed at the outer ends only:
    // the pieces " ADC" and "1 " give "ADC1".
    std::string text;
    for (const pugi::xpath_node& node : element.select_nodes(".//text()"))
        text += node.node().value();
    return boost::algorithm::trim_copy(text);
}

std::array<HwCheckBoardRecord, kHwCheckRecords>& Records()
{
    // Built at the first call and never moved, so the pointers GetHwCheckRecord gives out stay
    // valid while the library is loaded.
    static std::array<HwCheckBoardRecord, kHwCheckRecords> records;
    return records;
}

const char* TargetQuery(const char* target)
{
    // Any target other than "Con" selects the Base declarations. Elements of any name match as
    // long as they carry a "Type" attribute.
    return strcasecmp(target, "Con") == 0 ? "./HardwareCheck[@Target='Con']/*[@Type]"
                                           : "./HardwareCheck[@Target='Base']/*[@Type]";
}

// The test elements of the target below the document's "Variable"; false
// when the document or its "Variable" is missing.
bool SelectTests(int board, const char* target, pugi::xpath_node_set& tests)
{
    const XmlDocumentPtr document = OrvanBoardMgr::Instance().getBoard(board)->getPropertiesXML();
    if (!document)
        return false;
    const pugi::xml_node variable = document->document_element().child("Variable");
    if (!variable)
        return false;
    // The set refers to nodes of the document and does not own them, so it is usable only while
    // the document stays alive and unchanged.
    tests = variable.select_nodes(TargetQuery(target));
    return true;
}

void LogStepDebug(const I2CTest::Step& step)
{
    if (!LogRecordWanted(LOG_LEVEL_DEBUG))
        return;
    ORVAN_LOG_SCOPE("I2CTest::Step::Step", "");
    char text[96];
    FormatString(text, sizeof text, "Address int I2C_addr = 0x%08.8X,", static_cast<unsigned>(step.address));
    ORVAN_LOG(LOG_LEVEL_DEBUG, text);
    FormatString(text, sizeof text, "CMD/length int I2C_cmd = 0x%08.8X, int I2C_cmdlen = %d,",
                 static_cast<unsigned>(step.command), step.commandLength);
    ORVAN_LOG(LOG_LEVEL_DEBUG, text);
    FormatString(text, sizeof text, "Response int I2C_resp = 0x%08.8X,", static_cast<unsigned>(step.response));
    ORVAN_LOG(LOG_LEVEL_DEBUG, text);
    FormatString(text, sizeof text, "SCLSource int I2C_scl = 0x%08.8X,", static_cast<unsigned>(step.sclSource));
    ORVAN_LOG(LOG_LEVEL_DEBUG, text);
}

int32_t Load(unsigned board, const std::string& mode, const char* target)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" unsigned board = %u,", board);
        args.AppendFormat(" std::string mode = '%s',", mode.c_str());
    }
    ORVAN_LOG_SCOPE(strcasecmp(target, "Con") == 0 ? "LoadConTestDefinitions" : "LoadBaseTestDefinitions",
                    args.c_str());
    // A board number too large for int turns negative here, for example 4294967295 into -1, and is
    // then refused by the range test.
    HwCheckBoardRecord* record = GetHwCheckRecord(static_cast<int>(board));
    if (!record)
        return ERR_TARGET_UNKNOWN;
    bool loadI2C = mode.empty();
    bool loadCommands = mode.empty();
    // Prefixes are compared, so "i2c" and "I2C_x" both load the I2C tests. The empty mode matches
    // neither prefix and passes through with both flags set.
    if (strncasecmp(mode.c_str(), "I2C", 3) == 0)
        loadI2C = true;
    else if (strncasecmp(mode.c_str(), "CMD", 3) == 0)
        loadCommands = true;
    else if (!mode.empty())
        return ERR_TARGET_UNKNOWN;

    pugi::xpath_node_set tests;
    if (!SelectTests(static_cast<int>(board), target, tests) || tests.empty())
        return ERR_TARGET_UNKNOWN;
    const bool base = strcasecmp(target, "Con") != 0;
    // The I2C tests are added to what the list already holds; a caller that wants a fresh list has
    // to clear it before.
    std::vector<I2CTest>& list = base ? record->baseTests : record->conTests;
    int commands = 0;
    for (const pugi::xpath_node& found : tests) {
        const pugi::xml_node test = found.node();
        const std::string type = test.attribute("Type").value();
        if (loadI2C && type.find("I2C") != std::string::npos)
            list.emplace_back(test);
        if (loadCommands && type.find("Command") != std::string::npos && test.attribute("CMD")) {
            if (commands >= HwCheckBoardRecord::kCommandSlots) {
                // The loop goes on instead of ending, because I2C elements may still follow the
                // surplus command.
                ORVAN_LOG(LOG_LEVEL_WARNING, "More command tests declared than slots: the rest is not loaded");
                continue;
            }
            record->commandNames[commands] = Trimmed(test.attribute("CMD").value());
            record->commandDescriptions[commands] = ElementText(test);
            record->commandSizes[commands] = ParseDeclaredNumber(test.attribute("Size").value());
            ++commands;
        }
    }
    // A load of I2C tests alone leaves the count as it was. The slots and the count are one set
    // for both targets, so a later load with commands replaces the earlier one's count.
    if (loadCommands)
        record->commandCount = commands;
    return ERR_NONE;
}

} // namespace

int32_t ParseDeclaredNumber(const std::string& text)
{
    const std::string trimmed = boost::algorithm::trim_copy(text);
    uint32_t value = 0;
    // "0x1F" gives 31 and "25" gives 25. A bare "0x" is too short for this branch and fails as a
    // decimal number below.
    if (trimmed.size() > 2 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X')) {
        if (!uni::ParseUIntHexOrDec(trimmed, value, 0))
            return 0;
    } else if (!uni::ParseUInt(trimmed, value, 0)) {
        return 0;
    }
    // Values above the int32_t range wrap: 0xFFFFFFFF is returned as -1. The bits are kept.
    return static_cast<int32_t>(value);
}

I2CTest::Step::Step(pugi::xml_node declaration) : result(ERR_INTERNAL_ERROR)
{
    // The attribute is looked up with exactly this spelling; an element without it gets address 0.
    address = ParseDeclaredNumber(declaration.attribute("Adress").value());
    if (const pugi::xml_attribute cmd = declaration.attribute("CMD")) {
        const std::string text = Trimmed(cmd.value());
        command = ParseDeclaredNumber(text);
        // The length comes from the text because the number loses leading zeros: "0x12" and
        // "0x0012" have the same value but give 2 and 4, that is one byte and two.
        commandLength = static_cast<int32_t>(text.size()) - 2;
    }
    response = ParseDeclaredNumber(declaration.attribute("Response").value());
    sclSource = ParseDeclaredNumber(declaration.attribute("SCLSource").value());
    LogStepDebug(*this);
}

I2CTest::I2CTest(pugi::xml_node declaration) : result(ERR_INTERNAL_ERROR)
{
    LogArgBuffer args;
    ORVAN_LOG_SCOPE("I2CTest::I2CTest", args.c_str());
    // The "TestStep" children decide the form. With them the element is a sequence named by its
    // attribute; without them the element itself is the single step and its text is the name.
    const pugi::xpath_node_set sequence = declaration.select_nodes("TestStep");
    if (!sequence.empty()) {
        if (const pugi::xml_attribute named = declaration.attribute("Name"))
            name = named.value();
        else
            ORVAN_LOG(LOG_LEVEL_ERROR, "Name attribute unavailable on I2Csequence");
        for (const pugi::xpath_node& step : sequence)
            steps.emplace_back(step.node());
    } else {
        name = ElementText(declaration);
        steps.emplace_back(declaration);
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        char text[256];
        ORVAN_LOG(LOG_LEVEL_DEBUG, declaration.name());
        FormatString(text, sizeof text, "Name std::string I2C_name = '%s',", name.c_str());
        ORVAN_LOG(LOG_LEVEL_DEBUG, text);
        FormatString(text, sizeof text, "Number of steps int I2C_steps.size() = %d,", static_cast<int>(steps.size()));
        ORVAN_LOG(LOG_LEVEL_DEBUG, text);
    }
}

HwCheckBoardRecord::HwCheckBoardRecord() = default;

HwCheckBoardRecord* GetHwCheckRecord(int board)
{
    // The range is tested while the index is still signed; after the cast below, a negative one
    // would be a huge position.
    if (board < 0 || board >= kHwCheckRecords)
        return nullptr;
    return &Records()[static_cast<size_t>(board)];
}

int32_t LoadBaseTestDefinitions(unsigned board, const std::string& mode) { return Load(board, mode, "Base"); }

int32_t LoadConTestDefinitions(unsigned board, const std::string& mode) { return Load(board, mode, "Con"); }

bool DeclaresTests(int board, const char* target)
{
    pugi::xpath_node_set tests;
    return SelectTests(board, target, tests) && !tests.empty();
}
