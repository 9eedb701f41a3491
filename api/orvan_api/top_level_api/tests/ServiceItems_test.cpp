// The enclosure, firmware, board-check, I2C and sensor-identification items.

#include "../../tests/unit_support/board_records.h"
#include "../../tests/unit_support/scratch_env.h"

#include "ApiErrorCodes.h"
#include "ApiStrCalls.h"
#include "orvan_board_mgr.h"
#include "DocumentCache.h"
#include "FilePaths.h"
#include "FirmwareUpdate.h"
#include "HardwareChecks.h"
#include "I2C_SPI.h"
#include "TEDS.h"
#include "orvan_dev_enc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each test gets one enclosure of type 3, version 1, matching the single catalogue entry, which
// offers option id 2 under the name "Channel". The tests go through the string interface and
// compare with the record itself, so a wrong parse and a wrong print cannot cancel each other out.
class EnclosureItemsTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        DocumentCache::CreateInstance();
        OrvanEnclosureMgr& manager = OrvanEnclosureMgr::CreateInstance();
        manager.setEnclosureCount(1);
        manager.setOptionCatalogue({{3, 1, {{2, "Channel", 0, {}}}}});
        // The count has to be set before enclosure 0 can be fetched. The pointer refers to an
        // object the manager owns, so it must not be used once TearDown has released the manager.
        record = &manager.getEnclosure(0);
        record->encType = 3;
        record->encVersion = 1;
    }
    void TearDown() override
    {
        // Released in the reverse of the SetUp order, with the scratch environment going last.
        OrvanEnclosureMgr::ReleaseInstance();
        DocumentCache::ReleaseInstance();
        ScratchEnvTest::TearDown();
    }

    // The result string works in both directions: input is what the item finds in it on entry, for
    // example the target path of enclosurepropertiesfile, and the return value is whatever the
    // call left there. Every call overwrites rc.
    static std::string Get(const char* target, const char* item, int32_t& rc, const std::string& input = "")
    {
        std::string result = input;
        rc = InternalGetParamStruct_str(target, item, result);
        return result;
    }

    EnclosureRecord* record = nullptr;
};

} // namespace

TEST_F(EnclosureItemsTest, IdentityItems)
{
    int32_t rc = -1;
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "EncName", "0x01FFFFF0"), 0);
    EXPECT_EQ(record->encName, 0x01FFFFF0u);
    // The value comes back as eight hexadecimal digits without the prefix, and the item name is
    // matched whatever its case.
    EXPECT_EQ(Get("EnclosureId0", "encname", rc), "01FFFFF0");
    // The value is read as hexadecimal with or without the prefix.
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "EncOption", "10"), 0);
    EXPECT_EQ(record->encOption, 0x10u);
    // These cover text without digits, a bare prefix, trailing characters and a negative number.
    // "12abc" would be a valid hexadecimal number, so refusing it shows that EncType, unlike
    // EncName, is read as decimal.
    const struct {
        const char* item;
        const char* value;
        int32_t rc;
    } refused[] = {
        {"EncName", "zz", ERR_PARAM_INVALID},
        {"EncName", "0x", ERR_PARAM_INVALID},
        {"EncType", "12abc", ERR_PARAM_INVALID},
        {"EncVersion", "-1", ERR_PARAM_INVALID},
    };
    for (const auto& c : refused)
        EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", c.item, c.value), c.rc) << c.item << " " << c.value;
    // The refused "12abc" must not leave its leading 12 behind; the type is still the 3 from
    // SetUp.
    EXPECT_EQ(record->encType, 3);
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "EncType", "12"), 0);
    EXPECT_EQ(Get("EnclosureId0", "EncType", rc), "12");

    record->sync = 3;
    EXPECT_EQ(Get("EnclosureId0", "SYNC", rc), "IRIG");
    // The field is unsigned, so the keyword code is stored through a cast and the get has to
    // recognise it in that form.
    record->sync = static_cast<uint32_t>(KEYWORD_PARAM_NOT_KNOWN);
    EXPECT_EQ(Get("EnclosureId0", "SYNC", rc), "PARAM_NOT_KNOWN");
    // Without an enclosure listing there is no key; without a bridge entry
    // the bridge access answers 2.
    Get("EnclosureId0", "key", rc);
    EXPECT_EQ(rc, ERR_INTERNAL_ERROR);
    Get("EnclosureId0", "MaxUserData", rc);
    EXPECT_EQ(rc, 2);
    // An enclosure the manager does not hold is refused by the target.
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId1", "EncType", "1"), ERR_ENCLOSURE_NO_NOT_VALID);
}

