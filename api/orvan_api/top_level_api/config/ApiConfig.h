#pragma once
// The library's typed configuration store, OrvanConfig: a fixed set of keys
// (created with their defaults, compared without regard to case), each with
// a type name and a value text. Programs read and write it key by key
// through the string calls, also before the library is started.

#include "uni_singleton.h"

#include <map>
#include <string>
#include <strings.h>

enum ApiSimulationMode : int {
    SIMMODE_OFF = 0,
    SIMMODE_NORMAL = 1,
    SIMMODE_FORCE = 2,
};

// "SIMMODE_OFF" and "SIMMODE_FORCE" (exact, with case); anything else is normal.
ApiSimulationMode TextToSimulationMode(const std::string& text);
const char* SimulationModeToText(int mode);

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

class OrvanConfig : public uni::Singleton<OrvanConfig> {
public:
    struct Entry {
        std::string type;   // "bool", "int", "ApiSimulationMode", "std::string"
        std::string value;
    };
    using Entries = std::map<std::string, Entry, CaseInsensitiveLess>;

    OrvanConfig();

    // The store, created with its defaults by the first caller.
    static OrvanConfig& Obtain();

    const Entries& entries() const { return m_entries; }
    const Entry* find(const std::string& key) const;

    // Replaces the value text of an existing key; false when the key does not exist.
    bool setValue(const std::string& key, const std::string& value);

    // Typed reads. A missing key reads false, 0, SIMMODE_NORMAL or "".
    bool getBool(const std::string& key) const;
    // Throws std::runtime_error when the text is not a signed decimal integer.
    int getInt(const std::string& key) const;
    ApiSimulationMode getSimulationMode(const std::string& key) const;
    std::string getString(const std::string& key) const;

private:
    Entries m_entries;
};

// Keys of the store.
namespace config_keys {
constexpr const char* ThreadEnabled = "Thread/Enabled";
constexpr const char* ThreadPoolSize = "Thread/PoolSize";
constexpr const char* AllowCachedMergeResult = "XML/AllowCachedMergeResult";
constexpr const char* SimulationMode = "simulation/mode";
constexpr const char* SimulatedEnclosures = "simulation/SimulatedEnclosures";
constexpr const char* SimulatedBoards = "simulation/SimulatedBoards";
constexpr const char* EnclosureRedirectFile = "enclosure_e2prom/redirect_file";
constexpr const char* ExclusiveLockCustomPath = "exclusive_lock/custom_path";
// "true": the raw I2C items may address the boards' EEPROMs (0x50 on the
// base-board and connector-panel EEPROM buses); refused otherwise.
constexpr const char* I2CRawEEPROMAccess = "i2c/raw_eeprom_access";
} // namespace config_keys
