// The enclosure data dialog: the option table chosen for the node, the
// checks of the serial number, the edits of the node and the write to the
// local, remote and demo enclosures.

#include "CEnclosureDialog.h"
#include "CHwTools.h"
#include "ServiceFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

using service_test::ServiceDialogTest;
using Strings = std::vector<std::string>;

class EnclosureData : public ServiceDialogTest {
protected:
    static QTableWidget* table(CEnclosureDialog& dialog) { return dialog.findChild<QTableWidget*>("m_Tbl_Enclosure"); }
    static QStringList headers(CEnclosureDialog& dialog)
    {
        QStringList found;
        for (int c = 0; c < table(dialog)->columnCount(); ++c)
            found << table(dialog)->horizontalHeaderItem(c)->text();
        return found;
    }
    static QComboBox* combo(CEnclosureDialog& dialog, int column)
    {
        return qobject_cast<QComboBox*>(table(dialog)->cellWidget(0, column));
    }
    static void update(CEnclosureDialog& dialog) { dialog.findChild<QPushButton*>("m_Btn_Update")->click(); }
    static void setSerial(CEnclosureDialog& dialog, const QString& text)
    {
        dialog.findChild<QLineEdit*>("m_Txt_Serial")->setText(text);
    }
    // The calls of an enclosure write.
    Strings writeCalls() const
    {
        Strings found;
        for (const std::string& call : node->calls())
            if (call.find("EnclosureId") != std::string::npos && call.rfind("get", 0) != 0)
                found.push_back(call);
        return found;
    }
    // A made enclosure of a tree kind, type 2 version 1.
    static std::unique_ptr<EnclosureNode> madeEnclosure(int32_t system)
    {
        auto enclosure = std::make_unique<EnclosureNode>(system);
        enclosure->number = 0;
        enclosure->encType = 2;
        enclosure->encVersion = 1;
        enclosure->typeCode = 0x01001710;
        enclosure->serialNumber = "00001711";
        enclosure->userData = "0000";
        enclosure->lines = {"ORVAN-ENC-17"};
        enclosure->options = {{1, "Sync", 2, "SYNC"}, {2, "FanMode", 1, "Full"}};
        return enclosure;
    }
};

TEST_F(EnclosureData, OptionTableOfTheNode)
{
    startModel(false);
    const struct {
        const char* name;
        int32_t type, version;
        QStringList headers;
        bool invalid;
    } cases[] = {
        {"exact", 1, 1, {"Name", "Sync"}, false},
        {"largest for -1", -1, -1, {"Name", "Sync", "FanMode"}, false},
        {"no such type", 7, 1, {}, true},
        {"no such version", 2, 4, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.asked.clear();
        auto enclosure = madeEnclosure(SYSTEM_DEMO);
        enclosure->encType = c.type;
        enclosure->encVersion = c.version;
        CEnclosureDialog dialog(nullptr);
        dialog.setData(model.get(), enclosure.get());
        EXPECT_EQ(headers(dialog), c.headers);
        const auto shown = shownMessages();
        EXPECT_EQ(shown.size(), c.invalid ? 1u : 0u);
        if (c.invalid) {
            EXPECT_EQ(shown[0].title, "Enclosure Update");
            EXPECT_EQ(shown[0].folder, "Enclosure has invalid options");
        }
    }

    // The current values are shown; the names leave the standard enclosure out.
    auto enclosure = madeEnclosure(SYSTEM_DEMO);
    CEnclosureDialog dialog(nullptr);
    dialog.setData(model.get(), enclosure.get());
    ASSERT_EQ(headers(dialog), (QStringList{"Name", "Sync", "FanMode"}));
    EXPECT_EQ(combo(dialog, 0)->currentText(), "ORVAN-ENC-17");
    EXPECT_EQ(combo(dialog, 1)->currentText(), "SYNC");
    EXPECT_EQ(combo(dialog, 2)->currentText(), "Full");
    for (int i = 0; i < combo(dialog, 0)->count(); ++i)
        EXPECT_NE(combo(dialog, 0)->itemText(i), "Standard-Enclosure");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("m_Txt_Serial")->text(), "00001711");
    EXPECT_EQ(dialog.windowTitle(), "Enclosure Data");
    EXPECT_EQ(dialog.findChild<QPushButton*>("m_Btn_Update")->text(), "Update");
}