TEST_F(EnclosureItemsTest, PropertyDocument)
{
    int32_t rc = -1;
    // No document has been stored yet, so there is nothing to return.
    Get("EnclosureId0", "enclosureproperties", rc);
    EXPECT_EQ(rc, ERR_PARAM_INVALID);
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "enclosureproperties", "<Enc><A>1</A></Enc>"), 0);
    // The unclosed text is refused, and the get that follows shows that the document stored before
    // it is still in place.
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "enclosureproperties", "<Enc><A>"), ERROR_BASE_EEPROM_READ);
    EXPECT_EQ(Get("EnclosureId0", "enclosureproperties", rc), "<?xml version=\"1.0\"?><Enc><A>1</A></Enc>");

    // A get writes only inside the data folder.
    const std::filesystem::path outside = root / "enclosure.xml";
    Get("EnclosureId0", "enclosurepropertiesfile", rc, outside.string());
    EXPECT_EQ(rc, ERR_PARAM_INVALID);
    EXPECT_FALSE(std::filesystem::exists(outside));
    std::string data;
    ASSERT_EQ(GetDataFolder(data), 0);
    const std::filesystem::path file = std::filesystem::path(data) / "enclosure.xml";
    // The get writes the file as a side effect and leaves the path in the result string.
    EXPECT_EQ(Get("EnclosureId0", "enclosurepropertiesfile", rc, file.string()), file.string());
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(std::filesystem::exists(file));
    // A different document is put in between; otherwise the comparison after loading the file
    // would pass even if loading did nothing.
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "enclosureproperties", "<Other/>"), 0);
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "enclosurepropertiesfile", file.c_str()), 0);
    EXPECT_EQ(Get("EnclosureId0", "enclosureproperties", rc), "<?xml version=\"1.0\"?><Enc><A>1</A></Enc>");
    // A file that cannot be read gives the same code as malformed text.
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "enclosurepropertiesfile", (root / "none.xml").c_str()),
              ERROR_BASE_EEPROM_READ);

    // Regeneration clears the identity and applies the document again.
    record->serialNumber = 77;
    record->userData = "ABCD";
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "enclosureproperties",
                                         "<E><EnclosureInfo><StarHubSlot>5</StarHubSlot></EnclosureInfo></E>"),
              0);
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "RegenXML", ""), 0);
    EXPECT_EQ(record->serialNumber, 0);
    EXPECT_EQ(record->userData, "");
    EXPECT_EQ(record->starHubSlot, 5);
    // Regeneration needs a stored document; without one it fails instead of just clearing the
    // record.
    record->infoDocument.reset();
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "RegenXML", ""), ERR_INTERNAL_ERROR);
}

TEST_F(EnclosureItemsTest, StoreDataTakesTheIdentityFromTheDocument)
{
    // Each row gets one step further: no document, no UserData element, user data of a refused
    // length (three characters), then two characters, which pass the checks and reach the write.
    const struct {
        const char* document;
        int32_t rc;
    } cases[] = {
        {nullptr, ERR_INTERNAL_ERROR},
        {"<E><EnclosureInfo><SerialNumber>1A</SerialNumber></EnclosureInfo></E>", ERR_INTERNAL_ERROR},
        {"<E><EnclosureInfo><SerialNumber>1A</SerialNumber><UserData>ABC</UserData></EnclosureInfo></E>",
         ERR_INVALID_VALUE},
        // The bridge that would take the record is not there.
        {"<E><EnclosureInfo><SerialNumber>1A</SerialNumber><UserData>AB</UserData></EnclosureInfo></E>",
         ERROR_EEPROM_WRITE_FAILED},
    };
    for (const auto& c : cases) {
        // Drops the document of the previous row, so that the row without one really starts empty
        // wherever it stands in the table.
        record->infoDocument.reset();
        if (c.document) {
            ASSERT_EQ(InternalSetParamStruct_str("EnclosureId0", "enclosureproperties", c.document), 0);
        }
        EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "StoreData", ""), c.rc) << (c.document ? c.document : "");
    }
}

