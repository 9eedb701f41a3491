// The board-model table of the board layer against the catalogue's listing:
// every KEY of "BoardListing.xml" selects a row by its whole display name and
// ids, the row carries the KEY's names and the model name and generation of
// its listing entry, every row's name is in the listing, and rows that share
// a name (or a base model id) agree on what the lookups keyed on it read.

#include "orvan_board_model.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <set>
#include <string>
#include <tuple>

namespace {

const std::string kListing = std::string(ORVAN_SOURCE_DIR) + "/data/listings/BoardListing.xml";

const pugi::xml_node& Root()
{
    static pugi::xml_document document;
    static const pugi::xml_node root = [] {
        EXPECT_TRUE(document.load_file(kListing.c_str())) << kListing;
        return document.document_element();
    }();
    return root;
}

int32_t Hex(const char* text) { return static_cast<int32_t>(std::strtoul(text, nullptr, 16)); }

// The model name and generation of a board entry's connector sub-type (the
// general part's when no sub-type names them).
std::pair<std::string, std::string> ModelOf(const pugi::xml_node& board, const char* connector)
{
    const pugi::xml_node general = board.child("General").child("BoardInfo");
    std::string name = general.child_value("BoardName");
    std::string generation = general.child_value("Generation");
    if (*connector)
        for (const pugi::xml_node sub : board.children("SubType"))
            if (std::string(sub.attribute("ConBv").value()) == connector) {
                const pugi::xml_node info = sub.child("BoardInfo");
                if (info.child("BoardName"))
                    name = info.child_value("BoardName");
                if (info.child("Generation"))
                    generation = info.child_value("Generation");
            }
    return {name, generation};
}

pugi::xml_node BoardEntry(const char* family, const char* type, int32_t baseModel)
{
    for (const pugi::xml_node board : Root().child("Listing").children("Board"))
        if (std::string(board.attribute("FamilyName").value()) == family &&
            std::string(board.attribute("BoardName").value()) == type &&
            Hex(board.attribute("BaseModel").value()) == baseModel)
            return board;
    return pugi::xml_node();
}

const char* GenerationText(board_model::Generation generation)
{
    return generation == board_model::Generation::Avalon ? "Avalon" : "Cyclone3";
}

TEST(BoardModelTableTest, EveryKeyOfTheListingSelectsItsRow)
{
    // The feature-set variants of a model are KEYs of the same identity.
    std::set<std::string> identities;
    for (const pugi::xml_node key : Root().child("Key2Name").children("KEY")) {
        identities.insert(std::string(key.attribute("BaseModel").value()) + "/" + key.attribute("ConModel").value());
        const std::string display = key.child_value("DisplayName");
        SCOPED_TRACE(display + " " + key.attribute("BaseModel").value() + " " + key.attribute("ConModel").value());
        const int32_t base = Hex(key.attribute("BaseModel").value());
        const int32_t con = Hex(key.attribute("ConModel").value());
        const board_model::Match match = board_model::Find(display, base, con);
        ASSERT_TRUE(match.wholeName);
        EXPECT_EQ(match->name, display);
        EXPECT_EQ(match->baseModelId, base);
        EXPECT_EQ(match->conModelId, con);
        EXPECT_EQ(match->family, std::string(key.child_value("FamilyName")));
        EXPECT_EQ(match->type, std::string(key.child_value("Type")));
        const pugi::xml_node board = BoardEntry(match->family, match->type, base);
        ASSERT_TRUE(board);
        const auto [modelName, generation] = ModelOf(board, key.child_value("ConBv"));
        EXPECT_EQ(match->modelName, modelName);
        EXPECT_EQ(GenerationText(match->generation), generation);
        EXPECT_EQ(board_model::FindByModelName(modelName)->modelName, modelName);
    }
    // One row per model identity and the unknown model.
    EXPECT_EQ(identities.size() + 1, board_model::Rows().size());
}

TEST(BoardModelTableTest, EveryRowIsInTheListing)
{
    std::set<std::tuple<std::string, int32_t, int32_t>> keys;
    for (const pugi::xml_node key : Root().child("Key2Name").children("KEY"))
        keys.emplace(key.child_value("DisplayName"), Hex(key.attribute("BaseModel").value()),
                     Hex(key.attribute("ConModel").value()));
    for (const board_model::Row& row : board_model::Rows()) {
        SCOPED_TRACE(row.name);
        if (&row == &board_model::Unknown()) {
            // The listing's fallback entry.
            const pugi::xml_node board = BoardEntry(row.family, row.type, row.baseModelId);
            ASSERT_TRUE(board);
            EXPECT_EQ(ModelOf(board, "").first, row.name);
            EXPECT_EQ(std::string(row.modelName), row.name);
            continue;
        }
        EXPECT_EQ(keys.count({row.name, row.baseModelId, row.conModelId}), 1u);
    }
}

// What a lookup keyed on a name, or on a base model id, reads must not
// depend on which row of that name or id it lands on.
TEST(BoardModelTableTest, RowsOfOneNameOrBaseModelAgree)
{
    using board_model::Row;
    auto byName = [](const Row& r) {
        return std::make_tuple(r.type, r.firstGenerationLayout, r.dlv, r.temperatureSensor, r.uartDmaChannel,
                               r.trgMuxMinBaseVersion, r.maxSkipper, r.gainShiftMinFpgaVersion, r.boardSpecCalData,
                               r.multiExcitationMonitors, r.adcModeField, r.init, r.aiUpdater, r.aiL1bOnOwnModel,
                               r.aiNameFirst, r.diUpdater, r.counterDac, r.boardCounter, r.firmware, r.cmr, r.cTrim,
                               r.canTermination == board_model::CanTerminationKind::CanBoard, r.tedsItemLine);
    };
    auto byBase = [](const Row& r) {
        return std::make_tuple(r.conEEProm, r.i2cBusyWait, r.calAccess, r.multiVariant, r.aiL1bByBaseModel,
                               r.canTermination, r.teds);
    };
    for (const Row& a : board_model::Rows())
        for (const Row& b : board_model::Rows()) {
            if (std::string(a.name) == b.name) {
                EXPECT_EQ(byName(a), byName(b)) << a.name;
            }
            if (a.baseModelId == b.baseModelId) {
                EXPECT_EQ(byBase(a), byBase(b)) << a.name << " " << b.name;
            }
        }
}

// The matching rules: the longest row name a board name begins with, letter
// case ignored; ids choose among the rows of one name.
TEST(BoardModelTableTest, NamesSelectTheLongestRowNameAndIdsTheRow)
{
    const struct {
        const char* name;
        int32_t base;
        int32_t con;
        const char* row;
        int32_t rowBase;
        bool whole;
    } cases[] = {
        {"ORVAN-DI64", 0, 0, "ORVAN-DI64", 0x03197464, true},
        {"orvan-di64x", 0, 0, "ORVAN-DI64", 0x03197464, false},
        {"ORVAN-DIO", 0, 0, "ORVAN-DIO", 0x03157409, true},
        {"ORVAN-DI-48", 0, 0, "ORVAN-DI", 0x03197448, false},
        {"ORVAN-3120-LV-6-BNC", 0, 0, "ORVAN-3120-LV", 0x02000001, false},
        {"ORVAN-3120-LV-6-L1B", 0, 0, "ORVAN-3120-LV-6-L1B", 0x02000001, true},
        {"ORVAN-7402-MULTI", 0x02105202, 0, "ORVAN-7402-MULTI", 0x02105202, true},
        {"ORVAN-7402-MULTI", 0x02000004, 0x04000001, "ORVAN-7402-MULTI", 0x02000004, true},
        {"ORVAN-7402-MULTI", 0x12345, 0, "ORVAN-7402-MULTI", 0x02000003, true},
        {"ORVAN-3100-dLV", 0x02213100, 0x04200032, "ORVAN-3100-dLV", 0x02213100, true},
        {"SOMETHING", 0x02000006, 0, "ORVAN-UNKNOWN", -1, false},
        {"", 0, 0, "ORVAN-UNKNOWN", -1, false},
        {"ORVAN-UNKNOWN", 0, 0, "ORVAN-UNKNOWN", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const board_model::Match match = board_model::Find(c.name, c.base, c.con);
        EXPECT_STREQ(match->name, c.row);
        EXPECT_EQ(match->baseModelId, c.rowBase);
        EXPECT_EQ(match.wholeName, c.whole);
        EXPECT_EQ(&match.whole(), c.whole ? match.row : &board_model::Unknown());
    }
    EXPECT_EQ(board_model::FindByBaseModel(0x02000009).name, std::string("ORVAN-5220-POWER"));
    EXPECT_EQ(&board_model::FindByBaseModel(0), &board_model::Unknown());
    EXPECT_EQ(board_model::FindByModelName("orvan-3103-lv-6-bnc")->name, std::string("ORVAN-3103-LV"));
    EXPECT_EQ(board_model::FindByModelName("ORVAN-3103-LV"), nullptr);
}

} // namespace

namespace {

// The listing's AI modes name "SupportTEDS" exactly on the models whose base
// model has a TEDS access, and there on every measurement mode but the
// power boards' Current mode.
TEST(BoardModelTableTest, ModesWithTedsAreThoseOfTheModelsWithAccess)
{
    for (const pugi::xml_node board : Root().child("Listing").children("Board")) {
        const int32_t base = Hex(board.attribute("BaseModel").value());
        const bool access = board_model::FindByBaseModel(base).teds != board_model::TedsAccessKind::None;
        const pugi::xml_node ai = board.child("General").child("ChannelProperties").child("AI");
        for (const pugi::xml_node mode : ai.children("Mode")) {
            const std::string name = mode.attribute("Mode").value();
            bool teds = false;
            for (const pugi::xml_node feature : mode.child("ChannelFeatures").children())
                teds = teds || std::string(feature.child_value()) == "SupportTEDS";
            // The smart sensor adapters' modes read the adapter's TEDS.
            const bool measuring =
                name == "Voltage" || name == "IEPE" || name == "Bridge" || name.rfind("ZNX-", 0) == 0;
            EXPECT_EQ(teds, access && measuring) << board.attribute("BoardName").value() << " " << name;
        }
    }
}

} // namespace
