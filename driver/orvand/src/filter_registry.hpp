// The enclosure bridges' UpperFilters properties (REG_MULTI_SZ bytes), kept
// in a file so that they survive a restart of the host.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvand {

class FilterRegistry {
public:
    // Without a path nothing is kept across restarts.
    explicit FilterRegistry(std::string path = {}) : path_(std::move(path)) {}
    // Reads the file (a missing file is an empty registry); false with a
    // message for a file that cannot be read or parsed.
    bool Load(std::string& error);
    std::vector<uint8_t> Get(int index) const;
    // The value a bridge has while the registry holds none for it (the
    // filters its topology installs); not written to the file.
    void SetDefault(int index, const std::vector<uint8_t>& bytes);
    // Stores and writes the file (a new file renamed over the old one);
    // false (errno set) when the file cannot be written: the value is then
    // not changed.
    bool Set(int index, const std::vector<uint8_t>& bytes);

    // The entries of a REG_MULTI_SZ value.
    static std::vector<std::string> Entries(const std::vector<uint8_t>& bytes);
    // The REG_MULTI_SZ value of a list of entries.
    static std::vector<uint8_t> MultiString(const std::vector<std::string>& entries);

private:
    bool Write(const std::map<int, std::vector<uint8_t>>& values) const;
    std::string path_;
    mutable std::mutex mutex_;
    std::map<int, std::vector<uint8_t>> values_;
};

std::string ToHex(const std::vector<uint8_t>& bytes);
bool FromHex(const std::string& text, std::vector<uint8_t>& bytes);

} // namespace orvand
