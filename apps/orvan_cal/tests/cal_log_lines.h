#pragma once
// The texts of the server's CAL_LOG info records among a log file's lines.

#include <string>
#include <vector>

inline std::vector<std::string> CalTexts(const std::vector<std::string>& lines)
{
    const std::string mark = " CAL_LOG [INFO] ";
    std::vector<std::string> texts;
    for (const std::string& line : lines)
        if (const size_t at = line.find(mark); at != std::string::npos)
            texts.push_back(line.substr(at + mark.size()));
    return texts;
}
