// The setup form inside a host window, offscreen: its layout, the baud
// list and baud change, the bus scan, sample rates and arbitration, the
// module buttons, the counters and the export, against simulated modules.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "AdvCaptionPanel.h"
#include "KELDConfigGrid.h"
#include "KELD_Form.h"
#include "keld_bus_fixture.h"
#include "platform/vcl.h"
#include "platform/vcl/kit.h"

namespace {

using namespace keld_test;
using keld::TSetupForm;
using platform::PromptAnswer;

// The fixture adds a host window to the polling fixture and puts the form into it. The plug-in
// creates and frees the form; the tests hold plain pointers that are valid until HideSetup or the
// plug-in's last release.
class KeldForm : public KeldPoll {
protected:
    // The form is taken down while the plug-in and the rest of the base fixture still exist. The
    // base teardown has to come second, because HideSetup is called through the plugin pointer.
    void TearDown() override
    {
        plugin->HideSetup();
        KeldPoll::TearDown();
    }
    // The container is made a little larger than the form's 1222 x 578. ok starts as false, so a
    // ShowSetup that returned S_OK without reporting success would still be noticed. The result is
    // null if no TSetupForm was created, which is why callers that need it assert on it.
    TSetupForm* Show()
    {
        container.resize(1240, 600);
        com::WordBool ok = com::WordFalse;
        EXPECT_EQ(plugin->ShowSetup(platform::WindowHandle(&container), &ok), S_OK);
        EXPECT_TRUE(ok);
        return dynamic_cast<TSetupForm*>(plugin->FForm);
    }
    // Modules found after a new setup, then the form.
    TSetupForm* ShowWith(std::vector<keld::sim::ModuleConfig> modules)
    {
        // The order matters: the modules must be on the bus before the scan, and the polls must
        // take in their answers before the form is shown, so that it opens on filled lists.
        for (const auto& m : modules)
            bus.AddModule(m);
        EXPECT_EQ(plugin->NewSetup(), S_OK);
        Scan();
        Polls(8);
        return Show();
    }
    QStringList Items(QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    // This counts over everything written since the bus was made, not from a mark. A baud command
    // is a two-byte frame on the scan identifier with 7 first and the rate's code second; each
    // match adds a bool, so 1.
    size_t BaudFrames(uint8_t code) const
    {
        size_t n = 0;
        for (const auto& f : bus.Written())
            n += f.id == kScan && f.length == 2 && f.data[0] == 7 && f.data[1] == code;
        return n;
    }
    QWidget container;
};

TEST_F(KeldForm, TheLayout)
{
    TSetupForm* form = Show();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->size(), QSize(1222, 578));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->parentWidget(), &container);
    EXPECT_EQ(form->font().family(), "MS Sans Serif");
    EXPECT_EQ(form->font().pixelSize(), 11);
    // One row for each named widget. The text column is compared for labels, buttons and caption
    // panels; for a widget of another kind it is ignored.
    struct Row {
        const char* name;
        QRect geometry;  // in the parent; an empty one: the size only
        QString text;
    };
    const std::vector<Row> rows = {
        {"pTopHolder", {0, 0, 1222, 82}, ""},
        {"ModeSelectPanel", {0, 0, 266, 82}, "Mode Select"},
        {"SetupAdvToolBar", {4, 20, 138, 58}, ""},
        {"bMeasure", {2, 2, 66, 53}, "Ch. Setup"},
        {"bConfig", {68, 2, 69, 53}, "Config"},
        {"bExportDBC", {146, 20, 99, 58}, "Export  DBC"},
        {"SRPanel", {266, 0, 225, 88}, "Sample Rate(s)"},
        {"SettingsPanel", {491, 0, 463, 88}, "Settings"},
        {"btnCfgMod", {214, 24, 68, 47}, "Scan "},
        {"pMainHolder", {0, 82, 1017, 496}, ""},
        {"SetupGridPanel", {0, 0, 990, 488}, ""},
        {"ConfigHolder", {0, 0, 1006, 491}, ""},
        {"UnusedHolderPanel", {0, 0, 441, 485}, ""},
        {"Panel1", {511, 0, 441, 485}, ""},
        {"AdvCaptionPanel1", {}, "Used modules"},
        {"AdvCaptionPanel2", {}, "Unused modules"},
        {"bAddModule", {442, 0, 40, 41}, ""},
        {"bMoveUp", {442, 47, 40, 41}, ""},
        {"bMoveDown", {442, 94, 40, 41}, ""},
        {"bRemove", {442, 141, 40, 41}, ""},
        {"bMoveLeft", {455, 251, 40, 41}, ""},
        {"bMoveRight", {455, 298, 40, 41}, ""},
        {"lblKeldSR", {}, "KELD2 Devices:"},
        {"lblSR3", {}, "KELD3 Devices:"},
        {"lbl1", {}, "Synchronized:"},
        {"Label1", {}, "Data Format:"},
        {"Label2", {}, "Arbitration Type:"},
        {"Label5", {}, "Baudrate:"},
        {"Label6", {}, "[kBaud]"},
        {"Label3", {}, "Err. Msg:"},
        {"Label8", {}, "/"},
        {"labelErrMsg", {}, "0"},
        {"labelMsg", {}, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // findChild searches all levels by object name, so a widget is found wherever it is
        // nested, while its geometry is still relative to its direct parent. The assertion stops
        // the test before a null pointer is used.
        auto* w = form->findChild<QWidget*>(row.name);
        ASSERT_TRUE(w);
        if (!row.geometry.isEmpty()) {
            EXPECT_EQ(w->geometry(), row.geometry);
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), row.text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), row.text);
        } else if (auto* panel = dynamic_cast<keld::TAdvCaptionPanel*>(w)) {
            EXPECT_EQ(panel->Caption(), row.text);
        }
    }
    EXPECT_EQ(form->findChild<QWidget*>("labelErrMsg")->width(), 40);
    EXPECT_TRUE(form->labelErrMsg->alignment() & Qt::AlignRight);
    EXPECT_EQ(form->btnCfgMod->toolTip(), "Scan the can bus for  connected KELDs.");
    EXPECT_EQ(form->lbl1->font().pixelSize(), 14);
    EXPECT_TRUE(form->lbl1->font().bold());
    const QStringList rates = {"0.01 Hz", "0.02 Hz", "0.05 Hz", "0.1 Hz", "0.2 Hz",
                               "0.5 Hz",  "1 Hz",    "2 Hz",    "5 Hz",   "10 Hz"};
    EXPECT_EQ(Items(form->cbSampleRate), rates);
    EXPECT_EQ(Items(form->cmbSampleRate3), rates + QStringList({"20 Hz", "50 Hz", "100 Hz"}));
    EXPECT_EQ(Items(form->cbDataFormat), QStringList({"Intel", "Motorola"}));
    EXPECT_EQ(Items(form->cbIdentifier), QStringList({"Standard", "Extended"}));
    QStringList popup;
    for (QAction* a : form->PopupSelect->actions())
        popup << a->text();
    EXPECT_EQ(popup, QStringList({"Select all", "Deselect all"}));
    // the start: "Ch. Setup", the settings and module grids hidden, only add enabled
    EXPECT_TRUE(form->bMeasure->isChecked());
    // isVisibleTo(form) tells whether the widget would show if the form did, so the answers do not
    // depend on the container being on a screen.
    EXPECT_FALSE(form->SettingsPanel->isVisibleTo(form));
    EXPECT_FALSE(form->ConfigHolder->isVisibleTo(form));
    EXPECT_TRUE(form->SetupGridPanel->isVisibleTo(form));
    EXPECT_TRUE(form->bAddModule->isEnabled());
    for (QWidget* b : {form->bMoveUp, form->bMoveDown, form->bRemove, form->bMoveLeft, form->bMoveRight})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // the background
    const QImage picture = form->grab().toImage();
    // x = 1100 lies right of pMainHolder, which ends at 1016, and y = 300 lies below pTopHolder,
    // so this is the form's own surface. The point (280, 0) is in the top row of SRPanel, which
    // starts at x = 266.
    EXPECT_EQ(picture.pixelColor(1100, 300), platform::vcl::Rgb(0xD1D7E2));
    EXPECT_EQ(picture.pixelColor(280, 0), platform::vcl::Rgb(0x98A7BD));  // a caption band

    // "Config" shows the settings and the module grids
    form->bConfig->click();
    // The two buttons act as a pair: checking one releases the other, and FIsConfig together with
    // the three panels follows. Both directions are tested, since a panel left visible would cover
    // or join the other view.
    EXPECT_TRUE(form->FIsConfig);
    EXPECT_TRUE(form->SettingsPanel->isVisibleTo(form));
    EXPECT_TRUE(form->ConfigHolder->isVisibleTo(form));
    EXPECT_FALSE(form->SetupGridPanel->isVisibleTo(form));
    EXPECT_FALSE(form->bMeasure->isChecked());
    form->bMeasure->click();
    EXPECT_FALSE(form->FIsConfig);
    EXPECT_TRUE(form->SetupGridPanel->isVisibleTo(form));
    // hidden and freed
    ASSERT_EQ(plugin->HideSetup(), S_OK);
    EXPECT_EQ(plugin->FForm, nullptr);
    EXPECT_EQ(plugin->FormHooks, nullptr);
    EXPECT_TRUE(container.findChildren<TSetupForm*>().isEmpty());
}

