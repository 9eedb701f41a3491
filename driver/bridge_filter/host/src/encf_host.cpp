// An enclosure bridge's device stack: the bridge's own device object with
// its driver (the simulated bridge's), the bridge filter above it when the
// filter list names it, and the requests a host program sends to it.
#include "encf_host_internal.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace orvan::encf_host {

using namespace detail;

namespace {

const encf_guid kBusInterfaceGuid = ENCF_GUID_BUS_INTERFACE_STANDARD_INIT;

bool SameGuid(const encf_guid* a, const encf_guid& b)
{
    return a && a->data1 == b.data1 && a->data2 == b.data2 && a->data3 == b.data3 &&
           std::memcmp(a->data4, b.data4, sizeof b.data4) == 0;
}

// The filter's driver object, entered once per process.
encf_driver& FilterDriver()
{
    static encf_driver driver{};
    static std::once_flag entered;
    std::call_once(entered, [] { EncFilterDriverEntry(&driver, "\\Registry\\Machine\\System\\Services\\vtencdrv"); });
    return driver;
}

std::atomic<unsigned> g_bridgeNumber{0};

} // namespace

// The bridge's own device object and what its driver keeps.
struct BridgeStack::Pdo {
    simpci::EnclosureBridge& bridge;
    StackOptions options;
    encf_device* device = nullptr;
    mutable std::mutex mutex;
    LowerCounts counts;
    bool removed = false;
    std::string link; // the filter's interface link, once registered

    Pdo(simpci::EnclosureBridge& b, const StackOptions& o) : bridge(b), options(o) {}

    static Pdo& Of(encf_device* device) { return **static_cast<Pdo**>(device->extension); }
    static Pdo& OfContext(void* context) { return *static_cast<Pdo*>(context); }

    static uint32_t GetBusData(void* context, uint32_t type, void* buffer, uint32_t offset, uint32_t length)
    {
        return type == ENCF_PCI_WHICHSPACE_CONFIG ? OfContext(context).bridge.ReadConfig(offset, buffer, length) : 0;
    }
    static uint32_t SetBusData(void* context, uint32_t type, void* buffer, uint32_t offset, uint32_t length)
    {
        return type == ENCF_PCI_WHICHSPACE_CONFIG ? OfContext(context).bridge.WriteConfig(offset, buffer, length) : 0;
    }
    static void Reference(void* context)
    {
        std::lock_guard lock(OfContext(context).mutex);
        ++OfContext(context).counts.interfaceReferences;
    }
    static void Dereference(void* context)
    {
        std::lock_guard lock(OfContext(context).mutex);
        --OfContext(context).counts.interfaceReferences;
    }

    static encf_status Complete(encf_irp* irp, encf_status status, uintptr_t information = 0)
    {
        irp->io_status.status = status;
        irp->io_status.information = information;
        encf_os_complete_request(irp);
        return status;
    }

    static encf_status DispatchPnp(encf_device* device, encf_irp* irp)
    {
        Pdo& pdo = Of(device);
        encf_stack_location* stack = encf_irp_current_stack(irp);
        std::unique_lock lock(pdo.mutex);
        switch (stack->minor_function) {
        case ENCF_IRP_MN_QUERY_INTERFACE: {
            ++pdo.counts.queryInterfaces;
            auto& query = stack->parameters.query_interface;
            if (pdo.options.noBusInterface || !SameGuid(query.interface_type, kBusInterfaceGuid) ||
                query.version < ENCF_BUS_INTERFACE_VERSION || query.size < ENCF_BUS_INTERFACE_SIZE || !query.interface)
                break; // the status stays as the sender set it
            encf_bus_interface* bus = query.interface;
            std::memset(bus, 0, sizeof *bus);
            bus->size = ENCF_BUS_INTERFACE_SIZE;
            bus->version = ENCF_BUS_INTERFACE_VERSION;
            bus->context = &pdo;
            bus->interface_reference = &Pdo::Reference;
            bus->interface_dereference = &Pdo::Dereference;
            if (!pdo.bridge.GetFaults().noBusDataRoutines) {
                bus->get_bus_data = &Pdo::GetBusData;
                bus->set_bus_data = &Pdo::SetBusData;
            }
            ++pdo.counts.interfaceReferences; // handed out referenced
            lock.unlock();
            return Complete(irp, ENCF_STATUS_SUCCESS);
        }
        case ENCF_IRP_MN_START_DEVICE:
            ++pdo.counts.starts;
            lock.unlock();
            return Complete(irp, ENCF_STATUS_SUCCESS);
        case ENCF_IRP_MN_REMOVE_DEVICE:
            ++pdo.counts.removes;
            lock.unlock();
            return Complete(irp, ENCF_STATUS_SUCCESS);
        case ENCF_IRP_MN_DEVICE_USAGE_NOTIFICATION:
            lock.unlock();
            return Complete(irp, ENCF_STATUS_SUCCESS);
        default:
            break;
        }
        lock.unlock();
        const encf_status status = irp->io_status.status;
        encf_os_complete_request(irp);
        return status;
    }

