#include "platform/plugin_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstring>

#include "platform/trusted_files.h"

namespace plugins {

namespace {

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The libraries a plug-in brought into the process stay there when the
// plug-in itself is closed: the toolkit the plug-ins' windows use (Qt)
// cannot be unloaded and loaded again within one process (its teardown at
// unload leaks, and its global state would start anew under objects that
// still refer to it). Those loaded with the plug-in follow its own entry in
// the chain of loaded objects; each is marked never to be unloaded.
void KeepDependenciesLoaded(void* handle)
{
    link_map* self = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &self) != 0 || !self)
        return;
    for (link_map* next = self->l_next; next; next = next->l_next) {
        if (!next->l_name || !*next->l_name)
            continue;
        if (void* kept = dlopen(next->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(kept);
    }
}

}  // namespace

PluginLibrary::PluginLibrary(std::string file, void* handle, const OrvanPluginEntry* entry)
    : file_(std::move(file)), handle_(handle), entry_(entry)
{
}

std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::string& absolutePath)
{
    if (absolutePath.empty() || absolutePath.front() != '/')
        throw PluginError("a plug-in is loaded only by its absolute path, not \"" + absolutePath + "\"");
    // A library runs its code as it loads: it is taken only when no user but
    // root or this one can have written it or its folders, and loaded by its
    // resolved name, which no other user can point elsewhere.
    std::string reason;
    std::string real;
    if (!platform::OpenTrustedFile(absolutePath, reason, &real)) {
        if (errno == ENOENT)
            throw PluginError("cannot load the plug-in " + reason);
        throw PluginError("the plug-in " + absolutePath + " is refused: " + reason);
    }
    dlerror();
    void* handle = dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw PluginError("cannot load the plug-in " + absolutePath + ": " + (why ? why : "unknown error"));
    }
    auto entryFunction = reinterpret_cast<PluginEntryFunction>(dlsym(handle, kPluginEntrySymbol));
    const OrvanPluginEntry* entry = entryFunction ? entryFunction() : nullptr;
    std::string refusal;
    if (!entryFunction)
        refusal = absolutePath + " is no plug-in: it has no " + kPluginEntrySymbol;
    else if (!entry)
        refusal = absolutePath + " is no plug-in: its " + kPluginEntrySymbol + " gives no table";
    else if (entry->abiVersion != kPluginAbiVersion)
        refusal = absolutePath + " was built for plug-in ABI version " + std::to_string(entry->abiVersion) +
                  "; this host loads version " + std::to_string(kPluginAbiVersion);
    else if (!entry->classId || !entry->className || !entry->threadingModel || !entry->create ||
             !entry->updateRegistry || !entry->canUnload)
        refusal = absolutePath + " is no plug-in: its entry table is incomplete";
    if (!refusal.empty()) {
        dlclose(handle);
        throw PluginError(refusal);
    }
    KeepDependenciesLoaded(handle);
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(absolutePath, handle, entry));
}

PluginLibrary::~PluginLibrary() { Unload(); }

com::ComPtr<com::IUnknown> PluginLibrary::CreateObject()
{
    if (!handle_)
        throw PluginError("the plug-in " + file_ + " is not loaded");
    com::IUnknown* object = entry_->create();
    if (!object)
        throw PluginError("the plug-in " + file_ + " cannot create an object of " + entry_->classId);
    return com::ComPtr<com::IUnknown>::Adopt(object);
}

bool PluginLibrary::Unload()
{
    if (!handle_)
        return true;
    if (entry_->canUnload() != com::S_OK)
        return false;
    dlclose(handle_);
    handle_ = nullptr;
    return true;
}

std::vector<RegisteredPlugin> FindRegisteredPlugins(const RegistryStore& registry)
{
    std::vector<RegisteredPlugin> found;
    for (const char* branch : {kPluginsKey, kDaqsKey}) {
        for (const std::string& key : registry.SubKeys(kLocalMachine, branch)) {
            const std::string path = std::string(branch) + "\\" + key;
            RegisteredPlugin plugin;
            plugin.kind = std::strrchr(branch, '\\') + 1;
            plugin.key = key;
            plugin.name = registry.ReadString(kLocalMachine, path, "Name").value_or("");
            plugin.classId = registry.ReadString(kLocalMachine, path, "GUID").value_or("");
            if (!plugin.classId.empty())
                plugin.file = registry.ReadString(kClassesRoot, "CLSID\\" + plugin.classId + "\\InprocServer32", "")
                                  .value_or("");
            found.push_back(std::move(plugin));
        }
    }
    return found;
}

RegisteredPlugin FindRegisteredPlugin(const RegistryStore& registry, const std::string& name)
{
    for (RegisteredPlugin& plugin : FindRegisteredPlugins(registry)) {
        if (!SameName(plugin.key, name))
            continue;
        if (plugin.classId.empty())
            throw PluginError("the plug-in \"" + name + "\" has no \"GUID\" in the registry");
        if (plugin.file.empty())
            throw PluginError("the class " + plugin.classId + " of the plug-in \"" + name + "\" is not registered");
        return plugin;
    }
    throw PluginError("no plug-in \"" + name + "\" is registered");
}

std::unique_ptr<PluginLibrary> OpenRegisteredPlugin(const RegisteredPlugin& plugin)
{
    if (plugin.file.empty() || plugin.file.front() != '/')
        throw PluginError("the registry names the plug-in \"" + plugin.key + "\" by the relative path \"" +
                          plugin.file + "\"; only absolute paths are loaded");
    return PluginLibrary::Open(plugin.file);
}

}  // namespace plugins
