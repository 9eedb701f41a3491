#pragma once
// The string and XML command workers behind VantSetParamStruct_str,
// VantGetParamStruct_str(LEN), VantSetParamXML_str and VantGetParamXML_str(LEN).
// A getter's result arrives holding the caller's buffer content, which query
// items read as their argument, and is replaced by the answer.

#include <cstdint>
#include <string>

int32_t InternalSetParamStruct_str(const std::string& target, const std::string& item, const std::string& value);
int32_t InternalGetParamStruct_str(const std::string& target, const std::string& item, std::string& result);
int32_t InternalGetParamStruct_strLEN(const std::string& target, const std::string& item, int* length);
int32_t InternalSetParamXML_str(const std::string& target, const std::string& item, const std::string& value);
int32_t InternalGetParamXML_str(const std::string& target, const std::string& item, std::string& result);
int32_t InternalGetParamXML_strLEN(const std::string& target, const std::string& item, int* length);
