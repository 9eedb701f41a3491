// The channel setup dialog, offscreen against a simulated module: two-point
// and factor scaling, the degree and zero buttons, the limits, the range
// sent at once, the statistics and the bar graph, and the dialog opened
// from the channel grid.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <limits>

#include "ChannelSetupForm.h"
#include "KELDSetupGrid.h"
#include "KELD_Form.h"
#include "keld_shown_form.h"
#include "platform/vcl/kit.h"

namespace {

using namespace keld_test;
using keld::TChannelScalingFrame;
using keld::TChannelSetupForm;

const QString kDegC = QString::fromUtf8("\u00B0C");
const QString kDegF = QString::fromUtf8("\u00B0F");
constexpr float kInf = std::numeric_limits<float>::infinity();

class KeldChannelSetup : public KeldShownForm {
protected:
    // The dialog on channel index of the first module.
    std::unique_ptr<TChannelSetupForm> Open(int index)
    {
        if (!form)
            form = ShowForm({V8(200003, 3)});
        module = plugin->ModuleList->GetItem(0);
        channel = Channel(module, index);
        auto dialog = std::make_unique<TChannelSetupForm>(form->SetupGrid);
        dialog->SetSettingsSync(plugin->FSettingsSync.get());
        dialog->SetChannel(channel);
        dialog->SetCanPort(plugin->FPort.Get());
        dialog->SetQobModule(module, index);
        return dialog;
    }
    // A channel of the input range min..max with these samples.
    void Samples(double min, double max, std::initializer_list<double> values)
    {
        channel->Set_InputMin(min);
        channel->Set_InputMax(max);
        for (double v : values)
            channel->AddAsyncDoubleSample(v, 0);
    }
    // A channel of no module, without samples, in the dialog.
    void OwnChannel(TChannelSetupForm& dialog)
    {
        channel = own.Get();
        dialog.SetChannel(channel);
    }
    static QColor Pixel(const TChannelScalingFrame* frame, int x, int y) { return frame->BackBitmap().pixelColor(x, y); }

