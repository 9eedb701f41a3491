#pragma once
// Helpers of the CAN-module plug-in: bits of a byte, the decoding of a
// received arbitration id, the baud code of the modules, and the report
// of a text to the host.

#include <cstdint>
#include <string>

#include "platform/host/app.h"

namespace keld {

bool TestBit(uint8_t value, int bit);
void SetBit(uint8_t& value, int bit);
void ClearBit(uint8_t& value, int bit);

// Kind of a decoded identifier.
inline constexpr uint8_t kKindSerial = 0;     // a module's configuration id, or data by serial number
inline constexpr uint8_t kKindAddress = 1;    // data by CAN address (below 0x02000000)
inline constexpr uint8_t kKindSync = 2;       // a synchronisation frame
inline constexpr uint8_t kKindBroadcast = 3;  // the broadcast id 0x1C000000
// An identifier outside the module plan (a foreign 29-bit frame): neither
// data nor a reply, so the polls pass it by.
inline constexpr uint8_t kKindForeign = 0xFF;

inline constexpr uint32_t kBroadcastId = 0x1C000000u;
inline constexpr uint32_t kSerialDataBase = 0x1E000000u;
inline constexpr int32_t kFirstSerialNumber = 200000;

struct TCANIdent {
    uint8_t Kind = kKindForeign;
    uint32_t Ident = 0;
    bool IsData = false;
    bool ChBit = false;
};

// Fills Ident (bits 25-28 cleared, shifted right by one), ChBit (bit 0),
// Kind and IsData from the identifier's block. Every field is set anew for
// each frame: an identifier outside the plan is kKindForeign, not data.
void DecodeArbID(uint32_t arbId, TCANIdent& ident);

// The modules' code of a baud rate in kBaud; 255 for a rate they lack.
uint8_t BaudRateCode(int32_t kbaud);

// "KELD(2.1) " + text to the host's debug output and then its log; when
// either call fails, the box "KELD 2.1 ERROR!!!!!" instead. Never raises.
void LogToHost(host::IApp* app, const std::string& text);

}  // namespace keld