TEST_F(EnclosureItemsTest, OptionsByName)
{
    int32_t rc = 0;
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0/options", "Channel", "5"), 0);
    EXPECT_EQ(Get("EnclosureId0/options", "channel", rc), "5");
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(record->options.size(), 1u);
    // The name was translated to its id through the catalogue entry for the record's type and
    // version.
    EXPECT_EQ(record->options[0].id, 2);
    // The value replaces the option's words, cut to 16 bits.
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0/options", "Channel", "65537"), 0);
    // 65537 is 0x10001, and its low 16 bits leave 1. The count below stays at one because setting
    // an option again does not append a second entry.
    EXPECT_EQ(Get("EnclosureId0/options", "Channel", rc), "1");
    EXPECT_EQ(record->options.size(), 1u);
    // A name the type does not list is kept under option 6.
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0/options", "Unlisted", "9"), 0);
    EXPECT_EQ(record->options.back().id, 6);
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0/options", "Channel", "x"), ERR_PARAM_INVALID);
    // CLEAR drops the whole option list and pays no attention to the value passed with it.
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0/options", "CLEAR", "anything"), 0);
    EXPECT_TRUE(record->options.empty());
    // An option that is not set empties the caller's string, so "kept" does not survive, and the
    // result is a warning code.
    EXPECT_EQ(Get("EnclosureId0/options", "Channel", rc, "kept"), "");
    EXPECT_EQ(rc, WARNING_UNMAPPABLE_VALUE);
}

namespace {

// The tests use boards 0 and 1 of these records. Get here is not the helper of EnclosureItemsTest,
// which is local to that class.
class BoardServiceItemsTest : public BoardRecordsTest {
protected:
    void SetUp() override { SetBoards(2, {{KIND_AI, 2}}); }
};

} // namespace

