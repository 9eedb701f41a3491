/*
 * Keeps each setting as a text under a fixed set of keys and converts that text only when a typed
 * read asks for it. The constructor creates all keys with their defaults; setValue replaces a text
 * without checking it against the entry's type, so an unusable number shows up in getInt and not
 * at the write. Reads go through find, which returns null for an unknown key, and each typed read
 * then falls back to its own default.
 */
#include "ApiConfig.h"

#include "source_tag.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>

ORVAN_SOURCE_TAG();

ApiSimulationMode TextToSimulationMode(const std::string& text)
{
    if (text == "SIMMODE_OFF")
        return SIMMODE_OFF;
    if (text == "SIMMODE_FORCE")
        return SIMMODE_FORCE;
    return SIMMODE_NORMAL;
}

const char* SimulationModeToText(int mode)
{
    switch (mode) {
    case SIMMODE_OFF:
        return "SIMMODE_OFF";
    case SIMMODE_FORCE:
        return "SIMMODE_FORCE";
    default:
        return "SIMMODE_NORMAL";
    }
}

OrvanConfig::OrvanConfig()
{
    // hardware_concurrency may return 0 when the count is unknown; the pool size default must
    // still be at least one thread.
    unsigned processors = std::thread::hardware_concurrency();
    if (processors == 0)
        processors = 1;
    m_entries = {
        {config_keys::ThreadEnabled, {"bool", "false"}},
        {config_keys::ThreadPoolSize, {"int", std::to_string(processors)}},
        {config_keys::AllowCachedMergeResult, {"bool", "false"}},
        {config_keys::SimulationMode, {"ApiSimulationMode", "SIMMODE_NORMAL"}},
        {config_keys::SimulatedEnclosures, {"std::string", ""}},
        {config_keys::SimulatedBoards, {"std::string", ""}},
        {config_keys::EnclosureRedirectFile, {"std::string", ""}},
        {config_keys::ExclusiveLockCustomPath, {"std::string", ""}},
        {config_keys::I2CRawEEPROMAccess, {"bool", "false"}},
    };
}

OrvanConfig& OrvanConfig::Obtain()
{
    if (!Exists()) {
        try {
            return CreateInstance();
        } catch (const std::runtime_error&) {
            // Another caller created it in between.
        }
    }
    return Instance();
}

const OrvanConfig::Entry* OrvanConfig::find(const std::string& key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool OrvanConfig::setValue(const std::string& key, const std::string& value)
{
    // The map's comparator ignores case, so "thread/poolsize" finds "Thread/PoolSize". An unknown
    // key is refused here and never added.
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    it->second.value = value;
    return true;
}

bool OrvanConfig::getBool(const std::string& key) const
{
    const Entry* entry = find(key);
    if (!entry)
        return false;
    // "TRUE" and "On" read true. Other texts, such as "2" or "true" with a blank around it, read
    // false without an error.
    for (const char* word : {"true", "1", "on", "yes"})
        if (strcasecmp(entry->value.c_str(), word) == 0)
            return true;
    return false;
}

int OrvanConfig::getInt(const std::string& key) const
{
    const Entry* entry = find(key);
    if (!entry)
        return 0;
    const std::string& text = entry->value;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i == text.size())
        throw std::runtime_error("bad lexical cast: '" + text + "' is not an integer");
    // strtoll alone would accept "12ab" as 12 and skip leading blanks, so every character after
    // the sign is checked first.
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            throw std::runtime_error("bad lexical cast: '" + text + "' is not an integer");
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // ERANGE covers texts too long for a long long; the comparisons catch those that fit one but
    // not an int, such as "3000000000".
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        throw std::runtime_error("bad lexical cast: '" + text + "' is out of range");
    return static_cast<int>(value);
}

ApiSimulationMode OrvanConfig::getSimulationMode(const std::string& key) const
{
    const Entry* entry = find(key);
    return entry ? TextToSimulationMode(entry->value) : SIMMODE_NORMAL;
}

std::string OrvanConfig::getString(const std::string& key) const
{
    const Entry* entry = find(key);
    return entry ? entry->value : std::string();
}
