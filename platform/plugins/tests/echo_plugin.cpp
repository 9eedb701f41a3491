// A plug-in for the tests of the loader, the registry and the host
// program: one class with the test interface IEcho and the host's IPlugin2
// (its setup window is a labelled frame in the host's container) and
// IPlugin4, whose event 108 writes or reads one setting of each type in
// the host's setup document and reports each value to the host's log.

#include <cmath>
#include <limits>
#include <stdexcept>

#include "FloatFormat.h"
#include "XMLSetupUnit.h"
#include "echo.h"
#include "platform/host/plugin_interfaces.h"
#include "platform/plugin_abi.h"

#ifdef ECHO_SETUP_WINDOW
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/vcl.h"
#endif

using namespace com;

namespace {

// One value of each type the setup document stores.
struct EchoSettings {
    std::string text;
    bool flag = false;
    // mode is a byte like the other, but UpdateSettings passes it with a list of names.
    uint8_t byte = 0, mode = 0;
    char letter = ' ';
    uint16_t word = 0;
    int16_t small = 0;
    int32_t integer = 0;
    uint32_t cardinal = 0;
    int64_t big = 0;
    TColor colour = 0;
    float single = 0;
    double real = 0;
    com::GUID guid;
    TDateTime when = 0;
    // Three elements, matching the count that UpdateSettings passes for both arrays.
    std::vector<int32_t> ints = std::vector<int32_t>(3);
    std::vector<double> reals = std::vector<double>(3);
    std::vector<std::string> list;
    TFont font;
    MemoryStream stream;

