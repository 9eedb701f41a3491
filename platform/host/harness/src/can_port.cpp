/*
 * Plays a CAN bus and the host's CAN ports in memory. ScriptedCanBus keeps a queue of frames
 * waiting to be received and a separate list of frames sent, so nothing written comes back as
 * input. HostCANPort turns pairs of 32-bit words into frames and back and works on the bus it was
 * given, and HostCANPorts hands ports out by index. Bus state is guarded by the bus's mutex, while
 * the port's own mutex covers its read depth and received count.
 */
#include <algorithm>

#include "platform/host/harness.h"

#include "host_enter.h"

namespace host::harness {

using com::E_FAIL;
using com::E_POINTER;
using com::S_OK;


// ---- ScriptedCanBus ---------------------------------------------------------------

void ScriptedCanBus::Queue(double timestamp, uint32_t id, std::vector<uint8_t> bytes, bool valid)
{
    // A classic CAN frame carries at most 8 bytes, so a longer vector is cut: 10 bytes queue as
    // length 8 and the last two are dropped.
    CanFrame frame;
    frame.timestamp = timestamp;
    frame.id = id;
    frame.length = static_cast<uint8_t>(std::min<size_t>(bytes.size(), 8));
    std::copy_n(bytes.begin(), frame.length, frame.data.begin());
    frame.valid = valid;
    std::lock_guard lock(mutex_);
    received_.push_back(frame);
}

std::vector<CanFrame> ScriptedCanBus::Sent() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

bool ScriptedCanBus::Active() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

void ScriptedCanBus::SetErrorCount(int32_t errors)
{
    std::lock_guard lock(mutex_);
    errors_ = errors;
}

// These rates are in kbaud, while SetBaudRate and BaudRate work in bits per second.
void ScriptedCanBus::SetBaudRates(std::vector<int32_t> kbaud)
{
    std::lock_guard lock(mutex_);
    rates_ = std::move(kbaud);
}

void ScriptedCanBus::Transmit(const CanFrame& frame)
{
    std::lock_guard lock(mutex_);
    sent_.push_back(frame);
}

// Takes the oldest queued frame. On an empty queue it returns false and leaves the caller's frame
// as it was.
bool ScriptedCanBus::Receive(CanFrame& frame)
{
    std::lock_guard lock(mutex_);
    if (received_.empty())
        return false;
    frame = received_.front();
    received_.pop_front();
    return true;
}

int32_t ScriptedCanBus::Pending() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(received_.size());
}

std::vector<int32_t> ScriptedCanBus::BaudRatesKbaud() const
{
    std::lock_guard lock(mutex_);
    return rates_;
}

void ScriptedCanBus::SetBaudRate(int32_t bitsPerSecond)
{
    std::lock_guard lock(mutex_);
    baud_ = bitsPerSecond;
}

int32_t ScriptedCanBus::BaudRate() const
{
    std::lock_guard lock(mutex_);
    return baud_;
}

// Only records the flag; Queue, Transmit and Receive do not look at it.
void ScriptedCanBus::SetActive(bool active)
{
    std::lock_guard lock(mutex_);
    active_ = active;
}

int32_t ScriptedCanBus::ErrorCount() const
{
    std::lock_guard lock(mutex_);
    return errors_;
}

// ---- HostCANPort ------------------------------------------------------------------

bool HostCANPort::InRead() const
{
    std::lock_guard lock(mutex_);
    return readDepth_ > 0;
}

HRESULT HostCANPort::WriteMessage(int32_t flags, uint32_t arbId, uint32_t dataLo, uint32_t dataHi, int32_t length,
                                  int32_t* result)
{
    (void)flags;
    HOST_ENTER(calls_, 7);
    // 0x1FFFFFFF is the largest 29-bit extended identifier. The length must be checked before
    // std::fill below uses it as an offset into the data.
    if (length < 0 || length > 8 || arbId > 0x1FFFFFFFu)
        return E_FAIL;
    CanFrame frame;
    frame.id = arbId;
    frame.length = static_cast<uint8_t>(length);
    // The low byte of each word goes first: dataLo 0x04030201 becomes bytes 01 02 03 04 at indexes
    // 0 to 3, and dataHi fills 4 to 7.
    for (int i = 0; i < 4; ++i) {
        frame.data[static_cast<size_t>(i)] = static_cast<uint8_t>(dataLo >> (8 * i));
        frame.data[static_cast<size_t>(i + 4)] = static_cast<uint8_t>(dataHi >> (8 * i));
    }
    // Bytes beyond the length are not part of the frame.
    std::fill(frame.data.begin() + length, frame.data.end(), uint8_t{0});
    bus_.Transmit(frame);
    if (result)
        *result = 0;
    return S_OK;
}

HRESULT HostCANPort::Set_Active(WordBool active)
{
    HOST_ENTER(calls_, 8);
    bus_.SetActive(com::FromWordBool(active));
    return S_OK;
}

