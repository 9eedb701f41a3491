#pragma once
// The library's own commands as a subsystem calls them from inside a
// handler: the numeric commands and the string and XML calls, answered by
// the dispatch at the head of the top layer (commands/, strings/). A
// subsystem includes this header, never the dispatch's own, so that it does
// not depend on the folders above it; the dispatch installs its functions
// when the library's services are installed (InstallLibraryServices). Before
// that every call answers ERR_INTERNAL_ERROR and does nothing.

#include <cstdint>
#include <string>

namespace nested {

// The dispatch's functions behind the calls below.
struct Calls {
    int32_t (*setParam_i32)(int board, uint32_t command, int32_t value, bool lockHeld) = nullptr;
    int32_t (*getParam_i32)(int board, uint32_t command, int32_t* value) = nullptr;
    int32_t (*getParam_Ptr)(int board, uint32_t command, uint32_t* value) = nullptr;
    int32_t (*setParamStruct_str)(const char* target, const char* item, const char* value) = nullptr;
    int32_t (*getParamStruct_str)(const char* target, const char* item, std::string& result) = nullptr;
    int32_t (*getParamStruct_strLEN)(const std::string& target, const std::string& item, int* length) = nullptr;
    int32_t (*setParamXML_str)(const std::string& target, const std::string& item, const std::string& value) = nullptr;
    int32_t (*getParamXML_str)(const std::string& target, const std::string& item, std::string& result) = nullptr;
};

// Puts the dispatch's functions in place; the first call holds, later ones
// do nothing.
void Install(const Calls& calls);

// The numeric commands: lockHeld is true when the calling frame holds the
// API mutex. GetParam_Ptr presets the answer to 0.
int32_t SetParam_i32(int board, uint32_t command, int32_t value, bool lockHeld);
int32_t GetParam_i32(int board, uint32_t command, int32_t* value);
int32_t GetParam_Ptr(int board, uint32_t command, uint32_t* value);

// The string calls; a getter's result holds the caller's text on the way in.
int32_t SetParamStruct_str(const std::string& target, const std::string& item, const std::string& value);
int32_t SetParamStruct_str(const char* target, const char* item, const char* value);
int32_t GetParamStruct_str(const std::string& target, const std::string& item, std::string& result);
int32_t GetParamStruct_str(const char* target, const char* item, std::string& result);
int32_t GetParamStruct_strLEN(const std::string& target, const std::string& item, int* length);
int32_t SetParamXML_str(const std::string& target, const std::string& item, const std::string& value);
int32_t GetParamXML_str(const std::string& target, const std::string& item, std::string& result);

} // namespace nested