TEST_F(KeldForm, TheBaudListAndTheBaudChange)
{
    // The port's list holds a 0 and an 800 that must not reach the form. The list therefore has
    // four entries at indexes 0 to 3, and index 3 is 1000.
    bus.SetBaudRates({125, 0, 250, 500, 800, 1000});
    TSetupForm* form = ShowWith({V8(200005, 5)});
    EXPECT_EQ(Items(form->cbBaudrate), QStringList({"125", "250", "500", "1000"}));
    EXPECT_EQ(form->cbBaudrate->currentText(), "500");

    const size_t before = bus.Written().size();
    // The test clock moves only with the simulation, so the time taken can be compared exactly: 51
    // frames at 5 ms each make 255 ms.
    const uint64_t start = clock.NowMilliseconds();
    form->cbBaudrate->setCurrentIndex(3);  // 1000
    EXPECT_EQ(BaudFrames(7), 51u);
    // The same number for all frames written shows that nothing but the baud command went out
    // during the change.
    EXPECT_EQ(bus.Written().size() - before, 51u);
    EXPECT_EQ(clock.NowMilliseconds() - start, 51u * 5u);
    EXPECT_EQ(bus.BaudRate(), 1000000);
    EXPECT_EQ(plugin->ModuleList->GetItem(0)->Timeout(), 3);
    // the module heard them at the old rate and moved
    EXPECT_EQ(bus.Module(0).baudRate, 1000000);

    // an entry the port no longer offers: back to the port's rate, nothing sent
    bus.SetBaudRates({125, 500, 1000});
    // Changing the port's rates does not refill the form's list, which still has its four entries;
    // index 1 is therefore 250 although the port has dropped it.
    const size_t sent = bus.Written().size();
    form->cbBaudrate->setCurrentIndex(1);  // 250
    EXPECT_EQ(form->cbBaudrate->currentText(), "1000");
    EXPECT_EQ(bus.Written().size(), sent);
    EXPECT_EQ(bus.BaudRate(), 1000000);
}

