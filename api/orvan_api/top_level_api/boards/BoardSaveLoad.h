#pragma once
// Board configurations: the configuration document built from a board's
// settings, its application to the settings, the default configuration,
// the configuration saved when a board is closed, and the board items that
// reach them ("config", "configfile", "lastconfig", "lastconfigfile",
// "defaultconfig", "defaultconfigfile", "configresult", "configresultfile").

#include "BoardConfigStack.h"

#include <cstdint>
#include <string>

// Builds the board's configuration document (root "Configuration" with
// "Acquisition", "Channel" and "BoardInfo") and its configuration-result
// document from the Properties document and the current settings, read
// through the string items, and stores both in the board object. 256 for a
// board outside 0..128, 100010 without Properties document or when a section
// is missing; otherwise the combined result of the reads.
int32_t GetBoardConfigXML(int board);

// Applies the board's configuration document to its settings through the
// string items and stores the "Results" document: 256, 0 without
// configuration document, 100010 when a part is missing; otherwise the
// combined result of the settings.
int32_t GetBoardResultsXML(int board);

// The configuration text of the board's default settings; 100010 while the
// settings cannot be reset to their defaults.
int32_t GetDefaultBoardConfigXML(int board, std::string& text);

// The path of "Board<n>_Config.XML" in the SystemXML folder when it loads
// and was saved for a board of the board's current name: 0; otherwise the
// path is emptied and -400000, or 100010 when the current name cannot be
// read.
int32_t FindLastBoardConfigFile(int board, std::string& path);

// The file name under which a board's configuration is saved.
std::string BoardConfigFileName(int board);

// Saves the board's current configuration as "Board<n>_Config.XML" in the
// SystemXML folder (the close-board command calls it): the code of the
// "configfile" item, or 100010 without the folder.
int32_t SaveBoardConfigFile(int board);

// Item handlers of the board target.
int32_t GetConfig_Str(int board, int channel, std::string& result);
int32_t SetConfig_Str(int board, int channel, const char* value);
int32_t GetConfigFile_Str(int board, int channel, std::string& result);
int32_t SetConfigFile_Str(int board, int channel, const char* value);
int32_t GetLastConfig_Str(int board, int channel, std::string& result);
int32_t SetLastConfig_Str(int board, int channel, const char* value);
int32_t GetLastConfigFile_Str(int board, int channel, std::string& result);
int32_t GetDefaultConfig_Str(int board, int channel, std::string& result);
int32_t SetDefaultConfig_Str(int board, int channel, const char* value);
int32_t GetDefaultConfigFile_Str(int board, int channel, std::string& result);
int32_t GetConfigResult_Str(int board, int channel, std::string& result);
int32_t GetConfigResultFile_Str(int board, int channel, std::string& result);