    static encf_status DispatchCreate(encf_device* device, encf_irp* irp)
    {
        {
            std::lock_guard lock(Of(device).mutex);
            ++Of(device).counts.creates;
        }
        return Complete(irp, ENCF_STATUS_SUCCESS);
    }
    static encf_status DispatchClose(encf_device* device, encf_irp* irp)
    {
        {
            std::lock_guard lock(Of(device).mutex);
            ++Of(device).counts.closes;
        }
        return Complete(irp, ENCF_STATUS_SUCCESS);
    }
    static encf_status DispatchDeviceControl(encf_device* device, encf_irp* irp)
    {
        {
            std::lock_guard lock(Of(device).mutex);
            ++Of(device).counts.deviceControls;
        }
        return Complete(irp, ENCF_STATUS_INVALID_DEVICE_REQUEST);
    }
    static encf_status DispatchPower(encf_device*, encf_irp* irp) { return Complete(irp, ENCF_STATUS_SUCCESS); }
    static encf_status DispatchOther(encf_device*, encf_irp* irp)
    {
        return Complete(irp, ENCF_STATUS_INVALID_DEVICE_REQUEST);
    }

    // The bridge's driver object.
    static encf_driver& Driver()
    {
        static encf_driver driver = [] {
            encf_driver d{};
            for (auto& entry : d.major_function)
                entry = &Pdo::DispatchOther;
            d.major_function[ENCF_IRP_MJ_CREATE] = &Pdo::DispatchCreate;
            d.major_function[ENCF_IRP_MJ_CLOSE] = &Pdo::DispatchClose;
            d.major_function[ENCF_IRP_MJ_DEVICE_CONTROL] = &Pdo::DispatchDeviceControl;
            d.major_function[ENCF_IRP_MJ_POWER] = &Pdo::DispatchPower;
            d.major_function[ENCF_IRP_MJ_PNP] = &Pdo::DispatchPnp;
            return d;
        }();
        return driver;
    }
};

bool FilterListNamesFilter(const std::vector<std::string>& upperFilters)
{
    const std::string name = ENCF_FILTER_NAME;
    for (const std::string& entry : upperFilters) {
        if (entry.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(entry[i])) == name[i];
        if (same)
            return true;
    }
    return false;
}

std::vector<std::string> ParseMultiSz(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> entries;
    std::string current;
    for (const uint8_t byte : bytes) {
        if (byte) {
            current.push_back(static_cast<char>(byte));
            continue;
        }
        if (current.empty())
            break; // the list's final NUL
        entries.push_back(current);
        current.clear();
    }
    if (!current.empty())
        entries.push_back(current); // a list without its terminator
    return entries;
}

BridgeStack::BridgeStack(simpci::EnclosureBridge& bridge, const std::vector<std::string>& upperFilters,
                         const StackOptions& options)
    : pdo_(std::make_unique<Pdo>(bridge, options))
{
    HostDevice* host = NewDevice(&Pdo::Driver(), sizeof(Pdo*), options.lowerFlags);
    *static_cast<Pdo**>(host->device.extension) = pdo_.get();
    host->device.characteristics = options.lowerCharacteristics;
    host->name = "PCI#VEN_12D8&DEV_" + std::string(bridge.DeviceId() == ENCF_BRIDGE_E112 ? "E112" : "E110") + "#" +
                 std::to_string(g_bridgeNumber.fetch_add(1));
    pdo_->device = &host->device;
    if (!FilterListNamesFilter(upperFilters))
        return;
    encf_driver& driver = FilterDriver();
    ThreadFaults() = {options.failFilterCreate, options.failFilterAttach};
    addStatus_ = driver.add_device(&driver, pdo_->device);
    ThreadFaults() = {};
    if (ENCF_SUCCESS(addStatus_) && FilterExtension())
        pdo_->link = FilterExtension()->link_name.buffer ? FilterExtension()->link_name.buffer : "";
}

