#pragma once
// Loading plug-in libraries and finding the registered ones.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/plugin_abi.h"
#include "platform/plugin_registry.h"

namespace plugins {

class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One loaded plug-in library. Loaded only by an absolute path (never by a
// bare name, never from a search path or the current folder); its entry
// table must carry this host's ABI version. The library is closed only
// when it answers that no object of it is alive; otherwise it stays loaded
// for the rest of the process.
class PluginLibrary {
public:
    // Raises PluginError with a text naming the file and the reason.
    static std::unique_ptr<PluginLibrary> Open(const std::string& absolutePath);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& File() const { return file_; }
    const OrvanPluginEntry& Entry() const { return *entry_; }
    bool Loaded() const { return handle_ != nullptr; }

    // A new object of the plug-in's class; raises PluginError when the
    // library gives none.
    com::ComPtr<com::IUnknown> CreateObject();
    // The new object's interface T; raises com::EComError(E_NOINTERFACE)
    // when it does not offer it.
    template <class T>
    com::ComPtr<T> Create()
    {
        com::ComPtr<T> object;
        com::Check(CreateObject().As(object), "QueryInterface");
        return object;
    }

    // Closes the library when its can_unload answers S_OK; false (and the
    // library still loaded) otherwise.
    bool Unload();

private:
    PluginLibrary(std::string file, void* handle, const OrvanPluginEntry* entry);

    std::string file_;
    void* handle_;
    const OrvanPluginEntry* entry_;
};

// A plug-in registered under HKEY_LOCAL_MACHINE "Software\Vantsoft\Plugins"
// or "Software\Vantsoft\DAQs".
struct RegisteredPlugin {
    std::string kind;     // "Plugins" or "DAQs"
    std::string key;      // the key's own name ("KELD3_D", "Orvan")
    std::string name;     // its "Name" value
    std::string classId;  // its "GUID" value
    std::string file;     // CLSID\{GUID}\InprocServer32; empty when not registered
};

inline constexpr const char* kPluginsKey = "Software\\Vantsoft\\Plugins";
inline constexpr const char* kDaqsKey = "Software\\Vantsoft\\DAQs";

std::vector<RegisteredPlugin> FindRegisteredPlugins(const RegistryStore& registry);

// The registered plug-in whose key is name (ASCII case ignored); raises
// PluginError when there is none or its entry is incomplete.
RegisteredPlugin FindRegisteredPlugin(const RegistryStore& registry, const std::string& name);

// Opens a registered plug-in's library. The recorded path must be
// absolute: a relative one is refused (no plug-in code is searched for).
std::unique_ptr<PluginLibrary> OpenRegisteredPlugin(const RegisteredPlugin& plugin);

}  // namespace plugins
