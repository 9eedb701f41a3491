// vantsoft_host: the small host of the plug-ins. Loads one plug-in (by its
// registry key or its file), hands it the in-process host, shows its setup
// window in the host window and can take a screenshot of it.
//
//   vantsoft_host [--registry FILE] [--list] [--plugin NAME|FILE]
//                 [--show-setup] [--screenshot PNG] [--quit-after MS]
//                 [--save-setup FILE] [--load-setup FILE]
//                 [--netapi PATH] [--info]
//
// --info prints what an acquisition device answers (IDaqDevice and its
// device-info message 94), one "name: value" line each, and ends.
// --netapi names the network device API file the acquisition plug-in loads
// (ORVAN_NETAPI_PATH). A plug-in is named by its registry key or its class
// name.
//
// --save-setup has the plug-in write its settings into a new host setup
// document (<Setup><Plugin Name="..."/></Setup>) and saves it; --load-setup
// hands it the plug-in node of a saved one to read. The texts the plug-in
// sends to the host's debug output and log are printed, one per line.
//
// Output is line-based text. Exit 0; 1 on a failed call (its HRESULT is
// printed) or a bad command line; 2 when the plug-in cannot be loaded.

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "HostWindow.h"
#include "platform/host/harness.h"
#include "platform/host/plugin_interfaces.h"
#include "platform/plugin_loader.h"
#include "platform/vcl.h"

namespace {

struct Options {
    std::string registry;
    std::string plugin;
    bool list = false;
    bool showSetup = false;
    std::string screenshot;
    std::optional<int> quitAfter;
    std::string saveSetup;
    std::string loadSetup;
    std::string netapi;
    bool info = false;
};

const char* kUsage =
    "usage: vantsoft_host [--registry FILE] [--list] [--plugin NAME|FILE] [--show-setup]\n"
    "                     [--screenshot PNG] [--quit-after MS] [--save-setup FILE] [--load-setup FILE]\n"
    "                     [--netapi PATH] [--info]\n";

bool Parse(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--registry") {
            if (!value(options.registry))
                return false;
        } else if (arg == "--plugin") {
            if (!value(options.plugin))
                return false;
        } else if (arg == "--screenshot") {
            if (!value(options.screenshot))
                return false;
        } else if (arg == "--save-setup") {
            if (!value(options.saveSetup))
                return false;
        } else if (arg == "--netapi") {
            if (!value(options.netapi))
                return false;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--load-setup") {
            if (!value(options.loadSetup))
                return false;
        } else if (arg == "--quit-after") {
            if (!value(text))
                return false;
            char* end = nullptr;
            const long ms = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || ms < 0 || ms > 3600000) {
                error = "--quit-after needs milliseconds, not \"" + text + "\"";
                return false;
            }
            options.quitAfter = static_cast<int>(ms);
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--show-setup") {
            options.showSetup = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (!options.list && options.plugin.empty()) {
        error = "nothing to do: give --list or --plugin";
        return false;
    }
    if ((options.showSetup || !options.screenshot.empty() || !options.saveSetup.empty() ||
         !options.loadSetup.empty()) &&
        options.plugin.empty()) {
        error = "--show-setup, --screenshot, --save-setup and --load-setup need --plugin";
        return false;
    }
    if ((options.info || !options.netapi.empty()) && options.plugin.empty()) {
        error = "--info and --netapi need --plugin";
        return false;
    }
    return true;
}

// A failed call: its text and HRESULT, exit 1.
class CallFailed : public std::runtime_error {
public:
    CallFailed(const std::string& call, com::HRESULT hr) : std::runtime_error(call + " failed: " + com::HResultText(hr))
    {
    }
};

void Call(com::HRESULT hr, const char* call)
{
    if (com::Failed(hr))
        throw CallFailed(call, hr);
}