    // The values that event 108 writes. Many sit at the end of their type's range or need escaping
    // in XML, so a conversion that narrows, loses a sign or drops a character shows up in the log
    // lines.
    static EchoSettings Sample()
    {
        EchoSettings s;
        // The literal is split because 'e' is a hex digit and would otherwise be read as part of
        // the escape before it.
        s.text = "Gr\xC3\xBC\xC3\x9F" "e <echo> & \"more\"";
        s.flag = true;
        s.byte = 200;
        s.mode = 1;
        s.letter = 'E';
        s.word = 65535;
        s.small = -32768;
        s.integer = std::numeric_limits<int32_t>::min();
        s.cardinal = 4294967295u;
        s.big = std::numeric_limits<int64_t>::max();
        s.colour = 0x563412;
        s.single = 0.1f;
        s.real = 1234.5678;
        s.guid = com::Guid(kEchoClassId);
        // Whole days plus the time of day as a fraction: 13:05:09 is 47109 seconds of 86400.
        s.when = 45657.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0;
        s.ints = {1, -2, 3};
        // Infinity has no ordinary decimal form; Real spells it "INF" in the log.
        s.reals = {0.5, -1.5e-7, std::numeric_limits<double>::infinity()};
        // The empty string in the middle shows whether an empty item keeps its place; Describe
        // then gives "[first][][third]".
        s.list = {"first", "", "third"};
        s.font = TFont{"Liberation Serif", 0x0000FF, 12, true, false, true, false};
        const char bytes[] = "echo\x00\xFF";
        // The size comes from the array, since a string length would stop at the zero byte after
        // four characters. The array has 7 bytes with its terminator, so 6 are written.
        s.stream.Write(bytes, sizeof bytes - 1);
        return s;
    }
};

// One list of names serves both directions, so what is written under a name is read back under the
// same one. setup.Write must be set before the call, as it picks the branch for the string list. A
// new setting needs a line here, in Sample and in Describe.
void UpdateSettings(TXMLSetup& setup, const NodePtr& node, EchoSettings& s)
{
    // The position is the value: 0 is "Off", 1 is "On".
    static const std::vector<std::string> modes{"Off", "On"};
    setup.UpdateString(node, "Text", s.text, "");
    setup.UpdateBoolean(node, "Flag", s.flag, false);
    setup.UpdateByte(node, "Byte", s.byte, 0);
    setup.UpdateByte(node, "Mode", s.mode, 0, modes);
    setup.UpdateChar(node, "Letter", s.letter, ' ');
    setup.UpdateWord(node, "Word", s.word, 0);
    setup.UpdateSmallInt(node, "SmallInt", s.small, 0);
    setup.UpdateInteger(node, "Integer", s.integer, 0);
    setup.UpdateCardinal(node, "Cardinal", s.cardinal, 0);
    setup.UpdateInt64(node, "Int64", s.big, 0);
    setup.UpdateColor(node, "Color", s.colour, 0);
    setup.UpdateSingle(node, "Single", s.single, 0);
    setup.UpdateDouble(node, "Double", s.real, 0);
    setup.UpdateGUID(node, "GUID", s.guid, com::GUID());
    setup.UpdateDateTime(node, "When", s.when);
    setup.UpdateIntegerArray(node, "Integers", s.ints, 3);
    setup.UpdateDoubleArray(node, "Doubles", s.reals, 3);
    if (setup.Write)
        setup.WriteStringList(node, "List", s.list);
    else
        setup.ReadStringList(node, "List", s.list);
    setup.UpdateFont(node, "Font", s.font);
    setup.UpdateStream(node, "Stream", s.stream);
}

// Infinities and NaN are spelled out here, so only finite numbers reach the formatter.
std::string Real(double v)
{
    return std::isinf(v) ? (v > 0 ? "INF" : "-INF") : std::isnan(v) ? "NAN" : keld::FormatGeneral(v, 17, 1);
}

// The values as text, one line each, the same on every locale.
std::vector<std::string> Describe(const EchoSettings& s)
{
    // Lists are flattened first so that each setting stays on one line. Each number is followed by
    // a space, the last one too: {1, -2, 3} gives "Integers=1 -2 3 ".
    std::string ints, reals, list, bytes;
    for (int32_t v : s.ints)
        ints += std::to_string(v) + " ";
    for (double v : s.reals)
        reals += Real(v) + " ";
    for (const std::string& v : s.list)
        list += "[" + v + "]";
    for (uint8_t b : s.stream.Bytes())
        bytes += std::to_string(b) + " ";
    return {
        "Text=" + s.text,
        "Flag=" + std::to_string(s.flag),
        "Byte=" + std::to_string(s.byte),
        "Mode=" + std::to_string(s.mode),
        "Letter=" + std::string(1, s.letter),
        "Word=" + std::to_string(s.word),
        "SmallInt=" + std::to_string(s.small),
        "Integer=" + std::to_string(s.integer),
        "Cardinal=" + std::to_string(s.cardinal),
        "Int64=" + std::to_string(s.big),
        "Color=" + std::to_string(s.colour),
        "Single=" + Real(s.single),
        "Double=" + Real(s.real),
        "GUID=" + com::GuidText(s.guid),
        "When=" + Real(s.when),
        "Integers=" + ints,
        "Doubles=" + reals,
        "List=" + list,
        "Font=" + s.font.Name + " " + std::to_string(s.font.Color) + " " + std::to_string(s.font.Size) + " " +
            std::to_string(s.font.Bold) + std::to_string(s.font.Italic) + std::to_string(s.font.Underline),
        "Stream=" + bytes,
    };
}

// The one class of this library, made by Create. The host reaches the setup window and the
// settings through its plug-in interfaces, while IEcho lets a test provoke failures and count
// objects. Method bodies that can throw run inside SafeCall, because the methods answer with an
// HRESULT.
class EchoPlugin final : public ComObject<IEcho, host::IPlugin2, host::IPlugin4> {
public:
    ~EchoPlugin() override { DropForm(); }

    HRESULT Echo(const Variant& value, Variant* answer) override
    {
        // The two trigger texts are tested before the answer pointer, so they raise their errors
        // even when answer is null.
        return SafeCall([&] {
            if (value.Type() == VarType::String && value.AsString() == "throw")
                throw std::runtime_error("asked to throw");
            if (value.Type() == VarType::String && value.AsString() == "notimpl")
                throw EComError(E_NOTIMPL);
            if (!answer)
                throw EComError(E_POINTER);
            *answer = value;
        });
    }
    HRESULT Get_LiveObjects(int32_t* count) override
    {
        // This is the counter CanUnloadNow tests, so a count above zero also means that the
        // library refuses to be unloaded.
        return SafeCall([&] { *count = static_cast<int32_t>(LiveObjects().load()); });
    }

