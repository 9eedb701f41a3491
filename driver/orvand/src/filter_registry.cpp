#include "filter_registry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvand {

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& bytes)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

std::vector<std::string> FilterRegistry::Entries(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> entries;
    std::string current;
    for (uint8_t b : bytes) {
        if (b == 0) {
            if (current.empty())
                break;
            entries.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(b));
        }
    }
    if (!current.empty())
        entries.push_back(current);
    return entries;
}

std::vector<uint8_t> FilterRegistry::MultiString(const std::vector<std::string>& entries)
{
    std::vector<uint8_t> bytes;
    for (const std::string& entry : entries) {
        bytes.insert(bytes.end(), entry.begin(), entry.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return bytes;
}

// One line per bridge: "<index> UpperFilters <size> <hex>".
bool FilterRegistry::Load(std::string& error)
{
    if (path_.empty())
        return true;
    std::ifstream file(path_);
    if (!file) {
        if (errno == ENOENT)
            return true;
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    std::map<int, std::vector<uint8_t>> values;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (line.empty())
            continue;
        std::istringstream words(line);
        int index = -1;
        std::string name, hex;
        size_t size = 0;
        words >> index >> name >> size;
        words >> hex;
        std::vector<uint8_t> bytes;
        if (!words.eof() && words.fail()) {
            error = path_ + ":" + std::to_string(number) + ": not an entry";
            return false;
        }
        if (index < 0 || name != "UpperFilters" || !FromHex(hex, bytes) || bytes.size() != size) {
            error = path_ + ":" + std::to_string(number) + ": not an entry";
            return false;
        }
        values[index] = std::move(bytes);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = std::move(values);
    return true;
}

std::vector<uint8_t> FilterRegistry::Get(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = values_.find(index);
    return it == values_.end() ? std::vector<uint8_t>{} : it->second;
}

void FilterRegistry::SetDefault(int index, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    values_.emplace(index, bytes);
}

bool FilterRegistry::Set(int index, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<int, std::vector<uint8_t>> values = values_;
    values[index] = bytes;
    if (!Write(values))
        return false;
    values_ = std::move(values);
    return true;
}

bool FilterRegistry::Write(const std::map<int, std::vector<uint8_t>>& values) const
{
    if (path_.empty())
        return true;
    std::string text;
    for (const auto& [index, bytes] : values)
        text += std::to_string(index) + " UpperFilters " + std::to_string(bytes.size()) + " " + ToHex(bytes) + "\n";
    const std::string temporary = path_ + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!written || rename(temporary.c_str(), path_.c_str()) != 0) {
        const int failure = written ? errno : error;
        unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    return true;
}

} // namespace orvand
