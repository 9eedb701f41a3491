#pragma once
// The library's data folder tree below the common documents folder, and the
// path of the library's own module file. Paths use "/" and never end in a
// separator.

#include <string>

// The common documents folder: ORVAN_COMMON_DOCUMENTS when set, else
// $XDG_DATA_HOME, else ~/.local/share. 0, or 100010 with path unchanged.
int GetCommonDocumentsFolder(std::string& path);

// The data folder ".../Vantelis/Orvan" and its log-file folder
// ".../Vantelis/Orvan/LogFiles", created when missing. 0 with the path (also
// when the folder could not be created), or 100010 with path unchanged when
// the common documents folder is unavailable.
int GetDataFolder(std::string& path);
int GetLogFilesFolder(std::string& path);

// Creates the folder and every missing folder above it; true when something
// was created. May throw std::filesystem::filesystem_error.
bool CreateFolderTree(const char* path);

// The full path of the library's own module file, cut to size - 1
// characters; null when buffer is null, size is not positive or the module
// cannot be found.
char* GetApiModuleFileName(char* buffer, int size);