    // IPlugin2
    HRESULT Init(host::IApp* app) override
    {
        app_ = app;
        return S_OK;
    }
    // This and the other one-line methods that return S_OK do nothing; they are here because the
    // host's interface requires them.
    HRESULT Reserved8() override { return S_OK; }
    HRESULT Reserved9() override { return S_OK; }
    HRESULT ResetSyncTime() override { return S_OK; }
    HRESULT Reserved11() override { return S_OK; }
    HRESULT ProcessAcqMessages() override { return S_OK; }
    HRESULT Reserved13(const Variant&, const Variant&) override { return S_OK; }
    HRESULT Reserved14() override { return S_OK; }
    HRESULT GetPluginGUID(std::string* classId) override
    {
        // The same id that UpdateRegistry stores as "GUID" and kEntry carries as its class id.
        return SafeCall([&] { *classId = kEchoClassId; });
    }
    HRESULT Reserved16(const Variant&) override { return S_OK; }
    HRESULT Reserved17(const Variant&) override { return S_OK; }
    HRESULT NewSetup() override { return S_OK; }
    HRESULT ClearChannels() override { return S_OK; }
    HRESULT ShowSetup(intptr_t parentWindow, WordBool* ok) override
    {
        return SafeCall([&] {
#ifdef ECHO_SETUP_WINDOW
            // Qt widgets need an application object in the process, so this comes before any
            // widget is made.
            if (!platform::HostApplicationPresent())
                throw EComError(E_FAIL, "no host application");
            // Showing the setup twice must not leave two frames in the container.
            DropForm();
            QWidget* parent = platform::WidgetOfHandle(parentWindow);
            auto* frame = new QFrame(parent);
            frame->setObjectName("EchoSetup");
            frame->setFrameShape(QFrame::Box);
            // A child widget does not fill its own background by default; without this the
            // palette's window colour set below would not be painted.
            frame->setAutoFillBackground(true);
            QPalette palette = frame->palette();
            palette.setColor(QPalette::Window, QColor(0xE8, 0xF0, 0xFF));
            frame->setPalette(palette);
            auto* layout = new QVBoxLayout(frame);
            auto* label = new QLabel("Echo plug-in setup", frame);
            label->setObjectName("EchoLabel");
            layout->addWidget(label);
            // Without a parent the frame is a window of its own and keeps its natural size.
            if (parent)
                frame->resize(parent->size());
            frame->show();
            form_ = frame;
            // ok is optional and is set only once the frame is shown; a failure before this leaves
            // it untouched.
            if (ok)
                *ok = WordTrue;
#else
            (void)parentWindow;
            (void)ok;
            // Built without Qt, the plug-in reports an error, so the host does not take a missing
            // window for a shown one.
            throw EComError(E_NOTIMPL, "built without its setup window");
#endif
        });
    }
    HRESULT HideSetup() override
    {
        return SafeCall([&] { DropForm(); });
    }
    HRESULT Reserved22() override { return S_OK; }
    HRESULT Get_Used(WordBool* used) override
    {
        return SafeCall([&] { *used = ToWordBool(used_); });
    }
    HRESULT Set_Used(WordBool used) override
    {
        // The flag is only stored for Get_Used; it does not change what the plug-in does.
        used_ = FromWordBool(used);
        return S_OK;
    }
    HRESULT Reserved25(const Variant&, const Variant&) override { return S_OK; }

