/*
 * Checks the static helpers of CMiscUtils that turn codes and names into texts, indexes, durations
 * and pictures. Most tests hold a table of inputs with the expected outputs and loop over it. The
 * expectations in these loops do not stop a test, so one run reports each wrong row, and the input
 * is streamed into the message to tell the rows apart. The picture test first uses generated
 * pictures and then the program's resources, and the last test works in the scratch folder of its
 * fixture.
 */
#include "MiscUtils.h"

#include "uni_test_scratch.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <regex>
#include <string>

TEST(MiscUtilsResultText, EveryCodeOfTheTableAndTheUnknownOnes)
{
    // Texts are compared character for character, so the mixture of \r\n and \n belongs to the
    // expectation. The last three rows reach the fallback, which puts the code in decimal into the
    // text: 12345 ends in "Error code 12345.". The smallest int is written as -2147483647 - 1
    // because 2147483648 does not fit an int and the minus applies only after the literal is read.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Operation completed successfully!"},
        {7, "An internal system error occurred!"},
        {2, "System error!\r\nlibvtpxi_api.so not found.\nThe application will terminate."},
        {500, "Hardware import failed!"},
        {501, "Failed to load simulation configuration!"},
        {1010, "Successfully updated the enclosure data.\n\nORVANet device will restart to apply new values!"},
        {1000, "Successfully updated the enclosure data.\n\nRestart VANT2Explorer to apply new values!"},
        {1100, "Writing data not supported for this enclosure type!"},
        {1101, "Invalid serial number!"},
        {1102, "Invalid user data!"},
        {303, "Enclosure data access error.\nCheck hardware!"},
        {3000, "Firmware Update complete.\r\nPlease power cycle the boards."},
        {3001, "Firmware Update skipped.\r\nNo need to power cycle the boards."},
        {3002, "Firmware Update failed.\r\nPlease retry the update before power cycling\r\nthe boards."},
        {4000, "Board Cross Grade failed.\r\nPlease retry the procedure before power cycling\r\nthe boards."},
        {4001, "Board Cross Grade complete.\r\nPlease power cycle the boards."},
        {4002, "Cross Grade not supported for\r\nthis board type."},
        {4003, "Failed to access base board data."},
        {4004, "Failed to access base board EEPROM."},
        {8, "Error!\r\nFailed to create data package!"},
        {9, "Warning!\r\nNo files to collect for report package!"},
        {4005, "Error!\r\nFailed to open the selected EEPROM backup file!"},
        {4006, "Error!\r\nThe selected EEPROM backup file is not valid\r\nfor the target!"},
        {4007, "Error!\r\nFailed to write data to the base EEPROM!"},
        {4008, "Error!\r\nFailed to write data to the connector panel EEPROM!"},
        {4009, "Error backing up the EEPROM files!"},
        {10, "ORVAN hardware is used by another application.\r\nVANT2Explorer will not be able to\r\ndisplay local "
             "ORVAN boards."},
        {12345, "Unknown error encountered!\r\nError code 12345."},
        {-2147483647 - 1, "Unknown error encountered!\r\nError code -2147483648."},
        {1, "Unknown error encountered!\r\nError code 1."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMiscUtils::getResultText(c.code).toStdString(), c.text) << c.code;
}

TEST(MiscUtilsFirmware, TextsAndTheMappingOfDeviceApiResults)
{
    // The same number can read differently from getResultText: code 1 is an internal error here
    // but an unknown one there, and 3000 is a completed update there but gives an empty text here,
    // as 0 does.
    const struct {
        int code;
        const char* text;
    } texts[] = {{3003, "Error parsing firmware listing XML."}, {3004, "Firmware file not found!"},
                 {3005, "Accessing firmware file failed."},     {3006, "Unknown board model."},
                 {3007, "Selected firmware revision not found."}, {1, "An internal error occurred."},
                 {3000, ""},                                     {0, ""}};
    for (const auto& c : texts)
        EXPECT_EQ(CMiscUtils::getFirmwareErrorText(c.code).toStdString(), c.text) << c.code;

    // The right-hand numbers are codes that getFirmwareErrorText words, except 0 for success:
    // 260009 becomes 3003, which reads "Error parsing firmware listing XML.". The sign of a result
    // counts, and several results may share one code, as 260010 and -260002 share 3004.
    const struct {
        int32_t result;
        int dialogCode;
    } mapping[] = {{0, 0},          {260004, 1},     {-260001, 1},   {260003, 3005}, {260009, 3003},
                   {260010, 3004},  {-260002, 3004}, {-260005, 3006}, {-260006, 3007}, {7, 1}};
    for (const auto& c : mapping)
        EXPECT_EQ(CMiscUtils::mapFirmwareResult(c.result), c.dialogCode) << c.result;
}