HRESULT HostCANPort::Get_MessageCount(int32_t* count)
{
    if (!count)
        return E_POINTER;
    HOST_ENTER(calls_, 9);
    *count = bus_.Pending();
    return S_OK;
}

HRESULT HostCANPort::ReadMessage(double* timestamp, uint32_t* arbId, uint32_t* dataLo, uint32_t* dataHi,
                                 WordBool* valid)
{
    // Checked before Receive, which removes the frame from the queue; finding a null pointer only
    // afterwards would lose that frame.
    if (!timestamp || !arbId || !dataLo || !dataHi || !valid)
        return E_POINTER;
    HOST_ENTER(calls_, 10);
    CanFrame frame;
    if (!bus_.Receive(frame))
        return E_FAIL;
    uint32_t lo = 0, hi = 0;
    for (int i = 0; i < 4; ++i) {
        // Widened before the shift, because a uint8_t promotes to int and a byte of 0x80 or more
        // shifted by 24 would not fit one.
        lo |= uint32_t(frame.data[static_cast<size_t>(i)]) << (8 * i);
        hi |= uint32_t(frame.data[static_cast<size_t>(i + 4)]) << (8 * i);
    }
    *timestamp = frame.timestamp;
    *arbId = frame.id;
    *dataLo = lo;
    *dataHi = hi;
    *valid = com::ToWordBool(frame.valid);
    // Counts delivered frames, including those marked not valid. An empty queue has already
    // returned and leaves rxCount_ alone.
    std::lock_guard lock(mutex_);
    ++rxCount_;
    return S_OK;
}

HRESULT HostCANPort::BeginRead()
{
    HOST_ENTER(calls_, 11);
    std::lock_guard lock(mutex_);
    ++readDepth_;
    return S_OK;
}

HRESULT HostCANPort::EndRead()
{
    HOST_ENTER(calls_, 12);
    std::lock_guard lock(mutex_);
    // Reads may nest, and InRead stays true until the outermost one ends. An unmatched EndRead
    // fails and keeps the depth at 0.
    if (readDepth_ == 0)
        return E_FAIL;
    --readDepth_;
    return S_OK;
}

HRESULT HostCANPort::Get_BaudRates(Variant* rates)
{
    if (!rates)
        return E_POINTER;
    HOST_ENTER(calls_, 13);
    std::vector<Variant> values;
    for (int32_t kbaud : bus_.BaudRatesKbaud())
        values.emplace_back(kbaud);
    *rates = Variant(std::move(values));
    return S_OK;
}

HRESULT HostCANPort::Set_BaudRate(int32_t bitsPerSecond)
{
    HOST_ENTER(calls_, 14);
    const std::vector<int32_t> rates = bus_.BaudRatesKbaud();
    // Division drops the remainder, so both tests are needed: with 500 in the list, 500000 passes,
    // while 500500 also divides to 500 and is refused for its remainder. An empty list refuses
    // every rate.
    if (std::find(rates.begin(), rates.end(), bitsPerSecond / 1000) == rates.end() || bitsPerSecond % 1000 != 0)
        return E_FAIL;
    bus_.SetBaudRate(bitsPerSecond);
    return S_OK;
}

HRESULT HostCANPort::Get_BaudRate(int32_t* bitsPerSecond)
{
    if (!bitsPerSecond)
        return E_POINTER;
    HOST_ENTER(calls_, 15);
    *bitsPerSecond = bus_.BaudRate();
    return S_OK;
}

HRESULT HostCANPort::Get_RxCount(int32_t* count)
{
    if (!count)
        return E_POINTER;
    HOST_ENTER(calls_, 16);
    std::lock_guard lock(mutex_);
    *count = rxCount_;
    return S_OK;
}

HRESULT HostCANPort::Get_ErrorCount(int32_t* count)
{
    if (!count)
        return E_POINTER;
    HOST_ENTER(calls_, 17);
    *count = bus_.ErrorCount();
    return S_OK;
}

// ---- HostCANPorts -------------------------------------------------------------------

HostCANPort& HostCANPorts::Add(CanBus& bus)
{
    // Ports are indexed from 0 in the order they are added. The returned reference is to the port
    // object, not to the vector's element, so it survives later growth of the vector.
    ports_.push_back(com::MakeObject<HostCANPort>(bus));
    return *ports_.back().Get();
}

HRESULT HostCANPorts::Get_Count(int32_t* count)
{
    if (!count)
        return E_POINTER;
    HOST_ENTER(calls_, 8);
    *count = static_cast<int32_t>(ports_.size());
    return S_OK;
}

HRESULT HostCANPorts::Get_Item(int32_t index, ICANPort** port)
{
    if (!port)
        return E_POINTER;
    HOST_ENTER(calls_, 10);
    if (index < 0 || static_cast<size_t>(index) >= ports_.size())
        return E_FAIL;
    return com::Deliver(ports_[static_cast<size_t>(index)], port);
}

}  // namespace host::harness