TEST_F(EnclosureData, SerialNumberAndUserDataOnTheDemoTree)
{
    startModel(false);
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"1234567", false}, {"123456789", false}, {"1234567G", false}, {"abCD1234", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.asked.clear();
        auto enclosure = madeEnclosure(SYSTEM_DEMO);
        CEnclosureDialog dialog(nullptr);
        dialog.setData(model.get(), enclosure.get());
        auto* close = dialog.findChild<QPushButton*>("m_Btn_Close");
        EXPECT_EQ(close->text(), "Cancel");
        setSerial(dialog, c.typed);
        combo(dialog, 1)->setCurrentText("NONE");
        update(dialog);
        EXPECT_EQ(close->text(), "Close");
        if (c.taken) {
            // Demo tree: the node changes, nothing is written or shown.
            EXPECT_EQ(enclosure->serialNumber, c.typed);
            ASSERT_EQ(enclosure->options.size(), 2u);
            EXPECT_EQ(enclosure->options[0].tag, "Sync");
            EXPECT_EQ(enclosure->options[0].text, "NONE");
            EXPECT_EQ(enclosure->options[0].keyValue, 1);
            EXPECT_EQ(enclosure->options[0].optionValue, 1);
            EXPECT_TRUE(prompts.asked.empty());
            EXPECT_EQ(writeCalls(), Strings{});
        } else {
            EXPECT_EQ(enclosure->serialNumber, "00001711") << "a refused entry keeps the serial number";
            ASSERT_EQ(shownMessages().size(), 1u);
            EXPECT_EQ(shownMessages()[0].folder, CMiscUtils::getResultText(1101));
            EXPECT_EQ(enclosure->options[0].text, "SYNC") << "nothing else taken";
        }
    }

    // The demo tree's own enclosure: its serial number changes in the tree.
    EnclosureNode* demo = firstEnclosure(model->demoRoot());
    ASSERT_NE(demo, nullptr);
    {
        CEnclosureDialog dialog(nullptr);
        dialog.setData(model.get(), demo);
        prompts.asked.clear();
        setSerial(dialog, "0BADCAFE");
        update(dialog);
        EXPECT_EQ(demo->serialNumber, "0BADCAFE");
        EXPECT_TRUE(shownMessages().empty());
    }

    // Clear user data: "no" unticks the box, "yes" keeps it for Update.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        auto enclosure = madeEnclosure(SYSTEM_DEMO);
        CEnclosureDialog dialog(nullptr);
        dialog.setData(model.get(), enclosure.get());
        prompts.yes = yes;
        prompts.asked.clear();
        auto* box = dialog.findChild<QCheckBox*>("m_Chk_DoClear");
        box->setChecked(true);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].title, "User Data");
        EXPECT_EQ(prompts.asked[0].folder, "This will delete ALL stored user data.\n\n\r Are you sure?");
        EXPECT_EQ(box->isChecked(), yes);
        update(dialog);
        EXPECT_EQ(enclosure->userData, yes ? " " : "0000");
    }
}

// "Write" on the driver host's demo enclosure stores the new serial number
// in the enclosure's record; the explorer started again reads it back.
TEST_F(EnclosureData, WriteToTheLocalEnclosure)
{
    startModel(true);
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    EXPECT_EQ(enclosure->serialNumber, "00001711");
    const std::string target = "EnclosureId" + std::to_string(enclosure->number);
    CEnclosureDialog dialog(nullptr);
    dialog.setData(model.get(), enclosure);
    EXPECT_EQ(dialog.findChild<QPushButton*>("m_Btn_Update")->text(), "Write");
    ASSERT_FALSE(headers(dialog).isEmpty());
    setSerial(dialog, "ABcd1234");
    update(dialog);
    const Strings calls = writeCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "set " + target + " EncType = " + std::to_string(enclosure->encType));
    EXPECT_EQ(calls[1], "set " + target + " EncVersion = " + std::to_string(enclosure->encVersion));
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(enclosure->typeCode));
    EXPECT_EQ(calls[2], "set " + target + " EncName = " + code);
    EXPECT_EQ(calls[3], "set " + target + "/Options Clear = ");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "xml " + target + "/EncProperties EnclosureInfo/SerialNumber = ABcd1234"),
              calls.end());
    EXPECT_EQ(calls.back(), "set " + target + " StoreData = ");
    const auto shown = shownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Enclosure Update");
    EXPECT_EQ(shown[0].folder, CMiscUtils::getResultText(1000));
    EXPECT_FALSE(dialog.resultFlag());

    const int32_t type = enclosure->encType, version = enclosure->encVersion;
    const uint32_t name = enclosure->typeCode;
    restartModel();
    enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    EXPECT_EQ(enclosure->serialNumber, "ABCD1234");
    EXPECT_EQ(enclosure->encType, type);
    EXPECT_EQ(enclosure->encVersion, version);
    EXPECT_EQ(enclosure->typeCode, name);
}

