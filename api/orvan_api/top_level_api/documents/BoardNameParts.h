#pragma once

#include <string>

// The parts of a board name as the board listing gives them.
struct _sBoardNameParts {
    std::string sFamilyName;
    std::string sType;
    std::string sConnector;    // may be empty
    std::string sDisplayName;

    _sBoardNameParts() = default;
    // Null texts give empty parts.
    _sBoardNameParts(const char* family, const char* type, const char* connector, const char* displayName);
    ~_sBoardNameParts() = default;
    _sBoardNameParts(const _sBoardNameParts&) = default;
    _sBoardNameParts& operator=(const _sBoardNameParts& other);
};
using PBOARDNAMEPARTS = _sBoardNameParts*;
