// The memory of the sensor identification chip (TEDS) of an analog channel:
// the chip's identification, the pages its family has, the page texts
// unpacked into bytes, and the memory kept per channel for an unchanged
// chip.

#include <cctype>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "VantPxiNet_Load.h"

namespace orvan {

namespace {

constexpr int kTedsNotFound = -200001;
// Hosts up to this version know no chip identification.
constexpr int32_t kLastHostWithoutTedsId = 709;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Appends the bytes of the hex pairs of text; false (nothing appended) when
// text is not an even number of hex digits.
bool AppendHexBytes(const std::string& text, std::string& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
    }
    bytes += out;
    return true;
}

// A page of erased or unwritten memory: only "0" or only "F" (an empty
// answer is both).
bool EmptyPage(const std::string& page)
{
    const auto only = [&](char a, char b) {
        for (char c : page)
            if (c != a && c != b)
                return false;
        return true;
    };
    return only('0', '0') || only('F', 'f');
}

struct PageRange {
    int first, last;  // last < first: no pages
};

PageRange PagesOfFamily(int family)
{
    switch (family) {
    case 0x12:
    case 0x2D:
        return {0, 3};
    case 0x14:
        return {1, 1};
    case 0x23:
    case 0x33:
        return {0, 15};
    case 0x43:
        return {0, 80};
    default:
        return {0, -1};
    }
}

}  // namespace

std::string TOrvanDAQ::ReadTedsMemory(TAIProps& ai, int32_t& family, std::string& id)
{
    std::string type;
    const int rc = VantGetParam_str(ai.Target, "TedsType", type);
    if (rc > 0)
        return "";
    if (rc == kTedsNotFound) {
        ai.TedsId.clear();
        ai.TedsData.clear();
        return "";
    }
    const int high = type.size() >= 2 ? HexDigit(type[0]) : -1;
    const int low = type.size() >= 2 ? HexDigit(type[1]) : -1;
    const int code = high < 0 || low < 0 ? -1 : high * 16 + low;
    const std::string chip = type.size() > 8 ? type.substr(type.size() - 8) : type;
    if (com::SameText(chip, ai.TedsId)) {
        family = code;
        id = chip;
        return ai.TedsData;
    }
    const PageRange pages = PagesOfFamily(code);
    if (pages.last < pages.first)
        return "";
    std::string memory;
    bool collected = false;
    for (int p = pages.first; p <= pages.last; ++p) {
        std::string page;
        if (VantGetParam_str(ai.Target, "TedsMem" + std::to_string(p), page) > 0)
            break;
        if (EmptyPage(page)) {
            if (collected)
                break;
            continue;
        }
        if (!AppendHexBytes(page.size() > 2 ? page.substr(2) : std::string(), memory)) {
            TDaqLogger::Log("TOrvanDAQ.ReadTeds: " + ai.Target + " TedsMem" + std::to_string(p) +
                            " is no even number of hex digits; the memory ends before it");
            break;
        }
        collected = true;
    }
    family = code;
    id = chip;
    ai.TedsData = memory;
    ai.TedsId = chip;
    return memory;
}

void TOrvanDAQ::ReadTeds(int32_t ch, com::Variant& reply)
{
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        throw com::EComError(com::E_INVALIDARG);
    std::vector<com::Variant> items;
    if (reply.Type() == com::VarType::Array)
        items = reply.Items();
    const bool bytes = items.size() > 4 && items[4].AsInteger() >= 2;
    std::string memory;
    if (hostVersion_ > kLastHostWithoutTedsId) {
        if (items.size() < 4)
            items.resize(4);
        int32_t family = -1;
        std::string id;
        memory = ReadTedsMemory(*ai, family, id);
        items[2] = com::Variant(family);
        items[3] = com::Variant(id);
    } else {
        if (items.size() < 2)
            items.resize(2);
        std::string page;
        if (VantGetParam_str(ai->Target, "TedsMem1", page) == 0) {
            // Characters 3 to 62: 30 byte pairs at most, up to the first
            // pair that is no hex number.
            const std::string pairs = page.size() > 2 ? page.substr(2, 60) : std::string();
            for (size_t i = 0; i + 1 < pairs.size(); i += 2)
                if (!AppendHexBytes(pairs.substr(i, 2), memory)) {
                    TDaqLogger::Log("TOrvanDAQ.ReadTeds: " + ai->Target + " TedsMem1 holds no hex pair at character " +
                                    std::to_string(i + 3) + "; the memory ends before it");
                    break;
                }
        }
    }
    items[0] = com::Variant(!memory.empty());
    items[1] = bytes ? com::Variant(std::vector<uint8_t>(memory.begin(), memory.end())) : com::Variant(memory);
    reply = com::Variant(std::move(items));
}

}  // namespace orvan
