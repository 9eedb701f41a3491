/*
 * Bit helpers, the decoder for received arbitration ids, the baud code table and the report of a
 * text to the host. The functions keep no state; the bit helpers ignore a bit outside 0 to 7.
 */
#include "KELDUtils.h"

#include "platform/vcl.h"

namespace keld {

bool TestBit(uint8_t value, int bit) { return bit >= 0 && bit < 8 && ((value >> bit) & 1u) != 0; }

void SetBit(uint8_t& value, int bit)
{
    if (bit >= 0 && bit < 8)
        value = static_cast<uint8_t>(value | (1u << bit));
}

void ClearBit(uint8_t& value, int bit)
{
    if (bit >= 0 && bit < 8)
        value = static_cast<uint8_t>(value & ~(1u << bit));
}

void DecodeArbID(uint32_t arbId, TCANIdent& ident)
{
    ident = TCANIdent{};
    ident.Ident = (arbId & ~(0xFu << 25)) >> 1;
    ident.ChBit = (arbId & 1u) != 0;
    // Block 15 carries data by serial number: 0x1E061A81 >> 25 is 15, its identifier 0x61A81 >> 1
    // is 200000 and bit 0 sets ChBit. An id with a bit above 28 set gives 16 or more here and ends
    // up as foreign.
    switch (arbId >> 25) {
    case 0:
        ident.Kind = kKindAddress;
        ident.IsData = true;
        break;
    case 14:
        ident.IsData = false;
        if (ident.Ident == 0)
            ident.Kind = kKindBroadcast;
        else if (ident.Ident < static_cast<uint32_t>(kFirstSerialNumber))
            ident.Kind = kKindSync;
        else
            ident.Kind = kKindSerial;
        break;
    case 15:
        ident.Kind = kKindSerial;
        ident.IsData = true;
        break;
    default:
        ident.Kind = kKindForeign;
        ident.IsData = false;
        break;
    }
}

uint8_t BaudRateCode(int32_t kbaud)
{
    switch (kbaud) {
    case 50: return 0;
    case 100: return 1;
    case 125: return 2;
    case 200: return 3;
    case 250: return 4;
    case 500: return 6;
    case 1000: return 7;
    default: return 255;
    }
}

void LogToHost(host::IApp* app, const std::string& text)
{
    const std::string line = "KELD(2.1) " + text;
    bool ok = app != nullptr;
    try {
        // The chain stops at the first failure, so the log is not tried once the debug output has
        // failed. A null app skips both calls and goes straight to the box.
        ok = ok && com::Succeeded(app->AddDebugText(line)) && com::Succeeded(app->AddLogMessage(line));
    } catch (...) {
        ok = false;
    }
    if (ok)
        return;
    try {
        platform::PromptRequest box;
        box.text = "KELD 2.1 ERROR!!!!!";
        box.kind = platform::PromptKind::Error;
        platform::ShowPrompt(box);
    } catch (...) {
    }
}

}  // namespace keld
