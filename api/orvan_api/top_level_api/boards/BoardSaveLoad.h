#pragma once
// Board configurations: the configuration document built from a board's
// settings, its application to the settings, the default configuration,
// the configuration saved when a board is closed, and the board items that
// reach them ("config", "configfile", "lastconfig", "lastconfigfile",
// "defaultconfig", "defaultconfigfile", "configresult", "configresultfile").

#include <cstdint>
#include <map>
#include <string>

// Saved configuration documents by board number: the configuration stack
// of a caller that changes settings and puts them back afterwards.
using _mBoardConfig = std::map<int, std::string>;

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

// Stores the current configuration text of the board, or of every detected
// board for the all-boards index, in the store; a board whose read fails
// keeps no entry. 0, or the error of the last board that failed.
int32_t PushBoardConfig(_mBoardConfig& store, int board);

// Applies the text stored for the board (an empty text when there is none)
// and, when update is set, writes all settings (the hardware-test form: the
// analog inputs) to the hardware. 0 when the board was restored, else the
// error of the application, which is also logged; a failed update is only
// logged.
int32_t PopBoardConfig(_mBoardConfig store, int board, bool update);
int32_t PopBoardConfigHWTests(_mBoardConfig store, int board, bool update);
// Every board of the store in ascending order: 0, or the error of the last
// board that could not be restored.
int32_t PopBoardConfig(_mBoardConfig store, bool update);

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