TEST(MiscUtilsOsal, NamesOfTheSupportLibrarysResults)
{
    // 700021 lies just above the last named row and must not borrow its name. -700008 shows that
    // the sign is not dropped, since 700008 has a name.
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {{0, "ERR_UNI_OSAL_OK"},          {700000, "ERR_UNI_OSAL_BASE"},     {700008, "ERR_UNI_OSAL_ETIMEOUT"},
                 {700018, "ERR_UNI_OSAL_EINTERUPTED"}, {700020, "ERR_UNI_OSAL_ECOMMAND"}, {700021, "ERR_UNKNOWN"},
                 {-700008, "ERR_UNKNOWN"}};
    for (const auto& c : cases)
        EXPECT_EQ(CMiscUtils::osalErrorToString(c.code), c.name) << c.code;
}

TEST(MiscUtilsVersions, VerdictOfTheVersionAgainstTheReference)
{
    // The verdict is about the version as seen from the reference. Both are read as hexadecimal,
    // in either case and with or without 0x, so "0x1A" and "1a" are both 26 and count as current.
    // A signed 32-bit reading would turn FFFFFFFF into -1 and call version 1 newer instead of
    // older. Text that is empty or does not parse gives false, on whichever side it stands.
    const struct {
        const char* reference;
        const char* version;
        bool ok;
        const char* verdict;  // "untouched" when not set
    } cases[] = {
        {"1A", "1B", true, "Newer"},
        {"1B", "1A", true, "Older"},
        {"0x1A", "1a", true, "Current"},
        // Compared unsigned: a version from 0x80000000 up is the newer one.
        {"7FFFFFFF", "80000000", true, "Newer"},
        {"FFFFFFFF", "1", true, "Older"},
        {"1A", "zz1A", false, "untouched"},
        {"", "1A", false, "untouched"},
        {"1A", "", false, "untouched"},
    };
    for (const auto& c : cases) {
        // Set anew for each row, so a refused comparison shows that it left the caller's string
        // alone and no verdict carries over from the row before.
        std::string verdict = "untouched";
        EXPECT_EQ(CMiscUtils::compareVersions(c.reference, c.version, verdict), c.ok) << c.reference << " " << c.version;
        EXPECT_EQ(verdict, c.verdict) << c.reference << " " << c.version;
    }
}

TEST(MiscUtilsNames, EnclosureIconsFirmwareDurationsAndWarnings)
{
    // Names are found inside longer ones, as "ORVAN-K4s-E" shows, and some contain others, so the
    // more specific name has to win: "K4s" gives 12 and not the 11 of "K4", "PR7" gives 23 and not
    // the 13 of "R7", "VANT2-R4L" gives 20 and not the 9 of "R4". Index 3 is the answer for the
    // empty and the unrecognised name, and for the host computer.
    const struct {
        const char* name;
        int icon;
    } icons[] = {{"K4s", 12}, {"ORVAN-K4s-E", 12}, {"PR7", 23}, {"VANT2-R4L", 20}, {"R4", 9},     {"T4s", 10},
                 {"K4", 11},  {"R7", 13},          {"T7s", 14}, {"K7s", 15},       {"R13", 16},   {"T13s", 17},
                 {"K13", 18}, {"T18", 19},         {"Varograph", 20}, {"ORVANet", 21}, {"", 3}, {"ORVAN-ENC-17", 3},
                 {"Host PC", 3}};
    for (const auto& c : icons)
        EXPECT_EQ(CMiscUtils::getEnclosureIconIndex(c.name), c.icon) << c.name;

    // The listed board families take 30 seconds, spelled with an underscore or a hyphen in the DI
    // case. Another board, and an empty name, get the longer 120.
    const struct {
        const char* board;
        int seconds;
    } durations[] = {{"ORVAN_DI-x", 30},  {"ORVAN-DI16", 30}, {"ORVAN-dSTG", 30}, {"ORVAN-dACC", 30},
                     {"ORVAN-BASE", 30},  {"ORVAN-CAN", 30},  {"ORVAN-CNT", 30},  {"ORVAN-3120", 120}, {"", 120}};
    for (const auto& c : durations)
        EXPECT_EQ(CMiscUtils::getFirmwareUpdateDuration(c.board), c.seconds) << c.board;

    // The two leading spaces are part of the suffix and must go with it. The second expectation
    // holds the suffix twice, so removing just the first one would leave text behind the B.
    for (const char* suffix :
         {"  [WARNING: Firmware old.]", "  [WARNING: Firmware newer.]", "  [WARNING: Firmware Unknown.]"}) {
        EXPECT_EQ(CMiscUtils::stripFirmwareWarnings(std::string("ORVAN-3120") + suffix), "ORVAN-3120") << suffix;
        EXPECT_EQ(CMiscUtils::stripFirmwareWarnings(std::string("A") + suffix + "B" + suffix), "AB") << suffix;
    }
    // A bracketed warning with other wording is part of the name and stays.
    EXPECT_EQ(CMiscUtils::stripFirmwareWarnings("ORVAN-3120 [WARNING: other]"), "ORVAN-3120 [WARNING: other]");
    // Each \r and each \n becomes one space of its own, so \r\n gives two and the length stays 7.
    EXPECT_EQ(CMiscUtils::replaceLineBreaks("a\r\nb\nc\r").toStdString(), "a  b c ");
}