TEST_F(KeldForm, TheBusScanMovesEveryModuleToTheTargetRate)
{
    bus.SetBaudRates({125, 250, 500, 1000});
    auto elsewhere = V8(200007, 7);
    // This module listens at 125 kBaud while the bus runs at 500, so the first scan finds only the
    // other one. The count of 1 below confirms that starting point.
    elsewhere.baudRate = 125000;
    TSetupForm* form = ShowWith({V8(200005, 5), elsewhere});
    ASSERT_EQ(plugin->ModuleList->Count(), 1);
    platform::PromptRecorder prompts;
    // The first click is cancelled: the question must appear and no frame may follow. The second
    // click, answered with Ok, then starts from an untouched bus.
    prompts.QueueAnswer(PromptAnswer::Cancel);
    const size_t before = bus.Written().size();
    form->btnCfgMod->click();
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, "San the can bus for connected KELDs?\r\nPlease note:\r\n"
                                         "All modules are set to the current Baud Rate.");
    EXPECT_EQ(prompts.Prompts()[0].buttons, platform::PromptButtons::OkCancel);
    EXPECT_EQ(bus.Written().size(), before);

    prompts.QueueAnswer(PromptAnswer::Ok);
    const uint64_t start = clock.NowMilliseconds();
    form->btnCfgMod->click();
    // The command goes out once at each of the four rates the port offers, each time with code 6
    // for the target of 500: 4 * 51 = 204 frames. A module hears it at whichever rate it is
    // listening.
    EXPECT_EQ(BaudFrames(6), 4u * 51u);
    // The lower bound is 100 ms per rate plus the 51 frames at 5 ms: 4 * (100 + 255) = 1420 ms. It
    // is a minimum, so further waits are allowed.
    EXPECT_GE(clock.NowMilliseconds() - start, 4u * (100u + 51u * 5u));
    EXPECT_EQ(bus.BaudRate(), 500000);
    EXPECT_EQ(bus.Module(1).baudRate, 500000);
    // the module that listened at 125 kBaud answers now
    Scan();
    Polls(8);
    // The sum of both lists is checked because the test does not care in which of them the newly
    // found module lands.
    EXPECT_EQ(plugin->ModuleList->Count() + plugin->UnassignedList->Count(), 2);
}

