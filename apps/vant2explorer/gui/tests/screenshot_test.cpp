// The main window on a real X display (run under xvfb-run), started on the
// demo configuration as the program starts it: it draws more than one
// colour, and its text holds the local entry, the status and both trees.

#include "MainWindow.h"
#include "Snapshot.h"

#include "window_scratch.h"

#include <QApplication>
#include <QImage>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

// Starts the real main window on a demo configuration, then examines its grabbed picture and the
// files of a snapshot. The fixture prepares the demo system before a test body creates its window,
// and this order matters because the window starts on what it finds.
class MainWindowOnX : public WindowScratchTest {
protected:
    void SetUp() override
    {
        WindowScratchTest::SetUp();
        UseDemoSystem(VTPXI_API_LIBRARY, ORVAN_DEMO_CONFIG);
    }
};

TEST_F(MainWindowOnX, TheGrabbedWindowIsNotOneColour)
{
    // Other platforms skip the test instead of failing it.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X platform (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    MainWindow window;
    window.setCrashReporting(false);
    // The factory returns a null client, so the start has to succeed without one.
    window.setNetClientFactory([](const NetClientConfig&) { return std::unique_ptr<ExplorerNetClient>(); });
    window.show();
    ASSERT_TRUE(window.initialize());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // A grab is measured in device pixels: with a ratio of 2 it would be 1600 by 1200.
    EXPECT_EQ(image.size(), QSize(800, 600) * window.devicePixelRatio());
    const QRgb first = image.pixel(0, 0);
    // Samples each third pixel both ways, 267 * 200 = 53400 points at ratio 1, against the top
    // left corner.
    int different = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            different += image.pixel(x, y) != first ? 1 : 0;
    EXPECT_GT(different, 100) << "the window shows its menus, tool bar and tabs";

    const std::filesystem::path png = temp / "window.png";
    // One call writes three files: the named picture, a second one ending in -demo, and the text
    // read below.
    ASSERT_TRUE(writeSnapshot(window, QString::fromStdString(png.string())));
    EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
    EXPECT_FALSE(QImage(QString::fromStdString((temp / "window-demo.png").string())).isNull());
    const std::string text = ReadFile(temp / "window.txt");
    for (const char* line : {"Status: Local system is in demo mode.\n", "System: Local System (Host PC)\n",
                             "Hardware tree:\n  Local System\n", "Demo tree:\n  Demo System\n",
                             "\n    Enclosure 0:   ORVAN-ENC-17\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    if (const char* out = std::getenv("EXPLORER_SCREENSHOT"))
        image.save(out);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need a QApplication, so it must exist before the tests run.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
