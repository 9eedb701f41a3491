// The main window on a real X display (run under xvfb-run): built as the
// program builds it, it draws more than one colour.

#include "MainWindow.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(MainWindowOnX, TheGrabbedWindowIsNotOneColour)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X platform (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    MainWindow window;
    window.show();
    ASSERT_TRUE(window.initialize());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(800, 600) * window.devicePixelRatio());
    const QRgb first = image.pixel(0, 0);
    int different = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            different += image.pixel(x, y) != first ? 1 : 0;
    EXPECT_GT(different, 100) << "the window shows its menus, tool bar and tabs";
    if (const char* out = std::getenv("EXPLORER_SCREENSHOT"))
        image.save(out);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