    // IPlugin4: event 108 [document, node, write] moves the settings.
    HRESULT OnEvent(int32_t eventId, const Variant& param, Variant* result) override
    {
        return SafeCall([&] {
            // Other events succeed without effect and leave result as it was.
            if (eventId != 108)
                return;
            // The parameter is an array: element 0 is the document, 1 the node and 2 the
            // direction, true for writing.
            auto document = com::QueryAs<dom::IDOMDocument>(param.Element(0).AsInterface().Get());
            auto node = com::QueryAs<dom::IDOMNode>(param.Element(1).AsInterface().Get());
            const bool write = param.Element(2).AsBoolean();
            if (!document)
                throw EComError(E_FAIL, "no setup document");
            TXMLSetup setup;
            setup.CreateXmlDocument(document.Get());
            setup.Write = write;
            // Reading starts from the defaults, not from the sample, so a sample value in the log
            // must have come out of the document.
            EchoSettings settings = write ? EchoSettings::Sample() : EchoSettings();
            UpdateSettings(setup, node, settings);
            // Before Init has supplied the host, the settings are still moved but not logged. A
            // failing log call ends the event with an error before result is set.
            if (app_)
                for (const std::string& line : Describe(settings))
                    Check(app_->AddLogMessage(line), "IApp.AddLogMessage");
            if (result)
                *result = Variant(true);
        });
    }

private:
    void DropForm()
    {
#ifdef ECHO_SETUP_WINDOW
        // Deleting the frame also deletes its layout and label and takes it out of its parent;
        // deleting null does nothing, so repeated calls are harmless. Built without the window the
        // body is empty, and the callers need no condition of their own.
        delete form_;
        form_ = nullptr;
#endif
    }

    ComPtr<host::IApp> app_;
    bool used_ = false;
#ifdef ECHO_SETUP_WINDOW
    QFrame* form_ = nullptr;
#endif
};

// Exceptions stop here, and PluginLibrary::CreateObject turns the null into a PluginError. Detach
// hands over the object's reference, which the loader adopts. The cast through IEcho picks one
// base, as the class has several interfaces.
IUnknown* Create()
{
    try {
        return static_cast<IEcho*>(MakeObject<EchoPlugin>().Detach());
    } catch (...) {
        return nullptr;
    }
}

HRESULT UpdateRegistry(bool registering, plugins::RegistryAccess& registry)
{
    return SafeCall([&] {
        // Removes both parts that registration makes: the class key with its InprocServer32 key,
        // and the plug-in's own key.
        if (!registering) {
            plugins::UnregisterServerClass(registry, kEchoClassId);
            registry.DeleteKey(plugins::kLocalMachine, kEchoKey);
            return;
        }
        // The address of Create lies inside this library, which is how LibraryPathOf finds the
        // right file. The path is worked out before the first write, so a failure there leaves the
        // registry unedited.
        plugins::RegisterServerClass(registry, kEchoClassId, "EchoPlugin", plugins::LibraryPathOf(reinterpret_cast<const void*>(&Create)),
                                     "Apartment");
        registry.CreateKey(plugins::kLocalMachine, kEchoKey);
        // The link between the two parts: FindRegisteredPlugins reads this id and looks up the
        // library file under CLSID with it.
        registry.WriteString(plugins::kLocalMachine, kEchoKey, "GUID", kEchoClassId);
        registry.WriteString(plugins::kLocalMachine, kEchoKey, "Name", "Echo");
        registry.WriteString(plugins::kLocalMachine, kEchoKey, "Description", "Echo test plug-in");
        registry.WriteInteger(plugins::kLocalMachine, kEchoKey, "TLB", 7);
    });
}

// The loader compares the version first and refuses a table with a null in any other field. The
// table lies in the library, so pointers to it end when the library is unloaded.
const plugins::OrvanPluginEntry kEntry = {
    plugins::kPluginAbiVersion, kEchoClassId, "EchoPlugin", "Apartment", &Create, &UpdateRegistry,
    &plugins::CanUnloadNow,
};

}  // namespace

// extern "C" keeps the name unmangled, since the loader looks the function up by name with dlsym.
extern "C" ORVAN_PLUGIN_EXPORT const plugins::OrvanPluginEntry* orvan_plugin_entry() { return &kEntry; }
