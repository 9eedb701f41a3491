#pragma once
// The surroundings of a main-window test: the scratch folders of
// UniScratchTest and a settings folder of the test's own, where the
// window's QSettings file "VANTELIS/VANT2Explorer.conf" goes.

#include "uni_test_scratch.h"

#include <QSettings>
#include <QString>

#include <filesystem>

class WindowScratchTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        config = root / "config";
        std::filesystem::create_directories(config);
        SetEnv("XDG_CONFIG_HOME", config.c_str());
        // The store's folder is read once per process; the test's own
        // is set outright.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.string()));
    }

    // The device API of the build on a copy of the demo configuration, with
    // no device files.
    void UseDemoSystem(const char* library, const char* demoConfig)
    {
        std::filesystem::create_directories(root / "dev");
        apiConfig = temp / "vtpxi_api_config.xml";
        std::filesystem::copy_file(demoConfig, apiConfig);
        SetEnv("VTPXI_API_LIBRARY", library);
        SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
    }

    std::filesystem::path iniFile() const { return config / "VANTELIS" / "VANT2Explorer.conf"; }

    std::filesystem::path config;
    std::filesystem::path apiConfig;
};