TEST_F(KeldForm, SampleRates)
{
    // One choice in one of the two rate lists and what must follow: the index each list shows
    // afterwards and the codes kept by the plug-in. In these rows a code is the shown index plus
    // 2, so index 8 gives 10 and index 11 gives 13.
    struct Case {
        bool sync;
        bool keld3List;  // the list chosen in: cmbSampleRate3, else cbSampleRate
        int index;
        int shown, shown3;
        uint8_t master, master3;
    };
    const std::vector<Case> cases = {
        {true, false, 9, 8, 8, 10, 10},  // "10 Hz" shows "5 Hz" in both
        {true, true, 9, 8, 8, 10, 10},
        {true, false, 7, 7, 7, 9, 9},    // "2 Hz" in both
        {true, true, 7, 7, 7, 9, 9},
        {false, true, 10, 8, 10, 10, 12},
        {false, true, 11, 8, 11, 10, 13},
    };
    // Three modules are needed to tell the first of the list from the later ones, which are
    // treated differently when synchronised.
    TSetupForm* form = ShowWith({V8(200001, 1), V8(200002, 2), V8(200003, 3)});
    ASSERT_EQ(plugin->ModuleList->Count(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE((c.keld3List ? "KELD3 list " : "KELD2 list ") + std::to_string(c.index) +
                     (c.sync ? " synchronised" : ""));
        // Each case begins with both lists at index 8, set while FSelfChange is true. Every
        // c.index differs from 8, so the selection after it is a real change; Qt emits no
        // currentIndexChanged for an index that is already current.
        form->FSelfChange = true;
        form->checkSync->setChecked(c.sync);
        form->cbSampleRate->setCurrentIndex(8);
        form->cmbSampleRate3->setCurrentIndex(8);
        form->FSelfChange = false;
        (c.keld3List ? form->cmbSampleRate3 : form->cbSampleRate)->setCurrentIndex(c.index);
        EXPECT_EQ(form->cbSampleRate->currentIndex(), c.shown);
        EXPECT_EQ(form->cmbSampleRate3->currentIndex(), c.shown3);
        EXPECT_EQ(plugin->FIsSynchronized, c.sync);
        EXPECT_EQ(plugin->FSampleRateCode, c.master);
        EXPECT_EQ(plugin->FSampleRateCode3, c.master3);
        for (int k = 0; k < 3; ++k) {
            const TQOBModule* m = plugin->ModuleList->GetItem(k);
            // synchronised: only the first sends the sync identifier, the others run at 1
            EXPECT_EQ(m->SendsSyncIdent(), c.sync && k == 0) << k;
            // Not synchronised, the bound of 255 changes nothing and every module has the
            // plug-in's code, for example 13, 13, 13 in the last case. Synchronised, only the
            // first has it and the others have 1: 10, 1, 1 in the first case.
            EXPECT_EQ(m->SampleRateCode3, c.sync && k > 0 ? 1 : std::min<uint8_t>(c.master3, c.sync ? 10 : 255)) << k;
            EXPECT_EQ(m->SampleRateCode, c.sync && k > 0 ? 1 : std::min<uint8_t>(c.master, c.sync ? 10 : 255)) << k;
            // and the module on the bus was told
            EXPECT_EQ(bus.Module(k).sampleRateCode3, m->SampleRateCode3) << k;
        }
    }
    // what a module gets from the form not synchronised, before the plug-in's
    // own rate rule: index 10 of the KELD3 list is 255, no selection is 1
    form->FSelfChange = true;
    form->checkSync->setChecked(false);
    form->cbSampleRate->setCurrentIndex(9);
    form->FSelfChange = false;
    // This module belongs to no list, so ApplyModuleSettings is seen alone: what it holds
    // afterwards comes from the form's controls and the position passed in.
    TQOBModule module(clock);
    // Index plus 2 holds for 11, 0 and -1, giving 13, 2 and 1. Index 10 is the exception and gives
    // 255, not 12. The other list stays at index 9, so its code is 11 each time.
    for (const auto& [index, code] : std::vector<std::pair<int, int>>{{10, 255}, {11, 13}, {0, 2}, {-1, 1}}) {
        form->FSelfChange = true;
        form->cmbSampleRate3->setCurrentIndex(index);
        form->FSelfChange = false;
        form->ApplyModuleSettings(&module, 0, nullptr);
        EXPECT_EQ(module.SampleRateCode3, code) << index;
        EXPECT_EQ(module.SampleRateCode, 11) << index;
        EXPECT_FALSE(module.SendsSyncIdent());
    }
    // synchronised, a later module of its list: code 1 and no sync identifier
    form->FSelfChange = true;
    form->checkSync->setChecked(true);
    form->FSelfChange = false;
    // Position 1 is what makes the module a later one. Although both lists have a rate selected,
    // both codes must become 1.
    form->ApplyModuleSettings(&module, 1, form->cbSampleRate);
    EXPECT_EQ(module.SampleRateCode, 1);
    EXPECT_EQ(module.SampleRateCode3, 1);
    EXPECT_FALSE(module.SendsSyncIdent());
}

TEST_F(KeldForm, ArbitrationTypeOfTheFirstModule)
{
    auto serial = V8(200005, 5);
    // As the values tried here show, bit 0x02 stands for the extended identifier, 0x04 for one
    // formed from the CAN address and 0x01 for Motorola. 0x02 without 0x04 is the serial number
    // type, 0x06 is "Extended" and 0x04 is "Standard".
    serial.dataFormat = 0x02;  // extended, by serial number
    TSetupForm* form = ShowWith({serial});
    // The third entry is there only while the first module uses that type. Once its format is 0x04
    // the list is back to two entries, so indexes 0 and 1 keep their meaning.
    EXPECT_EQ(Items(form->cbIdentifier), QStringList({"Standard", "Extended", "Serial number"}));
    EXPECT_EQ(form->cbIdentifier->currentText(), "Serial number");
    TQOBModule* m = plugin->ModuleList->GetItem(0);
    m->DataFormat = 0x04;
    // Writing DataFormat directly informs nobody, so the form has to be refreshed before its lists
    // are read.
    plugin->RefreshForm();
    EXPECT_EQ(Items(form->cbIdentifier), QStringList({"Standard", "Extended"}));
    EXPECT_EQ(form->cbIdentifier->currentText(), "Standard");
    m->DataFormat = 0x06;
    plugin->RefreshForm();
    EXPECT_EQ(form->cbIdentifier->currentText(), "Extended");
    m->DataFormat = 0x05;
    plugin->RefreshForm();
    EXPECT_EQ(form->cbDataFormat->currentText(), "Motorola");
    // choosing "Extended" sets both bits of every module
    form->cbIdentifier->setCurrentIndex(1);
    EXPECT_TRUE(m->ExtendedIdent());
    EXPECT_TRUE(m->CanAddressIdent());
}

TEST_F(KeldForm, ModuleButtons)
{
    TSetupForm* form = Show();
    form->bConfig->click();
    // add: address 0 on an empty list
    form->bAddModuleMouseUp(Qt::NoModifier);
    ASSERT_EQ(plugin->ModuleList->Count(), 1);
    EXPECT_EQ(plugin->ModuleList->GetItem(0)->CANAddress, 0);
    EXPECT_TRUE(plugin->ModuleList->GetItem(0)->IsEmpty());
    // A module brings eight host channels, and a placeholder has them as well, so the count goes
    // from 0 to 8 and back to 0 on removal.
    EXPECT_EQ(app->Data().Async().Size(), 8);
    // removing the placeholder deletes its host channels
    form->ConfigGrid->SetRow(1);
    EXPECT_TRUE(form->bRemove->isEnabled());
    EXPECT_FALSE(form->bMoveRight->isEnabled());  // a placeholder stays
    form->bRemove->click();
    EXPECT_EQ(plugin->ModuleList->Count(), 0);
    EXPECT_EQ(app->Data().Async().Size(), 0);

    bus.AddModule(V8(200003, 3));
    bus.AddModule(V8(200007, 7));
    bus.AddModule(V8(200009, 9));
    ASSERT_EQ(plugin->NewSetup(), S_OK);
    Scan();
    Polls(10);
    ASSERT_EQ(plugin->ModuleList->Count(), 3);
    // The button states expected for a selected row among three modules: row 0 allows nothing, the
    // first module cannot go up, the last cannot go down.
    struct State {
        int row;
        bool up, down, remove;
    };
    for (const State& s : std::vector<State>{{0, false, false, false}, {1, false, true, true}, {2, true, true, true},
                                             {3, true, false, true}}) {
        form->ConfigGrid->SetRow(s.row);
        EXPECT_EQ(form->bMoveUp->isEnabled(), s.up) << s.row;
        EXPECT_EQ(form->bMoveDown->isEnabled(), s.down) << s.row;
        EXPECT_EQ(form->bRemove->isEnabled(), s.remove) << s.row;
        EXPECT_EQ(form->bMoveRight->isEnabled(), s.row > 0) << s.row;
    }
    // move the first down: addresses swapped, both told (the current first), still selected
    form->ConfigGrid->SetRow(1);
    // The pointer follows the module itself. The list stays in address order, so swapping the
    // addresses 3 and 7 also changes the places: item 0 then has address 3 and this module is item
    // 1.
    TQOBModule* first = plugin->ModuleList->GetItem(0);
    const size_t before = bus.Written().size();
    form->bMoveDown->click();
    EXPECT_EQ(first->CANAddress, 7);
    EXPECT_EQ(plugin->ModuleList->GetItem(0)->CANAddress, 3);
    EXPECT_EQ(plugin->ModuleList->GetItem(1), first);
    EXPECT_EQ(form->ConfigGrid->Row(), 2);
    std::vector<host::harness::CanFrame> written;  // the rate-and-format commands
    const auto all = bus.Written();
    // Frames from before the click are skipped by index, and those with another first byte are
    // left out, so other traffic does not disturb the count of two.
    for (size_t i = before; i < all.size(); ++i)
        if (all[i].data[0] == 2)
            written.push_back(all[i]);
    ASSERT_EQ(written.size(), 2u);
    // A module is addressed by the scan identifier plus twice its serial number: for 200003 that
    // is kScan + 400006. The order of the two frames is part of the check.
    EXPECT_EQ(written[0].id, kScan + 2u * 200003u);
    EXPECT_EQ(written[1].id, kScan + 2u * 200007u);
    EXPECT_EQ(bus.Module(0).canAddress, 7);
    EXPECT_EQ(bus.Module(1).canAddress, 3);

    // removing a present module moves it to the unused grid, selected there
    form->bRemove->click();
    EXPECT_EQ(plugin->ModuleList->Count(), 2);
    ASSERT_EQ(plugin->UnassignedList->Count(), 1);
    EXPECT_EQ(plugin->UnassignedList->GetItem(0), first);
    // The selection moves with the module: row 1 of the unused grid, and -1, no row, in the other.
    // bMoveLeft depends on that selection, so the click that brings the module back needs no
    // SetRow.
    EXPECT_EQ(form->UnassignedGrid->Row(), 1);
    EXPECT_EQ(form->ConfigGrid->Row(), -1);
    EXPECT_TRUE(form->bMoveLeft->isEnabled());
    // Two modules are left with eight channels each; an unassigned one has none in the host.
    EXPECT_EQ(app->Data().Async().Size(), 16);
    // and back
    form->bMoveLeft->click();
    EXPECT_EQ(plugin->ModuleList->Count(), 3);
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);

    // add after modules at 3, 7 and 9
    form->bAddModuleMouseUp(Qt::NoModifier);
    // The new placeholder gets the highest address plus one: 9 + 1 = 10, at the end of the list.
    EXPECT_EQ(plugin->ModuleList->GetItem(3)->CANAddress, 10);

}

