/*
 * Forwards calls from subsystems to a table of function pointers that the upper layer hands over
 * once. Each call fetches the table, tests the entry it needs and passes its arguments on
 * unchanged; the overloads for std::string targets of the plain string calls go through their C
 * string siblings.
 */
#include "NestedCalls.h"

#include "ApiErrorCodes.h"
#include "InstalledOnce.h"

namespace nested {

namespace {

// constinit has the holder ready before any dynamic initialisation runs, so a table installed from
// a load constructor is not overwritten by a later constructor of this object.
constinit InstalledOnce<Calls> g_calls;

// The installed functions, or null before they are installed.
const Calls* Installed() { return g_calls.get(); }

} // namespace

void Install(const Calls& calls) { g_calls.install(calls); }

int32_t SetParam_i32(int board, uint32_t command, int32_t value, bool lockHeld)
{
    const Calls* calls = Installed();
    // Two things can be absent, the whole table or this one entry. Both answer ERR_INTERNAL_ERROR,
    // so a partly filled table is allowed.
    return calls && calls->setParam_i32 ? calls->setParam_i32(board, command, value, lockHeld) : ERR_INTERNAL_ERROR;
}

int32_t GetParam_i32(int board, uint32_t command, int32_t* value)
{
    const Calls* calls = Installed();
    return calls && calls->getParam_i32 ? calls->getParam_i32(board, command, value) : ERR_INTERNAL_ERROR;
}

int32_t GetParam_Ptr(int board, uint32_t command, uint32_t* value)
{
    const Calls* calls = Installed();
    return calls && calls->getParam_Ptr ? calls->getParam_Ptr(board, command, value) : ERR_INTERNAL_ERROR;
}

int32_t SetParamStruct_str(const std::string& target, const std::string& item, const std::string& value)
{
    // The texts travel as C strings, so anything behind an embedded zero byte is cut off;
    // SetParamXML_str passes its strings whole.
    return SetParamStruct_str(target.c_str(), item.c_str(), value.c_str());
}

int32_t SetParamStruct_str(const char* target, const char* item, const char* value)
{
    const Calls* calls = Installed();
    return calls && calls->setParamStruct_str ? calls->setParamStruct_str(target, item, value) : ERR_INTERNAL_ERROR;
}

int32_t GetParamStruct_str(const std::string& target, const std::string& item, std::string& result)
{
    return GetParamStruct_str(target.c_str(), item.c_str(), result);
}

int32_t GetParamStruct_str(const char* target, const char* item, std::string& result)
{
    const Calls* calls = Installed();
    // Without an installed function the result keeps the caller's text, so callers must go by the
    // code and not by the text.
    return calls && calls->getParamStruct_str ? calls->getParamStruct_str(target, item, result) : ERR_INTERNAL_ERROR;
}

int32_t GetParamStruct_strLEN(const std::string& target, const std::string& item, int* length)
{
    const Calls* calls = Installed();
    return calls && calls->getParamStruct_strLEN ? calls->getParamStruct_strLEN(target, item, length)
                                                 : ERR_INTERNAL_ERROR;
}

int32_t SetParamXML_str(const std::string& target, const std::string& item, const std::string& value)
{
    const Calls* calls = Installed();
    return calls && calls->setParamXML_str ? calls->setParamXML_str(target, item, value) : ERR_INTERNAL_ERROR;
}

int32_t GetParamXML_str(const std::string& target, const std::string& item, std::string& result)
{
    const Calls* calls = Installed();
    return calls && calls->getParamXML_str ? calls->getParamXML_str(target, item, result) : ERR_INTERNAL_ERROR;
}

} // namespace nested