TEST(MiscUtilsNames, EnclosurePictureOfATypeName)
{
    // Pictures told apart by their colour.
    EnclosurePictures pictures;
    // Picture i gets the red value i * 10, so the red of one pixel names the picture: 160 means
    // picture 16. The factor keeps the highest index used below within the 255 of a colour
    // channel.
    for (int i = 0; i < kEnclosurePictureCount; ++i) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(QColor(i * 10, 0, 0));
        pictures[i] = QPixmap::fromImage(image);
    }
    // These positions are not the icon indexes: "K4s" is picture 4 but icon 12. The host computer
    // has a picture of its own, 15, while an unknown or empty name gets 13.
    const struct {
        const char* name;
        int picture;
    } cases[] = {{"K4s", 4}, {"K4", 3},   {"T4s", 2},  {"VANT2-R4L", 12}, {"R4", 1},       {"K7s", 7},
                 {"T7s", 6}, {"PR7", 16}, {"R7", 5},   {"K13s", 10},      {"K13", 10},     {"T13s", 9},
                 {"R13", 8}, {"T18", 11}, {"Varograph", 12}, {"ORVANet", 14}, {"Host PC", 15}, {"", 13},
                 {"ORVAN-ENC-17", 13}};
    for (const auto& c : cases) {
        // A fresh null pixmap for each name, so a call that sets nothing cannot pass with the
        // picture of the row before.
        QPixmap picture;
        CMiscUtils::getEnclosurePixmap(c.name, pictures, picture);
        EXPECT_EQ(picture.toImage().pixelColor(0, 0).red(), c.picture * 10) << c.name;
    }

    // With the program's own pictures: the laptop for the host computer.
    EnclosurePictures real;
    // The other entries stay null, so a wrong choice would not yield either of these two images.
    real[13] = QPixmap(":/enc_icons/res/enclosure_standard.png");
    real[15] = QPixmap(":/icons/res/laptop.png");
    // Two null images compare equal, so without this check a missing laptop resource would let the
    // comparison below succeed.
    ASSERT_FALSE(real[15].isNull());
    QPixmap host;
    CMiscUtils::getEnclosurePixmap("Host PC", real, host);
    EXPECT_EQ(host.toImage(), QPixmap(":/icons/res/laptop.png").toImage());
    // The pixmap still holds the laptop here, so the call has to replace it.
    CMiscUtils::getEnclosurePixmap("Unknown box", real, host);
    EXPECT_EQ(host.toImage(), QPixmap(":/enc_icons/res/enclosure_standard.png").toImage());
}

class MiscUtilsTemp : public UniScratchTest {};

TEST_F(MiscUtilsTemp, UniqueTempPathLiesInTheTemporaryFolder)
{
    const std::string first = CMiscUtils::makeUniqueTempPath();
    const std::string second = CMiscUtils::makeUniqueTempPath();
    // regex_match must cover the whole string: the path is the scratch folder followed directly by
    // four groups of four lower-case hexadecimal digits, with no extension.
    const std::regex pattern(temp.string() + "/[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}");
    EXPECT_TRUE(std::regex_match(first, pattern)) << first;
    EXPECT_TRUE(std::regex_match(second, pattern)) << second;
    EXPECT_NE(first, second);
}
