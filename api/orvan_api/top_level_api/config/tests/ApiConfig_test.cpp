/*
 * Checks the settings store on fresh OrvanConfig objects: the defaults it starts with, lookup of
 * keys in any letter case, and how stored text is turned into a bool, an int or a simulation mode
 * when it is read.
 */
#include "ApiConfig.h"

#include <gtest/gtest.h>

#include <thread>

TEST(OrvanConfigTest, DefaultsAndCaseInsensitiveKeys)
{
    OrvanConfig config;
    EXPECT_EQ(config.entries().size(), 9u);
    EXPECT_FALSE(config.getBool("I2C/Raw_EEPROM_Access"));
    EXPECT_FALSE(config.getBool("thread/enabled"));
    // hardware_concurrency may return 0 when the count is unknown; the default pool size is then
    // 1.
    const unsigned processors = std::thread::hardware_concurrency();
    EXPECT_EQ(config.getInt("THREAD/POOLSIZE"), static_cast<int>(processors ? processors : 1));
    EXPECT_EQ(config.getSimulationMode("Simulation/Mode"), SIMMODE_NORMAL);
    EXPECT_EQ(config.find("Thread/PoolSize")->type, "int");
    EXPECT_EQ(config.getString("exclusive_lock/custom_path"), "");
    EXPECT_FALSE(config.setValue("no/such/key", "1"));
    EXPECT_EQ(config.find("no/such/key"), nullptr);
}

TEST(OrvanConfigTest, TypedReads)
{
    OrvanConfig config;
    for (const char* yes : {"true", "1", "ON", "Yes"}) {
        ASSERT_TRUE(config.setValue("Thread/Enabled", yes));
        EXPECT_TRUE(config.getBool("Thread/Enabled")) << yes;
    }
    // Text such as "y" or an empty string reads as false without an error, unlike the integer
    // reads below, which throw.
    for (const char* no : {"false", "0", "", "y"}) {
        config.setValue("Thread/Enabled", no);
        EXPECT_FALSE(config.getBool("Thread/Enabled")) << no;
    }
    // The whole text must be a number that fits: "1x" and " 5" fail on one stray character, and
    // 99999999999 exceeds a 32-bit int. The error comes from getInt, at the read.
    const struct {
        const char* text;
        bool ok;
        int value;
    } ints[] = {{"12", true, 12}, {"+3", true, 3}, {"-4", true, -4}, {"", false, 0},
                {"1x", false, 0}, {" 5", false, 0}, {"-", false, 0}, {"99999999999", false, 0}};
    for (const auto& c : ints) {
        config.setValue("Thread/PoolSize", c.text);
        if (c.ok)
            EXPECT_EQ(config.getInt("Thread/PoolSize"), c.value) << c.text;
        else
            EXPECT_THROW(config.getInt("Thread/PoolSize"), std::runtime_error) << c.text;
    }
    EXPECT_EQ(TextToSimulationMode("SIMMODE_FORCE"), SIMMODE_FORCE);
    EXPECT_EQ(TextToSimulationMode("SIMMODE_OFF"), SIMMODE_OFF);
    // Mode names are matched with their case here; text that matches none gives SIMMODE_NORMAL.
    EXPECT_EQ(TextToSimulationMode("simmode_off"), SIMMODE_NORMAL);
    EXPECT_STREQ(SimulationModeToText(2), "SIMMODE_FORCE");
    EXPECT_STREQ(SimulationModeToText(7), "SIMMODE_NORMAL");
}