// The texts the plug-in sent to the host since the last call, one per line.
void PrintTexts(host::harness::HostApp& app, size_t& printed)
{
    const std::vector<host::harness::HostText> texts = app.Texts();
    for (; printed < texts.size(); ++printed)
        std::printf("%s: %s\n", texts[printed].kind == host::harness::TextKind::Log ? "log" : "debug",
                    texts[printed].text.c_str());
    std::fflush(stdout);
}

// Hands the plug-in its node of a host setup document, to write (true) or
// read: event 108 of IPlugin4, or message 1 of IDaqDeviceMsg.
void ExchangeSetup(const com::ComPtr<com::IUnknown>& object, dom::IDOMDocument* document, dom::IDOMNode* node,
                   bool write)
{
    // [0] the document, [1] the plug-in's node, [2] Write; for a device
    // also [3] the update type (0: a setup file).
    std::vector<com::Variant> items{com::Variant(com::ComPtr<com::IUnknown>(document)),
                                    com::Variant(com::ComPtr<com::IUnknown>(node)), com::Variant(write)};
    com::Variant result;
    if (auto plugin = com::QueryAs<host::IPlugin4>(object.Get())) {
        Call(plugin->OnEvent(108, com::Variant(std::move(items)), &result), "IPlugin4.OnEvent(108)");
        if (!result.AsBoolean())
            throw std::runtime_error("IPlugin4.OnEvent(108) answered False");
    } else if (auto device = com::QueryAs<host::IDaqDeviceMsg>(object.Get())) {
        items.emplace_back(int32_t(0));
        int32_t answer = 0;
        Call(device->HandleMessage(1, com::Variant(std::move(items)), &result, &answer),
             "IDaqDeviceMsg.HandleMessage(1)");
    } else {
        throw std::runtime_error("the plug-in takes no setup document (it offers neither IPlugin4 nor IDaqDeviceMsg)");
    }
}

// The registered plug-in of that key, else the one whose class has that name.
plugins::RegisteredPlugin FindByKeyOrClassName(const plugins::RegistryStore& registry, const std::string& name)
{
    for (const plugins::RegisteredPlugin& p : plugins::FindRegisteredPlugins(registry))
        if (p.key == name)
            return plugins::FindRegisteredPlugin(registry, name);
    for (const plugins::RegisteredPlugin& p : plugins::FindRegisteredPlugins(registry))
        if (!p.classId.empty() &&
            registry.ReadString(plugins::kClassesRoot, "CLSID\\" + p.classId, "").value_or("") == name)
            return plugins::FindRegisteredPlugin(registry, p.key);
    return plugins::FindRegisteredPlugin(registry, name);
}

// What an acquisition device answers, one line each.
void PrintDeviceInfo(host::IDaqDevice& device, const com::ComPtr<com::IUnknown>& object)
{
    com::WordBool available = com::WordFalse;
    Call(device.GetAvailable(&available), "IDaqDevice.GetAvailable");
    int32_t channels = 0, buffer = 0, range = 0, argument = 0;
    Call(device.GetChannelCount(&channels), "IDaqDevice.GetChannelCount");
    std::string name;
    Call(device.GetDeviceName(&name), "IDaqDevice.GetDeviceName");
    Call(device.GetMaxBufferSamples(&buffer), "IDaqDevice.GetMaxBufferSamples");
    Call(device.GetRawRange(0, &range), "IDaqDevice.GetRawRange");
    const com::HRESULT version = device.GetInterfaceVersion(&argument);
    std::printf("GetAvailable: %s\n", com::FromWordBool(available) ? "True" : "False");
    std::printf("GetChannelCount: %d\n", channels);
    std::printf("GetDeviceName: %s\n", name.c_str());
    std::printf("GetMaxBufferSamples: %d\n", buffer);
    std::printf("GetRawRange(0): %d\n", range);
    std::printf("GetInterfaceVersion: %d\n", static_cast<int>(version));
    if (auto messages = com::QueryAs<host::IDaqDeviceMsg>(object.Get())) {
        com::Variant reply;
        int32_t result = 0;
        Call(messages->HandleMessage(94, com::Variant(), &reply, &result), "IDaqDeviceMsg.HandleMessage(94)");
        std::printf("DeviceInfo: %s\n", reply.AsString().c_str());
    }
    std::fflush(stdout);
}