TEST_F(BoardServiceItemsTest, FirmwareItemsWithoutTheListing)
{
    int32_t rc = -1;
    // The document shows the installed revision even though the listing
    // cannot be searched.
    BoardProps[0].identity.boardIdLow = 0x0102;
    // The string is filled beforehand to show whether a failing call touches it: with the listing
    // missing it is still replaced by the document, but for an unknown board it keeps "in".
    std::string answer = "in";
    EXPECT_EQ(AddFirmwareVersionInfo(0, 0, "Base", answer), ERROR_LISTING_FILE_NOT_FOUND);
    EXPECT_EQ(answer, "<?xml version=\"1.0\"?><Firmware InstalledVersion=\"0102\"/>");
    answer = "in";
    EXPECT_EQ(AddFirmwareVersionInfo(129, 0, "Base", answer), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(answer, "in");
    Get("BoardId0/Base", "FWCheck", rc);
    EXPECT_EQ(rc, ERROR_LISTING_FILE_NOT_FOUND);
    Get("BoardId1/Con", "FWRevision", rc);
    EXPECT_EQ(rc, ERROR_LISTING_FILE_NOT_FOUND);
    Get("firmwarelisting", "FileList", rc);
    EXPECT_EQ(rc, ERR_INTERNAL_ERROR);

    // A full path is accepted as a file name, so this one fails only because the file does not
    // exist. The string has to outlive the table, which keeps just its c_str() pointer.
    const std::string missing = (std::filesystem::temp_directory_path() / "orvan_no_such_dir" / "fw.rbf").string();
    // An empty value, FORCE and a hexadecimal revision are well formed and go on to the listing.
    // "xyz" is neither a revision nor a file name, and a relative path with a folder is refused,
    // while a bare file name is looked up.
    const struct {
        const char* value;
        int32_t rc;
    } updates[] = {
        {"", ERROR_LISTING_FILE_NOT_FOUND},
        {"FORCE", ERROR_LISTING_FILE_NOT_FOUND},
        {"1A", ERROR_LISTING_FILE_NOT_FOUND},
        {"xyz", ERR_PARAM_INVALID},
        {"firmware/fw.rbf", ERR_PARAM_INVALID},
        {"orvan_no_such_firmware.rbf", WARNING_FIRMWARE_FILE_NOT_FOUND},
        {missing.c_str(), WARNING_FIRMWARE_FILE_NOT_FOUND},
    };
    for (const auto& u : updates)
        EXPECT_EQ(Set("BoardId0/Base", "FWUpdate", u.value), u.rc) << u.value;
    // The same empty value got as far as the listing a moment ago, so a running acquisition is
    // checked before the listing is searched.
    BoardProps[0].acqRunning = 1;
    EXPECT_EQ(Set("BoardId0/Base", "FWUpdate", ""), ERR_BOARD_ALREADY_STARTED);
}

TEST_F(BoardServiceItemsTest, BoardChecks)
{
    // The checks read the boards' documents through the board manager.
    struct Boards {
        // Tying the manager to a local object releases it when the test body ends, before the
        // fixture's own TearDown runs.
        Boards() { OrvanBoardMgr::CreateInstance(); }
        ~Boards() { OrvanBoardMgr::ReleaseInstance(); }
    } const boards;
    // A part that is neither the board, its base nor its connector.
    EXPECT_EQ(HardwareCheck_S(0, 0, "Front", ""), ERR_TARGET_UNKNOWN);
    // The data transfer check also refuses the connector, both when it is started and when its
    // results are asked for.
    EXPECT_EQ(DataTranferCheck_S(0, 0, "Con", "ConfigBrds"), ERR_TARGET_UNKNOWN);
    EXPECT_EQ(I2CCheck_S(0, 0, "Front", ""), ERR_TARGET_UNKNOWN);
    std::string result;
    EXPECT_EQ(GetI2CCheckResults(0, 0, "Xyz", result), ERR_TARGET_UNKNOWN);
    EXPECT_EQ(GetDataTransferCheckResults(0, 0, "Con", result), ERR_TARGET_UNKNOWN);
    EXPECT_EQ(result, "");
}

TEST_F(BoardServiceItemsTest, I2CItemsReadTheirFieldsFirst)
{
    // This build's device layer answers no I2C transfer and no register
    // access, so well-formed requests fail on the bus.
    const struct {
        const char* item;
        const char* value;
        int32_t rc;
    } sets[] = {
        {"bytestop", "zz", ERR_PARAM_INVALID},
        {"bytenostop", "zz", 12121212},
        {"wordstop", "zz", 12121212},
        {"wordnostop", "", 12121212},
        {"ctrlwordstop", "A0", 12121212},
        {"ctrlwordnostop", "A0", ERR_PARAM_INVALID},
        {"ctrlbytestop", "A0", ERR_PARAM_INVALID},
        {"ctrlnostop", "", ERR_PARAM_INVALID},
        {"i2cchannel", "x", 12121212},
        {"i2cchannel", "30000", 12121212},   // two buses
        {"i2cchannel", "0", 12121212},
        {"i2cchannel_ctrlbytestop", "10000 A0", ERR_PARAM_INVALID},
        {"i2cchannel_ctrlwordstop", "10000 A0", 12121212},
        {"bytestop", "A0", ERR_SET_VALUE},
        {"ctrlnostop", "A0", ERR_SET_VALUE},
        {"ctrlwordstop", "A0 1234", ERR_SET_VALUE},
        {"i2cchannel", "80010000", ERR_SET_VALUE},  // bit 31 admits the other bits
        {"i2cchannel_ctrlbytestop", "10000 A0 12", ERR_SET_VALUE},
    };
    for (const auto& c : sets)
        EXPECT_EQ(Set("BoardId0/I2C", c.item, c.value), c.rc) << c.item << " " << c.value;

    int32_t rc = -1;
    // A failed read empties the caller's string instead of leaving the old text in it.
    EXPECT_EQ(Get("BoardId0/I2C", "bytestop", rc, "kept"), "");
    EXPECT_EQ(rc, ERR_GET_VALUE);
    Get("BoardId0/I2C", "wordnostop", rc);
    EXPECT_EQ(rc, ERR_GET_VALUE);
    EXPECT_EQ(Get("BoardId0/I2C", "i2cchannel", rc), "00000000");
    EXPECT_EQ(rc, 0);

    // Channel n maps to bit 16 + n, so channel 2 gives 1 << 18 = 0x40000. That is why "30000" in
    // the table, bits 16 and 17, names two buses. Channel 8 is out of range and gives 0.
    EXPECT_EQ(I2C_ChannelToClkSource(2), 0x40000u);
    EXPECT_EQ(I2C_ChannelToClkSource(8), 0u);
    // Bit 16 alone would select a bus, but bit 0 is set as well and bit 31 is not there to admit
    // it.
    EXPECT_EQ(I2C_SetChnClkSource(0, 0x10001), 12121212);
}

TEST(TedsItemIndexTest, ReadsTheNumberBehindThePrefix)
{
    // As with sscanf, the result is the number of fields read. An index of -1 means the variable
    // was left untouched, which also holds for a number too large for an int.
    const struct {
        const char* format;
        const char* item;
        int fields;
        int index;
    } cases[] = {
        {"tedsmem%d", "TEDSMEM1", 1, 1},   {"tedsmem%d", "tedsmem12", 1, 12}, {"tedsmem%d", "TedsMemX", 0, -1},
        {"tedsinout%d", "TedsInOut3", 1, 3}, {"tedsinout%d", "TedsInOut", 0, -1},
        {"tedsmem%d", "TedsMem99999999999", 0, -1},
    };
    for (const auto& c : cases) {
        // Set again for each row, so that a value from the row before cannot pass for a result.
        int index = -1;
        EXPECT_EQ(ScanItemIndex(c.format, c.item, &index), c.fields) << c.item;
        EXPECT_EQ(index, c.index) << c.item;
    }
    int index = 0;
    EXPECT_EQ(ScanItemIndex("tedsmem%d", nullptr, &index), 0);
}