// Shift+Ctrl on "Add module": after the question every assigned module gets
// the two RS485 frames back to back; its data then go on RS485, and it still
// answers on CAN. An unassigned module and "No" change nothing.
TEST_F(KeldForm, TheRS485SwitchMovesTheAssignedModulesBus)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200007, 7), V8(200009, 9)});
    form->bConfig->click();
    // SelectModule takes a list index, unlike SetRow, so 2 is the third module, serial 200009. It
    // becomes the unassigned one that the switch must leave alone.
    form->ConfigGrid->SelectModule(2);
    form->bMoveRightClick();
    ASSERT_EQ(plugin->UnassignedList->Count(), 1);
    form->bAddModuleMouseUp(Qt::NoModifier);  // a placeholder: no identifier, no frames
    ASSERT_EQ(plugin->ModuleList->Count(), 3);
    // Collects the frames written from a given mark on that have the form of the RS485 command:
    // eight bytes, the first of them 8. Take the mark just before the action, or earlier frames
    // are counted too.
    const auto rs485Frames = [&](size_t mark) {
        std::vector<host::harness::CanFrame> frames;
        const auto all = bus.Written();
        for (size_t i = mark; i < all.size(); ++i)
            if (all[i].length == 8 && all[i].data[0] == 8)
                frames.push_back(all[i]);
        return frames;
    };
    platform::PromptRecorder prompts;
    prompts.QueueAnswer(PromptAnswer::No);
    size_t mark = bus.Written().size();
    form->bAddModuleMouseUp(Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, "Are you sure you want to switch all assigned module to RS485?");
    EXPECT_EQ(prompts.Prompts()[0].kind, platform::PromptKind::Warning);
    EXPECT_EQ(prompts.Prompts()[0].buttons, platform::PromptButtons::YesNo);
    EXPECT_TRUE(rs485Frames(mark).empty());
    // another modifier with them is no switch: a placeholder is added
    form->bAddModuleMouseUp(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(prompts.Prompts().size(), 1u);
    // Two modules and now two placeholders. Only Shift and Ctrl alone count as the switch, so with
    // Alt added no second question is asked.
    EXPECT_EQ(plugin->ModuleList->Count(), 4);

    HostChannel* data = Channel(plugin->ModuleList->GetItem(0), 0);
    ASSERT_NE(data, nullptr);
    Polls(5);
    // Samples must be arriving on CAN before the switch. Otherwise the unchanged count checked
    // later would hold even if the switch did nothing.
    ASSERT_GT(data->AsyncSamples().size(), 0u);
    prompts.QueueAnswer(PromptAnswer::Yes);
    mark = bus.Written().size();
    form->bAddModuleMouseUp(Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_EQ(prompts.Prompts().size(), 2u);
    const auto sent = rs485Frames(mark);
    ASSERT_EQ(sent.size(), 4u);  // two modules, two frames each
    for (size_t i = 0; i < sent.size(); ++i) {
        // Frames 0 and 1 belong to 200003 and frames 2 and 3 to 200007, each pair in the order of
        // kRS485Frames. A pair split by a frame for the other module would fail here.
        EXPECT_EQ(sent[i].id, kScan + 2u * (i < 2 ? 200003u : 200007u)) << i;
        EXPECT_EQ(sent[i].data, keld::kRS485Frames[i % 2]) << i;
    }
    EXPECT_EQ(plugin->ModuleList->Count(), 4);  // nothing added
    EXPECT_TRUE(bus.Module(0).rs485);
    EXPECT_TRUE(bus.Module(1).rs485);
    EXPECT_FALSE(bus.Module(2).rs485);  // unassigned

    // the switched modules answer the scan and stay present; their data
    // no longer come on CAN
    Polls(2);
    // The count is taken after two more polls, so samples that came in up to then are not held
    // against the comparison after the scan.
    const size_t samples = data->AsyncSamples().size();
    mark = bus.Written().size();
    Scan();
    Polls(10);
    EXPECT_EQ(data->AsyncSamples().size(), samples);
    for (int k = 0; k < 2; ++k) {
        const TQOBModule* m = plugin->ModuleList->GetItem(k);
        EXPECT_FALSE(m->IsEmpty()) << k;
        EXPECT_EQ(m->AliveTimer, 0) << k;
    }
    // Counts the one-byte frames with value 1 sent to either switched module after the scan. Two
    // of them, with both modules present, show that their settings replies were still received and
    // handled on CAN.
    size_t requests = 0;  // the rate requests that follow their settings replies
    const auto all = bus.Written();
    for (size_t i = mark; i < all.size(); ++i)
        requests += all[i].length == 1 && all[i].data[0] == 1 &&
                    (all[i].id == kScan + 2u * 200003u || all[i].id == kScan + 2u * 200007u);
    EXPECT_EQ(requests, 2u);
}

TEST_F(KeldForm, ModuleButtonsAddExactlyAfterTheHighestAddress)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200007, 7)});
    form->bAddModuleMouseUp(Qt::NoModifier);
    ASSERT_EQ(plugin->ModuleList->Count(), 3);
    EXPECT_EQ(plugin->ModuleList->GetItem(2)->CANAddress, 8);
}

