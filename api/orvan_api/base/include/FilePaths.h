#pragma once
// The library's data folder tree below the common documents folder, the
// library's own file name and the temporary folder.
//
//   <common documents>/Vantelis/Orvan                  data folder (lock file)
//   <common documents>/Vantelis/Orvan/Backup           EEPROM backups
//   <common documents>/Vantelis/Orvan/HWTest_Results   check and self-test results
//   <common documents>/Vantelis/Orvan/LogFiles         logs, version manifest
//   <common documents>/Vantelis/Orvan/SystemXML        saved board documents

#include <cstdint>
#include <string>

// 0 with the folder in path, or 100010 (path unchanged) when the platform
// does not know the common documents folder.
int32_t GetCommonDocumentsFolder(std::string& path);

// True when the common documents folder is one for the whole machine (the
// machine-wide folder, or the folder the environment names). False when the
// machine-wide folder, named in machineFolder, cannot be used and the
// per-user folder stands in: the data folder, and the exclusive-access lock
// in it, are then this user's only.
bool CommonDocumentsAreMachineWide(std::string& machineFolder);

// 0 with the folder's path (the folder and the data folder above it are
// created when missing; a failed creation is not reported), or 100010 with
// path unchanged when the common documents folder is unknown.
int32_t GetDataFolder(std::string& path);
int32_t GetBackupFolder(std::string& path);
int32_t GetHWTestResultsFolder(std::string& path);
int32_t GetLogFilesFolder(std::string& path);
int32_t GetSystemXMLFolder(std::string& path);

// Full path of this library's own file (not the program that loaded it),
// as resolved when the library was loaded; cut to size - 1 characters and
// always terminated at buffer[size - 1]; null when buffer is null, size is
// below 1 or the file is not found.
char* GetApiModuleFileName(char* buffer, int32_t size);

// The temporary folder without trailing separator, created when missing;
// null when buffer is null, or (with all size bytes cleared) when the
// folder does not fit into size - 1 characters.
char* GetTempFolder(char* buffer, uint32_t size);

// Creates path and every missing folder above it; true when something was
// created. A folder made in a sticky shared folder is sticky too. May throw
// std::filesystem::filesystem_error.
bool CreateFolderTree(const char* path);
