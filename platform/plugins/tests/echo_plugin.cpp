// A plug-in for the tests of the loader, the registry and the host
// program: one class with the test interface IEcho and the host's IPlugin2
// (its setup window is a labelled frame in the host's container).

#include <stdexcept>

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

class EchoPlugin final : public ComObject<IEcho, host::IPlugin2> {
public:
    ~EchoPlugin() override { DropForm(); }

    HRESULT Echo(const Variant& value, Variant* answer) override
    {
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
        return SafeCall([&] { *count = static_cast<int32_t>(LiveObjects().load()); });
    }

    // IPlugin2
    HRESULT Init(host::IApp* app) override
    {
        app_ = app;
        return S_OK;
    }
    HRESULT Reserved8() override { return S_OK; }
    HRESULT Reserved9() override { return S_OK; }
    HRESULT ResetSyncTime() override { return S_OK; }
    HRESULT Reserved11() override { return S_OK; }
    HRESULT ProcessAcqMessages() override { return S_OK; }
    HRESULT Reserved13(const Variant&, const Variant&) override { return S_OK; }
    HRESULT Reserved14() override { return S_OK; }
    HRESULT GetPluginGUID(std::string* classId) override
    {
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
            if (!platform::HostApplicationPresent())
                throw EComError(E_FAIL, "no host application");
            DropForm();
            QWidget* parent = platform::WidgetOfHandle(parentWindow);
            auto* frame = new QFrame(parent);
            frame->setObjectName("EchoSetup");
            frame->setFrameShape(QFrame::Box);
            frame->setAutoFillBackground(true);
            QPalette palette = frame->palette();
            palette.setColor(QPalette::Window, QColor(0xE8, 0xF0, 0xFF));
            frame->setPalette(palette);
            auto* layout = new QVBoxLayout(frame);
            auto* label = new QLabel("Echo plug-in setup", frame);
            label->setObjectName("EchoLabel");
            layout->addWidget(label);
            if (parent)
                frame->resize(parent->size());
            frame->show();
            form_ = frame;
            if (ok)
                *ok = WordTrue;
#else
            (void)parentWindow;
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
        used_ = FromWordBool(used);
        return S_OK;
    }
    HRESULT Reserved25(const Variant&, const Variant&) override { return S_OK; }

private:
    void DropForm()
    {
#ifdef ECHO_SETUP_WINDOW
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
        if (!registering) {
            plugins::UnregisterServerClass(registry, kEchoClassId);
            registry.DeleteKey(plugins::kLocalMachine, kEchoKey);
            return;
        }
        plugins::RegisterServerClass(registry, kEchoClassId, "EchoPlugin", plugins::LibraryPathOf(reinterpret_cast<const void*>(&Create)),
                                     "Apartment");
        registry.CreateKey(plugins::kLocalMachine, kEchoKey);
        registry.WriteString(plugins::kLocalMachine, kEchoKey, "GUID", kEchoClassId);
        registry.WriteString(plugins::kLocalMachine, kEchoKey, "Name", "Echo");
        registry.WriteString(plugins::kLocalMachine, kEchoKey, "Description", "Echo test plug-in");
        registry.WriteInteger(plugins::kLocalMachine, kEchoKey, "TLB", 7);
    });
}

const plugins::OrvanPluginEntry kEntry = {
    plugins::kPluginAbiVersion, kEchoClassId, "EchoPlugin", "Apartment", &Create, &UpdateRegistry,
    &plugins::CanUnloadNow,
};

}  // namespace

extern "C" ORVAN_PLUGIN_EXPORT const plugins::OrvanPluginEntry* orvan_plugin_entry() { return &kEntry; }
