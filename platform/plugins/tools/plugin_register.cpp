// plugin_register [--unregister] FILE.so
// Registers a plug-in library in the plug-in registry (or removes it):
// loads the file and has it write its keys through its update_registry.
// The registry is $ORVAN_PLUGIN_REGISTRY, else "plugin_registry.xml" in the
// common documents folder. Exit 0, or 1 with the error text.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/plugin_loader.h"
#include "platform/plugin_registry.h"

int main(int argc, char** argv)
{
    bool registering = true;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--unregister") == 0)
            registering = false;
        else if (file.empty() && argv[i][0] != '-')
            file = argv[i];
        else
            file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: plugin_register [--unregister] FILE.so\n");
        return 1;
    }
    try {
        // The file named on the command line, made absolute: the library is
        // recorded, and later loaded, by that path only.
        std::error_code error;
        const std::filesystem::path path = std::filesystem::canonical(file, error);
        if (error)
            throw plugins::PluginError("cannot find the plug-in " + file + ": " + error.message());
        auto library = plugins::PluginLibrary::Open(path.string());
        const std::string registry = plugins::DefaultRegistryPath();
        plugins::RegistryTransaction transaction(registry);
        const com::HRESULT hr = library->Entry().updateRegistry(registering, transaction);
        if (com::Failed(hr)) {
            std::string text = std::string(registering ? "registering " : "unregistering ") + path.string() +
                               " failed: " + com::HResultText(hr);
            if (!transaction.LastError().empty())
                text += ": " + transaction.LastError();
            throw plugins::PluginError(text);
        }
        transaction.Commit();
        std::printf("%s %s %s (%s) in %s\n", registering ? "registered" : "unregistered", library->Entry().classId,
                    library->Entry().className, path.c_str(), registry.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plugin_register: %s\n", e.what());
        return 1;
    }
}
