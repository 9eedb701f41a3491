// EEPROM backup and restore on the driver host's boards: what each kind
// asks, what reaches the board, the files written and the message shown.

#include "CEEprom.h"
#include "MiscUtils.h"
#include "ServiceFixture.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

namespace {

using service_test::Asked;
using service_test::ServiceDialogTest;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class EepromTools : public ServiceDialogTest {
protected:
    void SetUp() override
    {
        ServiceDialogTest::SetUp();
        startModel(true);
        EnclosureNode* enclosure = firstEnclosure(model->localRoot());
        ASSERT_NE(enclosure, nullptr);
        for (SlotNode* slot : boardSlots(*enclosure))
            if (slot->number == 0)
                board0 = slot;
        ASSERT_NE(board0, nullptr);
        backups = temp / "backups";
        std::filesystem::create_directories(backups);
    }
    // The board's own document of an EEPROM item, and the file name its
    // backup takes.
    std::string eepromDocument(const char* item)
    {
        std::string text;
        EXPECT_EQ(model->wrapper().getBoardStruct(0, std::nullopt, item, text), 0);
        return text;
    }
    static std::string backupName(const std::string& prefix, const std::string& document)
    {
        pugi::xml_document parsed;
        EXPECT_TRUE(parsed.load_string(document.c_str()));
        const pugi::xml_node top = parsed.document_element();
        const std::string serial = top.select_node("BoardInfo/SerialNumber").node().text().get();
        return prefix + "0_" + top.attribute("Name").value() + "_" + (serial.empty() ? "NoSerial" : serial) + ".xml";
    }
    std::vector<Asked> messages() const
    {
        std::vector<Asked> found;
        for (const Asked& asked : prompts.asked)
            if (asked.kind == "message")
                found.push_back(asked);
        return found;
    }

    CEEprom tools;
    SlotNode* board0 = nullptr;
    std::filesystem::path backups;
};

TEST_F(EepromTools, BackupOfEitherEeprom)
{
    struct Case {
        int kind;
        const char* item;
        const char* prefix;
    };
    for (const Case& c : {Case{1, "baseeeprom", "Baseeeprom_Brd"}, Case{2, "coneeprom", "Coneeprom_Brd"}}) {
        SCOPED_TRACE(c.prefix);
        const std::string document = eepromDocument(c.item);
        ASSERT_FALSE(document.empty());
        prompts.asked.clear();
        prompts.files = {QString::fromStdString(backups.string())};
        tools.backupToFile(nullptr, board0, c.kind, model.get());
        ASSERT_EQ(prompts.asked.size(), 1u) << "the folder, and no message";
        EXPECT_EQ(prompts.asked[0].kind, "folder");
        EXPECT_EQ(prompts.asked[0].title, "Select Folder for Backup files");
        EXPECT_EQ(prompts.asked[0].folder.toStdString(), model->getApiConfigDirectory());
        EXPECT_EQ(readFile(backups / backupName(c.prefix, document)), document + "\n");
    }
    EXPECT_EQ(filesIn(backups).size(), 2u);
}

TEST_F(EepromTools, CancelledChoicesDoNothing)
{
    prompts.files = {""};
    tools.backupToFile(nullptr, board0, 1, model.get());
    prompts.files = {""};
    tools.restoreFromFile(nullptr, board0, 1, model.get());
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].kind, "open");
    EXPECT_EQ(prompts.asked[1].title, "Select File to Restore from");
    EXPECT_EQ(prompts.asked[1].filter, "Backup Files (*.xml)");
    EXPECT_TRUE(node->calls().empty()) << "nothing read, nothing sent";
    EXPECT_TRUE(filesIn(backups).empty());
}

TEST_F(EepromTools, BackupNamesComeOutSafe)
{
    // A document without a serial number, and a name that climbs out.
    node->script("get BoardID0 baseeeprom", {0, "<BaseEEPROM Name=\"../../x\"><BoardInfo/></BaseEEPROM>"});
    prompts.files = {QString::fromStdString(backups.string())};
    tools.backupToFile(nullptr, board0, 1, model.get());
    const std::vector<std::string> files = filesIn(backups);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("Baseeeprom_Brd0_", 0), 0u);
    EXPECT_NE(files[0].find("_NoSerial.xml"), std::string::npos);
    EXPECT_EQ(files[0].find('/'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp / "x_NoSerial.xml"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(EepromTools, RestoreOfEachKind)
{
    const std::string base = eepromDocument("baseeeprom");
    const std::string con = eepromDocument("coneeprom");
    std::ofstream(backups / "base.xml") << base;
    std::ofstream(backups / "con.xml") << con;
    std::ofstream(backups / "broken.xml") << "not xml <";
    const std::string done = "Restore finished.\nRestart Application to enable changes!";
    const std::string writeBase = "i32 0 " + std::to_string(v2e::WRAPPER_CMD_BOARD_BASEEEPROM_WRITE);
    struct Case {
        int kind;
        std::string file;  // "" asks no file
        int code;          // 0: the success text
        bool sent;         // the board got the document and the write
    };
    for (const Case& c : {Case{1, "base.xml", 0, true}, Case{1, "con.xml", 4006, false},
                          Case{1, "broken.xml", 4005, false}}) {
        SCOPED_TRACE(c.file);
        prompts.asked.clear();
        node->clearCalls();
        prompts.files = {QString::fromStdString((backups / c.file).string())};
        tools.restoreFromFile(nullptr, board0, c.kind, model.get());
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, "EEPROM Restore");
        EXPECT_EQ(messages()[0].folder.toStdString(),
                  c.code == 0 ? done : CMiscUtils::getResultText(c.code).toStdString());
        EXPECT_EQ(node->callsStartingWith("set BoardID0 baseeeprom").size(), c.sent ? 1u : 0u);
        EXPECT_EQ(node->callsStartingWith(writeBase).size(), c.sent ? 1u : 0u);
    }

    // The device API's own backups: no file asked, the restore command sent.
    for (const int kind : {3, 4}) {
        SCOPED_TRACE(kind);
        prompts.asked.clear();
        node->clearCalls();
        const int command = kind == 3 ? 1028 : 1029;
        node->script("i32 0 " + std::to_string(command), {0, ""});
        tools.restoreFromFile(nullptr, board0, kind, model.get());
        ASSERT_EQ(prompts.asked.size(), 1u) << "the message alone";
        EXPECT_EQ(prompts.asked[0].folder.toStdString(), done);
        EXPECT_EQ(node->callsStartingWith("i32 0 " + std::to_string(command)).size(), 1u);
    }
}

TEST_F(EepromTools, NoItemIsAnInternalError)
{
    tools.backupToFile(nullptr, nullptr, 1, model.get());
    tools.restoreFromFile(nullptr, nullptr, 3, model.get());
    ASSERT_EQ(prompts.asked.size(), 2u);
    for (const Asked& asked : prompts.asked) {
        EXPECT_EQ(asked.title, "System");
        EXPECT_EQ(asked.folder, "An internal system error occurred!");
    }
    EXPECT_TRUE(node->calls().empty());
}

} // namespace
