/*
 * Writes and removes the registry entries through which a host finds a plug-in's library. A
 * plug-in passes the result of LibraryPathOf to RegisterServerClass, which stores it below the
 * class's CLSID key; UnregisterServerClass deletes that key again. CanUnloadNow stands apart from
 * the registry: it answers from the count of live objects whether the library may be closed.
 */
#include "platform/plugin_abi.h"

#include <filesystem>
#include <stdexcept>

#include "platform/paths.h"

namespace plugins {

namespace {
std::string ClassKey(const char* classId) { return std::string("CLSID\\") + classId; }
}  // namespace

void RegisterServerClass(RegistryAccess& registry, const char* classId, const char* className,
                         const std::string& libraryPath, const char* threadingModel)
{
    // Checked before the first write, so a bad path leaves no half-made class key behind.
    if (libraryPath.empty() || libraryPath.front() != '/')
        throw std::runtime_error("the library path to register is not absolute: " + libraryPath);
    const std::string key = ClassKey(classId);
    const std::string server = key + "\\InprocServer32";
    registry.CreateKey(kClassesRoot, key);
    registry.WriteString(kClassesRoot, key, "", className);
    registry.CreateKey(kClassesRoot, server);
    // The empty name is the key's default value; FindRegisteredPlugins reads the library file from
    // it.
    registry.WriteString(kClassesRoot, server, "", libraryPath);
    registry.WriteString(kClassesRoot, server, "ThreadingModel", threadingModel);
}

void UnregisterServerClass(RegistryAccess& registry, const char* classId)
{
    registry.DeleteKey(kClassesRoot, ClassKey(classId));
}

std::string LibraryPathOf(const void* address)
{
    const std::string file = platform::ModuleFileOf(address);
    if (file.empty())
        throw std::runtime_error("the plug-in cannot find its own library file");
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(file, error);
    if (error)
        throw std::runtime_error("the plug-in's library file " + file + " cannot be resolved: " + error.message());
    return resolved.string();
}

com::HRESULT CanUnloadNow() { return com::LiveObjects().load() == 0 ? com::S_OK : com::S_FALSE; }

}  // namespace plugins
