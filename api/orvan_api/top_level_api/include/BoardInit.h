#pragma once
// Bring-up of an opened board by its model.

#include <cstdint>

// Initialises an opened board by its model; 256, 768, 261 by the board checks.
int32_t InitBoardHighLevel(int board);

#include <string>

// The name parts of a board from the board listing's Key2Name table: family
// name, type, connector variant and display name.
struct _sBoardNameParts {
    std::string sFamilyName;
    std::string sType;
    std::string sConnector;
    std::string sDisplayName;

    _sBoardNameParts() = default;
    _sBoardNameParts(const char* family, const char* type, const char* connector, const char* display)
        : sFamilyName(family ? family : ""), sType(type ? type : ""), sConnector(connector ? connector : ""),
          sDisplayName(display ? display : "")
    {
    }
};
using PBOARDNAMEPARTS = _sBoardNameParts*;
