// The program's window on a real X server (run under xvfb-run): the
// application object starts without -c on the demo boards, the window is
// grabbed once it is on screen and must not be blank, and Quit ends the
// event loop as the operator's click does.

#include "CalDialogs.h"
#include "MainWindow.h"
#include "OrvanCalApplication.h"
#include "ui_MainWindow.h"
#include "uni_test_scratch.h"

#include <QImage>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

class RecordingDialogs : public CalDialogs {
public:
    void message(QWidget*, Box, const QString&, const QString& text) override { texts.push_back(text.toStdString()); }
    std::vector<std::string> texts;
};

class CalServerScreenshot : public UniScratchTest {};

TEST_F(CalServerScreenshot, WindowShowsTheDemoBoardsAndQuits)
{
    fs::copy_file(DEMO_CONFIG, temp / "vtpxi_api_config.xml");
    SetEnv("VTPXI_API_LIBRARY", REAL_API);
    auto dialogs = std::make_shared<RecordingDialogs>();
    setCalDialogs(dialogs);
    int argc = 1;
    char name[] = "orvan_cal";
    char* argv[] = {name, nullptr};
    int result = -1;
    {
        OrvanCalApplication app(argc, argv);
        ASSERT_EQ(app.startUp(1, argv), 0);
        MainWindow* window = app.mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->windowTitle(), "VANTELIS ORVANCAL");
        EXPECT_EQ(window->form()->m_lst_board_list->rowCount(), 7);

        const QImage image = window->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 3; y += 4)
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 1u) << "the window is blank";
        if (const char* shot = std::getenv("ORVAN_CAL_SCREENSHOT"))
            image.save(shot);

        QTimer::singleShot(0, window->form()->m_btn_quit, &QPushButton::click);
        result = QCoreApplication::exec();
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    EXPECT_EQ(ReadFile(documents / "Vantelis" / "ORVAN_CAL" / "_IPC.txt"), "STOPPED");
    setCalDialogs(nullptr);
}

} // namespace