    keld::TSetupForm* form = nullptr;
    TQOBModule* module = nullptr;
    HostChannel* channel = nullptr;
    ComPtr<HostChannel> own = com::MakeObject<HostChannel>();
};

TEST_F(KeldChannelSetup, TwoPointScaling)
{
    auto dialog = Open(0);
    TChannelScalingFrame* f = dialog->ChannelScalingFrame1;
    struct Case {
        const char *x1, *y1, *x2, *y2;
        bool valid;
        double k, n;
    };
    const std::vector<Case> cases = {
        {"0", "0", "10", "5", true, 0.5, 0},
        {"1", "10", "3", "30", true, 10, 0},
        {"1", "2", "3", "8", true, 3, -1},
        {"0", "0", "5,5", "11", true, 2, 0},  // either separator
        {"2", "2", "2", "4", false, 0, 0},
        {"1", "3", "2", "3", false, 0, 0},
        {"1", "x", "2", "3", false, 0, 0},
    };
    for (const Case& c : cases) {
        f->FPXEdit->setText(c.x1);
        f->FPYEdit->setText(c.y1);
        f->SPXEdit->setText(c.x2);
        const double k = f->Scale(), n = f->Offset();
        f->SPYEdit->setText(c.y2);
        for (QLineEdit* e : {f->FPXEdit, f->SPXEdit, f->FPYEdit, f->SPYEdit})
            EXPECT_EQ(keld::EditIsRed(e), !c.valid) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
        if (c.valid) {
            EXPECT_DOUBLE_EQ(f->Scale(), c.k) << c.x1 << " " << c.y1;
            EXPECT_DOUBLE_EQ(f->Offset(), c.n) << c.x1 << " " << c.y1;
        } else {
            // the last edit could not be taken: k and n stay
            EXPECT_EQ(f->Scale(), k) << c.x1 << " " << c.y1;
            EXPECT_EQ(f->Offset(), n) << c.x1 << " " << c.y1;
        }
    }
    // the points of the first case written back on OK
    f->FPXEdit->setText("0");
    f->FPYEdit->setText("0");
    f->SPXEdit->setText("10");
    f->SPYEdit->setText("5");
    dialog->OkButton->click();
    const auto p = channel->Properties();
    EXPECT_DOUBLE_EQ(p.scale, 0.5);
    EXPECT_DOUBLE_EQ(p.offset, 0);
    EXPECT_DOUBLE_EQ(p.firstX, 0);
    EXPECT_DOUBLE_EQ(p.secondX, 10);
}

TEST_F(KeldChannelSetup, FactorSensitivityAndZero)
{
    auto dialog = Open(0);
    TChannelScalingFrame* f = dialog->ChannelScalingFrame1;
    const QString in = f->InputUnit();
    ASSERT_EQ(in.toStdString(), module->Unit_[0]);
    f->SetOutputUnit("bar");
    EXPECT_EQ(f->KUnitLabel->text(), "bar / " + in);
    f->SensitivityRadio->click();
    EXPECT_EQ(f->KUnitLabel->text(), in + " / bar");
    f->KEdit->setText("0.25");
    EXPECT_DOUBLE_EQ(f->Scale(), 4);
    // a sensitivity of 0 is refused: the factor stays finite
    f->KEdit->setText("0");
    EXPECT_TRUE(keld::EditIsRed(f->KEdit));
    EXPECT_DOUBLE_EQ(f->Scale(), 4);
    dialog->OkButton->click();
    EXPECT_DOUBLE_EQ(channel->Properties().scale, 4);

    // "Set zero": the present input scaled to 0
    dialog = Open(0);
    f = dialog->ChannelScalingFrame1;
    channel->AddAsyncSingleSample(0.2f, 0);
    f->KEdit->setText("5");
    ASSERT_DOUBLE_EQ(f->Scale(), 5);
    f->SetFromDCButton->click();
    EXPECT_NEAR(f->Offset(), -1, 1e-6);
    EXPECT_EQ(f->NEdit->text(), "-1");
    dialog->OkButton->click();
    EXPECT_NEAR(channel->Properties().offset, -1, 1e-6);
    EXPECT_DOUBLE_EQ(channel->Properties().scale, 5);
}

TEST_F(KeldChannelSetup, DegreeButton)
{
    auto dialog = Open(0);
    TChannelScalingFrame* f = dialog->ChannelScalingFrame1;
    EXPECT_TRUE(f->ScaleDegFButton->isHidden());
    channel->Set_Unit(kDegC.toStdString());
    dialog->SetChannel(channel);
    dialog->SetInputUnit(kDegC);
    ASSERT_FALSE(f->ScaleDegFButton->isHidden());
    EXPECT_EQ(f->ScaleDegFButton->text(), "Scale to deg. F");
    struct Step {
        double k, n;
        QString unit, caption;
    };
    for (const Step& s : {Step{1.8, 32, kDegF, "Scale to deg. C"}, Step{1, 0, kDegC, "Scale to deg. F"}}) {
        f->ScaleDegFButton->click();
        EXPECT_DOUBLE_EQ(f->Scale(), s.k);
        EXPECT_DOUBLE_EQ(f->Offset(), s.n);
        EXPECT_EQ(f->OutputUnit(), s.unit);
        EXPECT_EQ(dialog->ChannelSettingsFrame1->UnitEdit->text(), s.unit);
        EXPECT_EQ(f->ScaleDegFButton->text(), s.caption);
    }
}

TEST_F(KeldChannelSetup, SettingsLimitsAndCancel)
{
    auto dialog = Open(1);
    keld::TChannelSettingsFrame* s = dialog->ChannelSettingsFrame1;
    EXPECT_EQ(s->AbsMinEdit->text(), "Auto");
    EXPECT_EQ(s->AbsMaxEdit->text(), "Auto");
    s->NameEdit->setText("Pressure");
    s->UnitEdit->setText("bar");
    s->ValueEdit->setText("Druck");
    auto previous = platform::vcl::SetColorDialogHandler([](const QColor&) { return std::optional<QColor>(QColor(0x12, 0x34, 0x56)); });
    s->ColorPanelClick();
    platform::vcl::SetColorDialogHandler(previous);
    // Cancel writes nothing
    const auto before = channel->Properties();
    dialog->CancelButton->click();
    EXPECT_EQ(channel->Properties().name, before.name);
    EXPECT_EQ(channel->Properties().color, before.color);

    struct Case {
        QString min, max;
        bool maxRed;
        float wantMin, wantMax;
    };
    ASSERT_EQ(channel->Set_UserScaleMax(7), S_OK);
    previous = platform::vcl::SetColorDialogHandler([](const QColor&) { return std::optional<QColor>(); });
    for (const Case& c : {Case{"Auto", "Auto", false, -kInf, kInf}, Case{"-2,5", "5,5", false, -2.5f, 5.5f},
                          Case{"1", "abc", true, 1, 5.5f}}) {
        dialog = Open(1);
        s = dialog->ChannelSettingsFrame1;
        s->AbsMinEdit->setText(c.min);
        s->AbsMaxEdit->setText(c.max);
        EXPECT_EQ(keld::EditIsRed(s->AbsMaxEdit), c.maxRed) << c.max.toStdString();
        s->NameEdit->setText("Pressure");
        s->ColorPanelClick();  // cancelled: the colour stays
        dialog->OkButton->click();
        const auto p = channel->Properties();
        EXPECT_EQ(p.color, before.color);
        EXPECT_EQ(p.userScaleMin, c.wantMin) << c.min.toStdString();
        EXPECT_EQ(p.userScaleMax, c.wantMax) << c.max.toStdString();
        EXPECT_EQ(p.name, "Pressure");
    }
    // a colour chosen is written on OK
    platform::vcl::SetColorDialogHandler([](const QColor&) { return std::optional<QColor>(QColor(0x12, 0x34, 0x56)); });
    dialog = Open(1);
    dialog->ChannelSettingsFrame1->ColorPanelClick();
    dialog->OkButton->click();
    EXPECT_EQ(channel->Properties().color, 0x123456);
    platform::vcl::SetColorDialogHandler(previous);
    // "Set to Automatic" from the menu of the maximum
    dialog = Open(1);
    s = dialog->ChannelSettingsFrame1;
    s->AbsMaxEdit->setText("3");
    s->AbsMinMaxEditContextPopup(s->AbsMaxEdit, QPoint(10, 10));
    s->MinMaxPopupMenu->actions().front()->trigger();
    s->MinMaxPopupMenu->hide();
    EXPECT_EQ(s->AbsMaxEdit->text(), "Auto");
    EXPECT_EQ(s->MenuTag, 0);
}

TEST_F(KeldChannelSetup, TheRangeGoesToTheModuleAtOnce)
{
    auto dialog = Open(5);
    ASSERT_TRUE(dialog->cbRange->isEnabled());
    ASSERT_GT(dialog->cbRange->count(), 1);
    EXPECT_EQ(dialog->cbRange->currentText().toStdString(), module->RangeName[5]);
    dialog->ChannelScalingFrame1->KEdit->setText("2");
    const uint8_t before = module->SelectedRangeCode[5];
    const size_t written = bus.Written().size();
    const int other = dialog->cbRange->currentIndex() == 0 ? 1 : 0;
    dialog->cbRange->setCurrentIndex(other);
    EXPECT_NE(module->SelectedRangeCode[5], before);
    ASSERT_EQ(bus.Written().size(), written + 1);  // the ranges of channels 4-7
    EXPECT_EQ(dialog->InputUnit().toStdString(), module->Unit_[5]);
    EXPECT_EQ(dialog->ChannelScalingFrame1->KEdit->text(), "2");
    EXPECT_DOUBLE_EQ(dialog->ChannelScalingFrame1->Scale(), 2);
    dialog->CancelButton->click();
    Polls(5);
    EXPECT_EQ(bus.Module(0).selectedRanges[5], module->SelectedRangeCode[5]);
    EXPECT_DOUBLE_EQ(channel->Properties().scale, 1);
}

TEST_F(KeldChannelSetup, Statistics)
{
    auto dialog = Open(0);
    OwnChannel(*dialog);
    EXPECT_EQ(keld::ChannelStatistics(channel).maximum, 0);
    Samples(0, 10, {9, 1, 2, 3, 4});
    keld::TChannelStatistics s = keld::ChannelStatistics(channel);
    EXPECT_DOUBLE_EQ(s.average, 19.0 / 5);
    EXPECT_DOUBLE_EQ(s.minimum, 1);
    EXPECT_DOUBLE_EQ(s.maximum, 9);
    // the newest N by the host's statistics length, standard deviation over N
    auto p = channel->Properties();
    p.hasStatisticsLength = true;
    p.statisticsLength = 2;
    channel->Configure(p);
    s = keld::ChannelStatistics(channel);
    EXPECT_DOUBLE_EQ(s.average, 3.5);
    EXPECT_DOUBLE_EQ(s.acRms, 0.5);
}

TEST_F(KeldChannelSetup, BarGraph)
{
    auto dialog = Open(0);
    OwnChannel(*dialog);
    TChannelScalingFrame* f = dialog->ChannelScalingFrame1;
    const int W = f->BackBitmap().width(), H = f->BackBitmap().height();
    ASSERT_EQ(f->BackBitmap().size(), f->BarGraphPaintBox->size() - QSize(2, 2));
    const int cx = static_cast<int>(std::lround(W / 2.0));
    const QColor navy(0, 0, 0x80), overload(0xFF, 0x0B, 0x0B);
    // no samples: statistics 0, a band of one row at the bottom of a 0..10 bar
    Samples(0, 10, {});
    f->DaqTimerTimer();
    TChannelScalingFrame::TBarLook look = f->BarLook();
    EXPECT_EQ(look.stats.maximum, 0);
    EXPECT_EQ(look.yMax, 55);
    EXPECT_EQ(look.yMin, H - 25);
    EXPECT_EQ(look.band.height(), 1);
    EXPECT_EQ(look.band.top(), H - 25);
    EXPECT_FALSE(look.upperOverload);
    EXPECT_NE(Pixel(f, cx - 21, 40), overload);
    // 4..20: the middle line at 12, halfway between the ends
    Samples(4, 20, {});
    f->DaqTimerTimer();
    look = f->BarLook();
    EXPECT_EQ(look.mid, 12);
    EXPECT_EQ(look.yMid, (55 + H - 25) / 2);
    for (int row : {look.yMax, look.yMid, look.yMin})
        EXPECT_EQ(Pixel(f, cx + 25, row), navy) << row;
    // a symmetric range marks 0
    Samples(-5, 5, {});
    EXPECT_EQ(f->BarLook().mid, 0);
    // a maximum at 99.95 % of the range: the upper box only
    Samples(0, 10, {5, 9.9951});
    f->DaqTimerTimer();
    look = f->BarLook();
    EXPECT_TRUE(look.upperOverload);
    EXPECT_FALSE(look.lowerOverload);
    EXPECT_EQ(Pixel(f, cx - 21, 40), overload);
    EXPECT_NE(Pixel(f, cx - 21, H - 15), overload);
    EXPECT_EQ(look.band.top(), 55);
    EXPECT_EQ(look.band.bottom(), (55 + H - 25) / 2);
    EXPECT_EQ(Pixel(f, cx - 20, look.band.top() + 2), QColor(0x06, 0xFD, 0x06));
}

TEST_F(KeldChannelSetup, AnUnreadablePointStopsNothing)
{
    auto dialog = Open(0);
    own->Set_FirstX(std::numeric_limits<double>::quiet_NaN());
    OwnChannel(*dialog);
    TChannelScalingFrame* f = dialog->ChannelScalingFrame1;
    EXPECT_TRUE(keld::EditIsRed(f->FPXEdit));
    EXPECT_FALSE(f->SelfChange());
    f->SensitivityRadio->click();  // a refresh over the same text
    EXPECT_FALSE(f->SelfChange());
    EXPECT_DOUBLE_EQ(f->Scale(), 1);
    f->KEdit->setText("0.5");
    EXPECT_DOUBLE_EQ(f->Scale(), 2);
    // the bar graph still draws
    Samples(0, 10, {});
    const int cx = static_cast<int>(std::lround(f->BackBitmap().width() / 2.0));
    const QColor bar(0xAB, 0xB0, 0xB9);
    ASSERT_NE(Pixel(f, cx - 20, 60), bar);
    f->DaqTimerTimer();
    EXPECT_EQ(Pixel(f, cx - 20, 60), bar);
}

TEST_F(KeldChannelSetup, OpenedFromTheGridsSetupColumn)
{
    form = ShowForm({V8(200003, 3)});
    keld::TSetupGrid* grid = form->SetupGrid;
    grid->SyncRows();
    int led = -1;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TChannelSetupForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->windowTitle() == "Channel Setup" && dialog->size() == QSize(599, 516);
        led = bus.Module(0).ledMode;
        dialog->ChannelScalingFrame1->KEdit->setText("3");
        dialog->ChannelSettingsFrame1->UnitEdit->setText("bar");
        dialog->OkButton->click();
    });
    Click(grid, grid->CellRect(8, 4).center());  // channel 2
    EXPECT_TRUE(shown);
    EXPECT_EQ(led, 3);
    EXPECT_EQ(bus.Module(0).ledMode, 1);
    HostChannel* ch = Channel(plugin->ModuleList->GetItem(0), 2);
    EXPECT_DOUBLE_EQ(ch->Properties().scale, 3);
    EXPECT_EQ(ch->Properties().unit, "bar");
}