// The plug-in loaded: its library and the interfaces the host drives it by.
struct LoadedPlugin {
    std::unique_ptr<plugins::PluginLibrary> library;
    std::string title;
    com::ComPtr<com::IUnknown> object;
    com::ComPtr<host::IPlugin2> plugin;
    com::ComPtr<host::IDaqDevice> device;
    std::string key;
};

LoadedPlugin Load(const Options& options, const plugins::RegistryStore& registry)
{
    LoadedPlugin loaded;
    if (options.plugin.find('/') != std::string::npos) {
        // A file named on the command line: loaded by its absolute path.
        std::error_code error;
        const auto file = std::filesystem::canonical(options.plugin, error);
        if (error)
            throw plugins::PluginError("cannot find the plug-in " + options.plugin + ": " + error.message());
        loaded.library = plugins::PluginLibrary::Open(file.string());
        loaded.title = file.filename().string();
        loaded.key = file.stem().string();
    } else {
        const plugins::RegisteredPlugin found = FindByKeyOrClassName(registry, options.plugin);
        loaded.library = plugins::OpenRegisteredPlugin(found);
        loaded.title = found.key + (found.name.empty() ? "" : " (" + found.name + ")");
        loaded.key = found.key;
    }
    loaded.object = loaded.library->CreateObject();
    loaded.plugin = com::QueryAs<host::IPlugin2>(loaded.object.Get());
    if (!loaded.plugin)
        loaded.device = com::QueryAs<host::IDaqDevice>(loaded.object.Get());
    if (!loaded.plugin && !loaded.device)
        throw plugins::PluginError("the object of " + loaded.library->File() +
                                   " offers neither IPlugin2 nor IDaqDevice");
    loaded.title += " " + std::string(loaded.library->Entry().classId);
    return loaded;
}

// Written beside the file and renamed over it: nothing half-written.
void SaveText(const std::string& file, const std::string& text)
{
    const std::string temporary = file + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + file);
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot write " + file);
    }
}

