#pragma once
// The setup form shown in a window on screen (offscreen) with the modules
// of the simulated bus found, and mouse events sent to a grid.

#include <QApplication>
#include <QMouseEvent>

#include "KELD_Form.h"
#include "keld_bus_fixture.h"
#include "platform/vcl.h"
#include "platform/vcl/kit.h"

namespace keld_test {

class KeldShownForm : public KeldPoll {
protected:
    void TearDown() override
    {
        plugin->HideSetup();
        KeldPoll::TearDown();
    }
    // The modules added to the bus and found by a new setup, then the form.
    keld::TSetupForm* ShowForm(const std::vector<keld::sim::ModuleConfig>& modules)
    {
        for (const auto& m : modules)
            bus.AddModule(m);
        EXPECT_EQ(plugin->NewSetup(), S_OK);
        Scan();
        Polls(10);
        container.resize(1240, 600);
        com::WordBool ok = com::WordFalse;
        EXPECT_EQ(plugin->ShowSetup(platform::WindowHandle(&container), &ok), S_OK);
        container.show();
        QApplication::processEvents();
        return dynamic_cast<keld::TSetupForm*>(plugin->FForm);
    }
    static void Mouse(platform::vcl::DrawGrid* grid, QEvent::Type type, QPoint at)
    {
        QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &event);
    }
    static void Click(platform::vcl::DrawGrid* grid, QPoint at)
    {
        Mouse(grid, QEvent::MouseButtonPress, at);
        Mouse(grid, QEvent::MouseButtonRelease, at);
    }
    QWidget container;
};

}  // namespace keld_test