TEST_F(KeldForm, CountersSelectionAndExport)
{
    TSetupForm* form = ShowWith({V8(200005, 5)});
    // the poll shows the port's counters
    Polls(1);
    int32_t received = 0;
    ASSERT_EQ(plugin->FPort->Get_RxCount(&received), S_OK);
    // the count the poll read at its start
    EXPECT_GT(form->labelMsg->text().toInt(), 0);
    // The label holds the value read at the start of the poll, and frames can be received after
    // that within the same poll. So the port's count may be larger but not smaller.
    EXPECT_LE(form->labelMsg->text().toInt(), received);
    // The arguments are the message count and the error count. A non-zero error count turns the
    // label red, and the next call with 0 has to turn it black again.
    form->MsgCounter(10, 1);
    EXPECT_EQ(form->labelErrMsg->text(), "1");
    EXPECT_EQ(form->labelErrMsg->palette().color(QPalette::WindowText), QColor(Qt::red));
    form->MsgCounter(11, 0);
    EXPECT_EQ(form->labelErrMsg->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(form->labelMsg->text(), "11");

    form->Selectall1Click();
    for (int i = 0; i < 8; ++i) {
        const auto p = Channel(plugin->ModuleList->GetItem(0), i)->Properties();
        EXPECT_TRUE(p.used && p.stored) << i;
    }
    form->Deselectall1Click();
    EXPECT_FALSE(Channel(plugin->ModuleList->GetItem(0), 3)->Properties().used);
    EXPECT_FALSE(Channel(plugin->ModuleList->GetItem(0), 3)->Properties().stored);

    platform::vcl::FileDialogRecorder dialogs;
    const std::filesystem::path file = folder.Path() / "bus.dbc";
    // An empty answer stands for a cancelled dialog, after which no file may exist. The recorder
    // notes that request too, so there are two requests after the second click.
    dialogs.QueueAnswer(std::nullopt);
    form->bExportDBC->click();
    EXPECT_FALSE(std::filesystem::exists(file));
    dialogs.QueueAnswer(file.string());
    form->bExportDBC->click();
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_EQ(dialogs.Requests()[0].filter, "CAN database|*.dbc");
    EXPECT_EQ(dialogs.Requests()[0].defaultSuffix, "dbc");
    EXPECT_TRUE(dialogs.Requests()[0].confirmOverwrite);
    // Opened as binary so that the line ends are compared exactly as written.
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them C++ would read the
    // line as the declaration of a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, plugin->DBCText());
    // a failed write is shown
    platform::PromptRecorder prompts;
    // The directory "missing" is never created, so the file cannot be opened and the export has to
    // report it.
    dialogs.QueueAnswer((folder.Path() / "missing" / "x.dbc").string());
    form->bExportDBC->click();
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_NE(prompts.Prompts()[0].text.find("cannot"), std::string::npos);
}

TEST_F(KeldForm, ASilentModuleIsShownAsAPlaceholderAfterItsTimeOut)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200007, 7)});
    ASSERT_EQ(plugin->ModuleList->Count(), 2);
    ASSERT_EQ(plugin->StartModuleScan(), S_OK);
    form->bConfig->click();
    form->ConfigGrid->SetRow(2);
    EXPECT_TRUE(form->bMoveRight->isEnabled());
    keld::sim::ModuleFaults silent;
    // Silence begins 1 ms after the present time, so everything answered during the setup stays
    // valid and the module starts out as present.
    silent.silentFromMs = clock.NowMilliseconds() + 1;
    bus.SetFaults(1, silent);
    HostChannel* other = Channel(plugin->ModuleList->GetItem(0), 0);
    HostChannel* quiet = Channel(plugin->ModuleList->GetItem(1), 0);
    // a second per tick, the polls between
    for (int tick = 1; tick <= 5; ++tick) {
        // The wake count is read before the tick, and the wait for one more ensures that the scan
        // thread has finished this wake before the polls go on. Without it the ticks and polls
        // could overlap and the number of missed answers would vary between runs.
        const uint64_t done = plugin->ScanModulesThread->Wakes();
        plugin->ScanModulesThread->WakeTimer.tick();
        ASSERT_TRUE(plugin->ScanModulesThread->WaitForWakes(done + 1));
        Polls(10);
    }
    TQOBModule* m = plugin->ModuleList->GetItem(1);
    // The entry keeps its serial number although it now counts as empty, unlike a placeholder
    // added by hand, which never had a module.
    EXPECT_EQ(m->SerialNumber, 200007);
    EXPECT_TRUE(m->IsEmpty());
    EXPECT_FALSE(plugin->ModuleList->GetItem(0)->IsEmpty());
    // it keeps its channels; the form no longer offers to move it
    EXPECT_EQ(Channel(m, 0), quiet);
    // The row was selected before the module fell silent and has not been touched since, so the
    // button must have been updated by the form itself.
    EXPECT_FALSE(form->bMoveRight->isEnabled());
    EXPECT_TRUE(form->bRemove->isEnabled());
    // the other keeps delivering, the silent one does not
    const size_t others = other->AsyncSamples().size(), quiets = quiet->AsyncSamples().size();
    // Both counts are taken before the same five polls: the first must grow and the second stay
    // equal, which rules out that delivery as a whole has stopped.
    Polls(5);
    EXPECT_GT(other->AsyncSamples().size(), others);
    EXPECT_EQ(quiet->AsyncSamples().size(), quiets);
}

