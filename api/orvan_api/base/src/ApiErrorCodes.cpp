#include "ApiErrorCodes.h"

#include "source_tag.h"
#include "uni_kept.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

ORVAN_SOURCE_TAG();

namespace {

struct CodeRow {
    int32_t code;
    const char* text;
};

// Each text is the name, a blank and the value as the table writes it.
constexpr CodeRow kCodeRows[] = {
#define ORVAN_RESULT(name, value) {name, #name " (" #value ")"},
#include "ApiErrorCodes.def"
#undef ORVAN_RESULT
};

using CodeMap = std::map<int32_t, const char*>;

std::atomic<const CodeMap*> g_codeMap{nullptr};
std::mutex g_codeMapBuild;

const CodeMap& Codes()
{
    const CodeMap* map = g_codeMap.load(std::memory_order_acquire);
    if (map)
        return *map;
    std::lock_guard<std::mutex> lock(g_codeMapBuild);
    map = g_codeMap.load(std::memory_order_acquire);
    if (!map) {
        // Built once and kept until the library is unloaded; never changed
        // after it has been published.
        auto* built = uni::KeptUntilUnload(new CodeMap);
        for (const CodeRow& row : kCodeRows)
            built->emplace(row.code, row.text);
        g_codeMap.store(built, std::memory_order_release);
        map = built;
    }
    return *map;
}

} // namespace

const int kApiErrorCodeCount = static_cast<int>(sizeof(kCodeRows) / sizeof(kCodeRows[0]));

const char* ErrorConstantToString(int32_t code)
{
    const CodeMap& map = Codes();
    const auto it = map.find(code);
    return it == map.end() ? "ERROR_NOT_KNOWN" : it->second;
}

int32_t CombineResults(int32_t earlier, int32_t later)
{
    if (earlier == 0 || later > 0)
        return later;
    return earlier;
}

int32_t CombineResultsKeepFirstError(int32_t earlier, int32_t later)
{
    if (earlier > 0)
        return earlier;
    if (later > 0)
        return later;
    if (earlier < 0)
        return earlier;
    return later;
}

int32_t CombineResultsErrorsStick(int32_t earlier, int32_t later)
{
    if (earlier > 0 || later == 0)
        return earlier;
    return later;
}

int32_t CombineResultsLastNonZero(int32_t earlier, int32_t later) { return later != 0 ? later : earlier; }

int32_t CombineResultsLaterError(int32_t earlier, int32_t later) { return later > 0 ? later : earlier; }

int32_t IntListToString(const std::vector<int32_t>& list, std::string& out)
{
    out.clear();
    for (int32_t v : list) {
        out += std::to_string(v);
        out += ';';
    }
    return 0;
}

int32_t StringToIntList(std::vector<int32_t>& out, int32_t limit, const char* text)
{
    if (!text)
        return ERR_INTERNAL_ERROR;
    const std::string copy(text);
    std::vector<int32_t> kept;
    kept.swap(out);
    size_t pos = 0;
    while (pos <= copy.size()) {
        size_t end = copy.find(';', pos);
        if (end == std::string::npos)
            end = copy.size();
        const std::string piece = copy.substr(pos, end - pos);
        pos = end + 1;
        if (piece.empty())
            continue;
        // Read like a formatted scan: leading blanks skipped, the number
        // ends where it can no longer continue, the rest is ignored.
        const char* p = piece.c_str();
        char* stop = nullptr;
        errno = 0;
        const long long value = std::strtoll(p, &stop, 10);
        if (stop == p || errno == ERANGE || value < 0 || value >= limit) {
            out.swap(kept);
            return ERR_PARAM_INVALID;
        }
        out.push_back(static_cast<int32_t>(value));
    }
    return 0;
}
