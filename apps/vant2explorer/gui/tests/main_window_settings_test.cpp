// The main window's settings store without a system behind the window: the
// interface choice restored from "Options", the client record made from it,
// the window's place, and the extended-features switch.

#include "MainWindow.h"

#include "fake_net_client.h"
#include "window_scratch.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

class MainWindowSettings : public WindowScratchTest {
protected:
    void clearStore()
    {
        QSettings settings("VANTELIS", "VANT2Explorer");
        settings.clear();
    }

    void store(const char* key, const QVariant& value)
    {
        QSettings settings("VANTELIS", "VANT2Explorer");
        settings.setValue(key, value);
    }

    // A window whose clients only record the record they were made with.
    std::unique_ptr<MainWindow> window()
    {
        auto made = std::make_unique<MainWindow>();
        made->setCrashReporting(false);
        made->setNetClientFactory([](const NetClientConfig&) { return std::unique_ptr<ExplorerNetClient>(); });
        return made;
    }
};

QPoint centre(const QRect& rect)
{
    return {(rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2};
}

} // namespace

TEST_F(MainWindowSettings, StoredInterfaceChoicesAndTheClientRecord)
{
    const struct {
        const char* what;
        std::optional<QString> name;
        std::optional<int> index;
        NetIfSettings expected;
        int clientMode;
        int remoteNodes;
    } cases[] = {
        {"empty store", {}, {}, {1, 0, "127.0.1.1", "255.255.255.0", "None"}, 1, 3},
        {"no network", "Off", -1, {0, -1, "", "", "Off"}, 0, 0},
        // The loopback adapter has no hardware address, so it is no choice.
        {"an adapter not offered", "lo", 5, {1, 5, "127.0.1.1", "255.255.255.0", "lo"}, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearStore();
        if (c.name)
            store("Options/NetIfName", *c.name);
        if (c.index)
            store("Options/NetIfIndex", *c.index);
        auto shown = window();
        EXPECT_EQ(shown->netIfSettings(), c.expected);
        shown->resetOrvaNetNodes();
        EXPECT_EQ(shown->netClientConfig().mode, c.clientMode);
        EXPECT_EQ(shown->netClientConfig().remoteNodes, c.remoteNodes);
        EXPECT_EQ(shown->netClientConfig().addresses.size(), c.clientMode == 1 ? 0u : 1u);
        EXPECT_EQ(shown->netClientConfig().localNodes, 0);
        EXPECT_EQ(shown->netClientConfig().basePort, 0);
    }
}

TEST_F(MainWindowSettings, NoNetworkSurvivesTheRoundTripThroughTheFile)
{
    {
        auto shown = window();
        shown->setNetIfSettings({0, -1, "", "", "Off"});
        shown->saveSettings();
    }
    EXPECT_NE(ReadFile(iniFile()).find("NetIfIndex=-1"), std::string::npos) << ReadFile(iniFile());
    auto again = window();
    EXPECT_EQ(again->netIfSettings().index, -1);
    again->resetOrvaNetNodes();
    EXPECT_EQ(again->netClientConfig().remoteNodes, 0);
}

TEST_F(MainWindowSettings, TheWindowOpensCentredOnThePrimaryScreenWithItsStoredSize)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    {
        auto first = window();
        EXPECT_EQ(centre(first->frameGeometry()), centre(screen)) << "empty store";
        // Stored far off the primary screen, as on a second one.
        first->setGeometry(screen.right() + 200, 40, 640, 420);
        first->saveWindowState();
    }
    auto second = window();
    EXPECT_EQ(second->size(), QSize(640, 420));
    EXPECT_EQ(centre(second->frameGeometry()), centre(screen));
}

TEST_F(MainWindowSettings, ExtendedFeaturesOnlyForAStoredTrue)
{
    const struct {
        std::optional<QString> stored;
        bool enabled;
    } cases[] = {{{}, false}, {"maybe", false}, {"false", false}, {"true", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(absent)").toStdString());
        clearStore();
        if (c.stored)
            store("ApplicationSettings/ExtendedFeatures", *c.stored);
        EXPECT_EQ(window()->isExtendedFeaturesEnabled(), c.enabled);
    }
}

TEST_F(MainWindowSettings, TheOldClientStopsBeforeTheNextIsMade)
{
    FakeClientLog log;
    {
        auto shown = window();
        shown->setNetClientFactory(FakeNetClient::factory(log));
        shown->resetOrvaNetNodes();
        shown->resetOrvaNetNodes();
        EXPECT_EQ(log.aliveAtCreation, (std::vector<int>{0, 0}));
        EXPECT_EQ(log.calls, (std::vector<std::string>{"attach", "enable", "start", "destroyed", "attach", "enable",
                                                       "start"}));
    }
    EXPECT_EQ(log.alive, 0) << "the window deletes its client";
}