// The last release of the plug-in while its form is shown and its scan
// runs: the form goes with it, before the module lists it shows.
TEST_F(KeldForm, TheLastReleaseFreesAShownFormAndARunningScan)
{
    TSetupForm* shown = ShowWith({V8(200003, 3), V8(200007, 7)});
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(plugin->ModuleList->Count(), 2);
    ASSERT_EQ(plugin->StartModuleScan(), S_OK);
    ASSERT_TRUE(plugin->ScanModulesThread);
    // A QPointer becomes null when its object is destroyed, so the form's end can be tested
    // without touching freed memory.
    const QPointer<TSetupForm> form(shown);
    // A wake on its way: the scan thread is busy with the lists as the
    // release begins.
    plugin->ScanModulesThread->WakeTimer.tick();
    plugin = nullptr;
    EXPECT_TRUE(form.isNull()) << "the form outlived the plug-in";
    EXPECT_TRUE(container.findChildren<TSetupForm*>().isEmpty());
    // Events still queued run now, within this test, rather than later against objects that are
    // gone.
    QApplication::processEvents();
    // A fresh object for the fixture's end.
    plugin = com::MakeObject<keld::TPlugin>();
    // The fixture's teardown calls HideSetup through plugin, so the pointer has to lead to an
    // initialised object again.
    ASSERT_EQ(plugin->Init(app.Get()), S_OK);
}

TEST_F(KeldForm, WithoutAPortTheHandlersSendNothing)
{
    ASSERT_EQ(plugin->SetCANPort(-1), S_OK);
    TSetupForm* form = Show();
    platform::PromptRecorder prompts;
    form->btnCfgMod->click();
    form->bAddModuleMouseUp(Qt::ShiftModifier | Qt::ControlModifier);
    // Both actions would normally ask a question first. Without a port they must stop before that,
    // so no prompt is recorded and no answer was queued.
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_TRUE(bus.Written().empty());
    EXPECT_EQ(form->cbBaudrate->count(), 0);
}

}  // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept; offscreen is the default. It must be set before
    // QApplication is constructed, which is when Qt reads it.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
