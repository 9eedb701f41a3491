#pragma once
// What a plug-in library offers its host in place of COM's class factory
// and self-registration: one C entry point, orvan_plugin_entry, returning
// a constant table. It is the library's only exported symbol.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com.h"

namespace plugins {

// The registry a plug-in writes its keys into while it registers or
// unregisters. Roots: "HKEY_LOCAL_MACHINE" and "HKEY_CLASSES_ROOT"; key
// paths use backslashes ("Software\Vantsoft\Plugins\KELD3_D"); the value
// name "" is the key's default value. A write that cannot be done raises
// (an exception), so the registration fails.
class RegistryAccess {
public:
    // Opens the key, creating it (and nothing else) when missing.
    virtual void CreateKey(std::string_view root, std::string_view path) = 0;
    virtual void WriteString(std::string_view root, std::string_view path, std::string_view name,
                             std::string_view value) = 0;   // REG_SZ
    virtual void WriteInteger(std::string_view root, std::string_view path, std::string_view name,
                              int32_t value) = 0;            // REG_DWORD
    // A Boolean is stored as the integer 1 or 0.
    void WriteBool(std::string_view root, std::string_view path, std::string_view name, bool value)
    {
        WriteInteger(root, path, name, value ? 1 : 0);
    }
    // Removes the key with its values and every key below it; a missing
    // key is no error.
    virtual void DeleteKey(std::string_view root, std::string_view path) = 0;

protected:
    ~RegistryAccess() = default;
};

inline constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view kClassesRoot = "HKEY_CLASSES_ROOT";

// Raised by a host when the table's layout changes.
inline constexpr uint32_t kPluginAbiVersion = 1;

extern "C" {

struct OrvanPluginEntry {
    uint32_t abiVersion;         // kPluginAbiVersion
    const char* classId;         // "{...}"
    const char* className;
    const char* threadingModel;  // "Apartment"
    // A new object, holding one reference; nullptr when it cannot be made.
    com::IUnknown* (*create)();
    // Registers (true) or unregisters (false) the class and the plug-in's keys.
    com::HRESULT (*updateRegistry)(bool registering, RegistryAccess& registry);
    // S_OK when no object of the library is alive, S_FALSE otherwise.
    com::HRESULT (*canUnload)();
};

}  // extern "C"

// Marks a plug-in's definition of the entry point:
//   extern "C" ORVAN_PLUGIN_EXPORT const plugins::OrvanPluginEntry* orvan_plugin_entry();
#define ORVAN_PLUGIN_EXPORT __attribute__((visibility("default")))

inline constexpr const char* kPluginEntrySymbol = "orvan_plugin_entry";
using PluginEntryFunction = const OrvanPluginEntry* (*)();

// The standard class registration of an in-process server:
// HKEY_CLASSES_ROOT\CLSID\{clsid} (default value: the class name) and its
// InprocServer32 (default value: the library's absolute path; value
// "ThreadingModel"). Unregistering removes exactly the class's key.
void RegisterServerClass(RegistryAccess& registry, const char* classId, const char* className,
                         const std::string& libraryPath, const char* threadingModel);
void UnregisterServerClass(RegistryAccess& registry, const char* classId);

// The absolute path of the library that holds address (ModuleFileOf,
// resolved); raises when it cannot be found.
std::string LibraryPathOf(const void* address);

// S_OK when no object of this library is alive (com::LiveObjects).
com::HRESULT CanUnloadNow();

}  // namespace plugins