TEST_F(EnclosureData, WritesOfMadeEnclosures)
{
    startModel(true);
    const std::string listing =
        "<EnclosureListing><EnclosureOptions><Table Type='2' Version='1'>"
        "<Option Value='1' Tag='Sync' Default='1'><Key Value='1'>NONE</Key><Key Value='2'>SYNC</Key></Option>"
        "<Option Value='2' Tag='FanMode' Default='0'><Key Value='9'>None</Key><Key Value='0'>Auto</Key></Option>"
        "</Table></EnclosureOptions></EnclosureListing>";
    const struct {
        const char* name;
        int32_t system;
        int32_t type;  // 7: no table
        const char* fan;
        int storeAnswer;
        Strings options;  // the option commands sent
        QString message;
        bool flag;
    } cases[] = {
        {"remote", SYSTEM_REMOTE, 2, "Auto", 0, {"set EnclosureId0/Options Sync = 2", "set EnclosureId0/Options FanMode = 0"},
         CMiscUtils::getResultText(1010), true},
        {"remote, failed", SYSTEM_REMOTE, 2, "Auto", 5,
         {"set EnclosureId0/Options Sync = 2", "set EnclosureId0/Options FanMode = 0"}, CMiscUtils::getResultText(303),
         true},
        {"an option set to None", SYSTEM_LOCAL, 2, "None", 0, {"set EnclosureId0/Options Sync = 2"},
         CMiscUtils::getResultText(1000), false},
        {"no table", SYSTEM_LOCAL, 7, nullptr, 0, {}, CMiscUtils::getResultText(1000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->script("get EnclosureListing/Listing Raw", {0, listing});
        for (const char* item : {"EncType", "EncVersion", "EncName", "RegenXML"})
            node->script(std::string("set EnclosureId0 ") + item, {0, ""});
        node->script("set EnclosureId0/Options Clear", {0, ""});
        node->script("set EnclosureId0/Options Sync", {0, ""});
        node->script("set EnclosureId0/Options FanMode", {0, ""});
        node->script("xml EnclosureId0/EncProperties EnclosureInfo/SerialNumber", {0, ""});
        node->script("xml EnclosureId0/EncProperties EnclosureInfo/UserData", {0, ""});
        node->script("set EnclosureId0 StoreData", {c.storeAnswer, ""});
        node->clearCalls();
        prompts.asked.clear();
        auto enclosure = madeEnclosure(c.system);
        enclosure->encType = c.type;
        CEnclosureDialog dialog(nullptr);
        dialog.setData(model.get(), enclosure.get());
        if (c.fan)
            combo(dialog, 2)->setCurrentText(c.fan);
        setSerial(dialog, "0000BEEF");
        update(dialog);
        Strings options;
        for (const std::string& call : writeCalls())
            if (call.find("/Options ") != std::string::npos && call.find("Clear") == std::string::npos)
                options.push_back(call);
        EXPECT_EQ(options, c.options);
        const Strings calls = writeCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(),
                            "xml EnclosureId0/EncProperties EnclosureInfo/SerialNumber = 0000BEEF"),
                  calls.end());
        EXPECT_EQ(calls.front(), "set EnclosureId0 EncType = " + std::to_string(c.type));
        EXPECT_EQ(shownMessages().back().folder, c.message);
        EXPECT_EQ(dialog.resultFlag(), c.flag);
        if (std::string(c.name) == "an option set to None") {
            ASSERT_EQ(enclosure->options.size(), 1u) << "left out of the node's settings too";
            EXPECT_EQ(enclosure->options[0].tag, "Sync");
        }
    }
}

TEST_F(EnclosureData, EntryRefusesStandardEnclosures)
{
    startModel(false);
    CHwTools tools;
    EnclosureNode standard(SYSTEM_DEMO);
    standard.lines = {"Standard-Enclosure"};
    EnclosureNode untyped(SYSTEM_DEMO);
    for (EnclosureNode* enclosure : {&standard, &untyped}) {
        prompts.asked.clear();
        EXPECT_FALSE(tools.showEnclosureDialog(nullptr, enclosure, model.get()));
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].title, "System");
        EXPECT_EQ(prompts.asked[0].folder, CMiscUtils::getResultText(1100));
    }
}

} // namespace