// The module of an open dialog leaves the assigned list (a rate-0 reply)
// and falls silent until its alive time-out frees it: the dialog closes by
// itself, and neither it nor the grid touches the freed module.
TEST_F(KeldChannelSetup, TheDialogClosesWhenItsModuleIsFreed)
{
    form = ShowForm({V8(200003, 3), V8(200007, 7)});
    ASSERT_EQ(plugin->StartModuleScan(), S_OK);
    keld::TSetupGrid* grid = form->SetupGrid;
    grid->SyncRows();
    bool opened = false, freed = false, forced = false;
    size_t mark = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TChannelSetupForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        opened = true;
        // a dialog still open after a while is closed here, and the test fails
        QTimer::singleShot(5000, [&] {
            if (auto* still = QApplication::activeModalWidget()) {
                forced = true;
                static_cast<QDialog*>(still)->reject();
            }
        });
        TQOBModule* m = plugin->ModuleList->GetItem(0);
        const std::weak_ptr<const void> life = m->Life();
        // rate 0 from the module (its generation not known yet, so the
        // reply lands in the KELD2 code): it leaves the assigned list
        m->ModuleType = 0;
        keld::WriteFrame(plugin->FPort.Get(), kScan + 2 * 200003, std::array<uint8_t, 6>{2, 0, 3, 0, 0, 4}.data(), 6);
        m->SampleRateCode = 7;
        const uint8_t request[1] = {1};
        keld::WriteFrame(plugin->FPort.Get(), kScan + 2 * 200003, request, 1);
        clock.Advance(100);
        ASSERT_EQ(plugin->ProcessSetupMessages(), S_OK);
        ASSERT_EQ(plugin->UnassignedList->Count(), 1);
        // then silent: four ticks free it
        keld::sim::ModuleFaults silent;
        silent.silent = true;
        bus.SetFaults(0, silent);
        for (int i = 0; i < 4; ++i)
            plugin->ScanModulesThread->AliveTick();
        freed = life.expired() && plugin->UnassignedList->Count() == 0;
        mark = bus.Written().size();
    });
    Click(grid, grid->CellRect(8, 2).center());  // channel 0 of the first module
    EXPECT_TRUE(opened);
    EXPECT_TRUE(freed);
    EXPECT_FALSE(forced);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // no LED frame (or any other) went to the freed module after it went
    const auto written = bus.Written();
    for (size_t i = mark; i < written.size(); ++i)
        EXPECT_NE(written[i].id, kScan + 2u * 200003u) << i;
    // the form goes on with the other module
    ASSERT_EQ(plugin->ModuleList->Count(), 1);
    EXPECT_EQ(plugin->ModuleList->GetItem(0)->SerialNumber, 200007);
    clock.Advance(100);
    EXPECT_EQ(plugin->ProcessSetupMessages(), S_OK);
    grid->SyncRows();
    grid->viewport()->repaint();
}

}  // namespace