BridgeStack::~BridgeStack()
{
    if (!Removed())
        Remove();
    Dereference(pdo_->device);
}

encf_device* BridgeStack::PhysicalDevice() const { return pdo_->device; }

encf_device* BridgeStack::FilterDevice() const
{
    std::lock_guard lock(TreeMutex());
    return pdo_->device->attached_device;
}

ENC_FILTER_EXTENSION* BridgeStack::FilterExtension() const
{
    encf_device* filter = FilterDevice();
    return filter ? static_cast<ENC_FILTER_EXTENSION*>(filter->extension) : nullptr;
}

bool BridgeStack::HasFilter() const { return FilterDevice() != nullptr; }

bool BridgeStack::Removed() const
{
    std::lock_guard lock(pdo_->mutex);
    return pdo_->removed;
}

LowerCounts BridgeStack::Lower() const
{
    std::lock_guard lock(pdo_->mutex);
    return pdo_->counts;
}

std::string BridgeStack::InterfaceLink() const { return pdo_->link; }

bool BridgeStack::InterfaceEnabled() const { return !pdo_->link.empty() && detail::InterfaceEnabled(pdo_->link); }

IoResult BridgeStack::Send(uint8_t major, uint8_t minor, uint32_t code, uint8_t* buffer, uint32_t length,
                           bool needInterface)
{
    encf_device* top;
    {
        std::lock_guard lock(TreeMutex());
        if (Removed() || (needInterface && !InterfaceEnabled()))
            return {kStatusNoSuchDevice, 0};
        top = pdo_->device;
        while (top->attached_device)
            top = top->attached_device;
        Reference(top);
    }
    encf_os_event done;
    encf_os_event_init(&done, ENCF_NOTIFICATION_EVENT, 0);
    HostIrp* host = NewIrp(top->stack_size);
    host->event = &done;
    host->irp.io_status.status = major == ENCF_IRP_MJ_PNP ? ENCF_STATUS_NOT_SUPPORTED : ENCF_STATUS_SUCCESS;
    encf_stack_location* stack = encf_irp_next_stack(&host->irp);
    stack->major_function = major;
    stack->minor_function = minor;
    if (major == ENCF_IRP_MJ_DEVICE_CONTROL) {
        stack->parameters.device_io_control.io_control_code = code;
        stack->parameters.device_io_control.output_buffer_length = length;
        if (buffer && length) {
            host->mdl.address = buffer;
            host->mdl.length = length;
            host->irp.mdl_address = &host->mdl;
        }
    }
    const encf_status returned = encf_os_call_driver(top, &host->irp);
    encf_os_event_wait(&done);
    IoResult result{host->irp.io_status.status, static_cast<uint32_t>(host->irp.io_status.information)};
    (void)returned;
    FreeIrp(host);
    Dereference(top);
    return result;
}

int32_t BridgeStack::Start() { return Send(ENCF_IRP_MJ_PNP, ENCF_IRP_MN_START_DEVICE, 0, nullptr, 0, false).status; }

int32_t BridgeStack::Remove()
{
    const int32_t status = Send(ENCF_IRP_MJ_PNP, ENCF_IRP_MN_REMOVE_DEVICE, 0, nullptr, 0, false).status;
    std::lock_guard lock(pdo_->mutex);
    pdo_->removed = true;
    return status;
}

IoResult BridgeStack::Pnp(uint8_t minor) { return Send(ENCF_IRP_MJ_PNP, minor, 0, nullptr, 0, false); }

IoResult BridgeStack::Power() { return Send(ENCF_IRP_MJ_POWER, 0, 0, nullptr, 0, false); }

IoResult BridgeStack::Create() { return Send(ENCF_IRP_MJ_CREATE, 0, 0, nullptr, 0, true); }

IoResult BridgeStack::Close() { return Send(ENCF_IRP_MJ_CLOSE, 0, 0, nullptr, 0, true); }

IoResult BridgeStack::DeviceControl(uint32_t code, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                    uint32_t outLength)
{
    if (out && in != out) {
        const uint32_t copied = in ? std::min(inLength, outLength) : 0;
        if (copied)
            std::memcpy(out, in, copied);
        std::memset(out + copied, 0, outLength - copied);
    }
    return Send(ENCF_IRP_MJ_DEVICE_CONTROL, 0, code, out, outLength, true);
}

IoResult BridgeStack::DeviceControl(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    return DeviceControl(code, in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(out.size()));
}

} // namespace orvan::encf_host