int Run(const Options& options)
{
    std::optional<plugins::RegistryStore> store;
    const std::string registryFile = options.registry.empty() ? plugins::DefaultRegistryPath() : options.registry;
    try {
        store = plugins::RegistryStore::Load(registryFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
        return options.plugin.empty() ? 1 : 2;
    }
    if (options.list) {
        for (const plugins::RegisteredPlugin& p : plugins::FindRegisteredPlugins(*store))
            std::printf("%s\t%s\t%s\t%s\n", p.key.c_str(), p.name.c_str(), p.classId.c_str(), p.file.c_str());
        std::fflush(stdout);
    }
    if (options.plugin.empty())
        return 0;

    // The host owns the Qt application; plug-ins never make one.
    int argc = 1;
    char name[] = "vantsoft_host";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    if (!options.netapi.empty()) {
        // Made absolute here, so that the plug-in never resolves it against
        // its own current folder.
        std::error_code error;
        const std::string file = std::filesystem::absolute(options.netapi, error).string();
        setenv("ORVAN_NETAPI_PATH", error ? options.netapi.c_str() : file.c_str(), 1);
    }
    LoadedPlugin loaded;
    try {
        loaded = Load(options, *store);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
        return 2;
    }
    std::printf("loaded %s from %s\n", loaded.title.c_str(), loaded.library->File().c_str());

    auto app = com::MakeObject<host::harness::HostApp>();
    HostWindow window(QString::fromStdString(loaded.title));
    int result = 0;
    try {
        if (loaded.plugin)
            Call(loaded.plugin->Init(app.Get()), "IPlugin2.Init");
        else
            Call(loaded.device->SetApp(app.Get()), "IDaqDevice.SetApp");
        window.show();
        if (options.showSetup) {
            const intptr_t container = platform::WindowHandle(window.Container());
            if (loaded.plugin) {
                com::WordBool ok = com::WordFalse;
                Call(loaded.plugin->ShowSetup(container, &ok), "IPlugin2.ShowSetup");
            } else {
                Call(loaded.device->ShowSetup(platform::WindowHandle(&window), container), "IDaqDevice.ShowSetup");
            }
            window.SetStatus("setup shown");
            std::printf("setup shown\n");
        }
        std::fflush(stdout);
        size_t printed = 0;
        PrintTexts(*app.Get(), printed);
        if (options.info) {
            if (!loaded.device)
                throw std::runtime_error("--info needs an acquisition device (IDaqDevice)");
            PrintDeviceInfo(*loaded.device.Get(), loaded.object);
            PrintTexts(*app.Get(), printed);
        }

        if (!options.loadSetup.empty()) {
            std::ifstream in(options.loadSetup, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (!in)
                throw std::runtime_error("cannot read the setup file " + options.loadSetup);
            com::ComPtr<dom::IDOMDocument> document = host::harness::NewHostDocument(text.str());
            com::ComPtr<dom::IDOMNode> node;
            if (com::ComPtr<dom::IDOMElement> root = document->DocumentElement())
                for (int i = 0; i < root->ChildCount() && !node; ++i)
                    if (root->Child(i)->NodeName() == "Plugin")
                        node = root->Child(i);
            if (!node)
                throw std::runtime_error("the setup file " + options.loadSetup + " holds no <Plugin> node");
            ExchangeSetup(loaded.object, document.Get(), node.Get(), false);
            std::printf("setup loaded: %s\n", options.loadSetup.c_str());
            PrintTexts(*app.Get(), printed);
        }
        if (!options.saveSetup.empty()) {
            com::ComPtr<dom::IDOMDocument> document = host::harness::NewHostDocument("<Setup><Plugin/></Setup>");
            com::ComPtr<dom::IDOMElement> node =
                com::QueryAs<dom::IDOMElement>(document->DocumentElement()->Child(0).Get());
            node->SetAttribute("Name", loaded.key);
            ExchangeSetup(loaded.object, document.Get(), node.Get(), true);
            SaveText(options.saveSetup, document->Xml());
            std::printf("setup saved: %s\n", options.saveSetup.c_str());
            PrintTexts(*app.Get(), printed);
        }

        // Once the event loop has run (after --quit-after, or at once): the
        // screenshot, then the end; without either the window stays open.
        const bool oneShot = !options.saveSetup.empty() || !options.loadSetup.empty() || options.info;
        if (options.quitAfter || !options.screenshot.empty() || oneShot) {
            QTimer::singleShot(options.quitAfter.value_or(0), &application, [&] {
                if (!options.screenshot.empty()) {
                    if (window.grab().save(QString::fromStdString(options.screenshot), "PNG")) {
                        std::printf("screenshot: %s\n", options.screenshot.c_str());
                    } else {
                        std::fprintf(stderr, "vantsoft_host: cannot write the screenshot %s\n",
                                     options.screenshot.c_str());
                        result = 1;
                    }
                    std::fflush(stdout);
                }
                application.quit();
            });
        }
        application.exec();

        if (options.showSetup)
            Call(loaded.plugin ? loaded.plugin->HideSetup() : loaded.device->HideSetup(), "HideSetup");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
        result = 1;
    }
    loaded.plugin = nullptr;
    loaded.device = nullptr;
    app = nullptr;
    loaded.library.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!Parse(argc, argv, options, error)) {
        std::fprintf(stderr, "vantsoft_host: %s\n%s", error.c_str(), kUsage);
        return 1;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
        return 1;
    }
}
