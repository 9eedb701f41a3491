/*
 * Turns result codes and GUIDs into text, builds the exception that carries a failure result, and
 * holds the count of live objects.
 */
#include "platform/com.h"

#include <cstdio>

namespace com {

std::string HResultText(HRESULT hr)
{
    char code[16];
    // The cast makes a negative code print as its bit pattern: E_FAIL gives 0x80004005.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(hr));
    const char* name = nullptr;
    switch (hr) {
    case S_OK: name = "S_OK"; break;
    case S_FALSE: name = "S_FALSE"; break;
    case E_NOTIMPL: name = "E_NOTIMPL"; break;
    case E_NOINTERFACE: name = "E_NOINTERFACE"; break;
    case E_POINTER: name = "E_POINTER"; break;
    case E_FAIL: name = "E_FAIL"; break;
    case CLASS_E_CLASSNOTAVAILABLE: name = "CLASS_E_CLASSNOTAVAILABLE"; break;
    default: break;
    }
    return name ? std::string(code) + " (" + name + ")" : std::string(code);
}

std::string GuidText(const GUID& g)
{
    // 38 characters and the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

EComError::EComError(HRESULT code, const std::string& message)
    : std::runtime_error(message.empty() ? HResultText(code) : message), code_(code)
{
}

std::atomic<long>& LiveObjects()
{
    // One count shared by the objects of all ComObject classes; ComObject's constructor and
    // destructor move it.
    static std::atomic<long> count{0};
    return count;
}

} // namespace com
