// The explorer's start under a decimal-comma locale: the application object
// takes the user's locale, then the C run time's numbers go back to "C".
// In a program of its own, because the locale is read when the application
// object is made.

#include "AppPaths.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

TEST(NumberLocale, TheRunTimeWritesDecimalPointsWhileTheToolkitStaysGerman)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps.sh generates it)";
    std::setlocale(LC_ALL, "C");
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    int argc = 1;
    char name[] = "locale_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    char before[16];
    std::snprintf(before, sizeof before, "%.1f", 1.5);
    EXPECT_STREQ(before, "1,5") << "the application object took the user's locale";

    fixNumberLocale();
    char after[16];
    std::snprintf(after, sizeof after, "%.1f", 1.5);
    EXPECT_STREQ(after, "1.5");
    EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
    EXPECT_EQ(QLocale().name(), "de_DE");
    EXPECT_EQ(QLocale().toString(1.5, 'f', 1), "1,5");
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return RUN_ALL_TESTS();
}
