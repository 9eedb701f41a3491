/*
 * Models the measuring modules on a CAN bus, the lists that own them and the thread that keeps
 * looking for them. Answers from the bus reach a module through the Update methods of TModuleList,
 * which store raw codes; RefreshVariables then derives names, limits and units from these, and
 * ReadData needs those limits to scale measured values. Commands go the other way, from the Send
 * methods through WriteFrame to the port. TScanModulesThread asks for modules at each wake and
 * ages those in both lists under the settings lock, so other threads that use the lists need the
 * same lock.
 */
#include "KELDUnit.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "KELDUtils.h"

namespace keld {

namespace {

bool IsCode(uint8_t code, std::initializer_list<uint8_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The codes appear in this order among the available ones, gaps allowed.
bool HasInOrder(const std::array<uint8_t, 7>& available, std::initializer_list<uint8_t> codes)
{
    // With 20, 21, 22, 25 wanted, the codes 1, 20, 21, 3, 22, 25, 0 match. With 21 placed before
    // 20 the search would still be waiting for 21 at the end and fail.
    auto wanted = codes.begin();
    for (uint8_t code : available)
        if (wanted != codes.end() && code == *wanted)
            ++wanted;
    return wanted == codes.end();
}

// The last row of the table that carries code; nullptr when none does.
const TRangeRow* FindLastRow(const TRangeTable& table, uint8_t code)
{
    const TRangeRow* found = nullptr;
    // The loop doesn't stop at the first hit, so a later row with the same code replaces an
    // earlier one.
    for (int i = 0; i < table.Count; ++i)
        if (table.Rows[i].Code == code)
            found = &table.Rows[i];
    return found;
}

}  // namespace

// Packs the bytes into two words, lowest byte first: 5, 1, 2, 3, 4 become lo = 0x03020105 and hi =
// 0x00000004. No more than eight bytes are read, and without a port nothing happens.
void WriteFrame(host::ICANPort* port, uint32_t id, const uint8_t* bytes, int length)
{
    if (!port)
        return;
    uint32_t lo = 0, hi = 0;
    for (int i = 0; i < length && i < 8; ++i) {
        if (i < 4)
            lo |= uint32_t(bytes[i]) << (8 * i);
        else
            hi |= uint32_t(bytes[i]) << (8 * (i - 4));
    }
    int32_t result = 0;
    // The write's result is not looked at: a module that missed a frame
    // answers at the next scan.
    (void)port->WriteMessage(-1, id, lo, hi, length, &result);
}

void SendScanRequest(host::ICANPort* port)
{
    const uint8_t bytes[1] = {0};
    WriteFrame(port, kBroadcastId, bytes, 1);
}

// BaudRateCode answers 255 for a rate that has no code, and then nothing is sent. True means only
// that the frame was handed on, not that a module took it over.
bool SendBaudChange(host::ICANPort* port, int32_t kbaud)
{
    const uint8_t code = BaudRateCode(kbaud);
    if (code == 255)
        return false;
    const uint8_t bytes[2] = {7, code};
    WriteFrame(port, kBroadcastId, bytes, 2);
    return true;
}

// The sleeper is kept by reference and has to outlive the module.
TQOBModule::TQOBModule(platform::Sleeper& sleeper) : SetupValues(kChCount, 0.0), sleeper_(sleeper) {}

TQOBModule::~TQOBModule() = default;

// These switches are single bits of DataFormat. SendSmlRateAndDataFormatMsg sends that byte as a
// whole, so setting a bit here changes nothing on the module until that message goes out.
bool TQOBModule::MotorolaFormat() const { return TestBit(DataFormat, kBitMotorola); }
void TQOBModule::SetMotorolaFormat(bool on) { on ? SetBit(DataFormat, kBitMotorola) : ClearBit(DataFormat, kBitMotorola); }
bool TQOBModule::ExtendedIdent() const { return TestBit(DataFormat, kBitExtendedIdent); }
void TQOBModule::SetExtendedIdent(bool on)
{
    on ? SetBit(DataFormat, kBitExtendedIdent) : ClearBit(DataFormat, kBitExtendedIdent);
}
bool TQOBModule::CanAddressIdent() const { return TestBit(DataFormat, kBitCanAddressIdent); }
void TQOBModule::SetCanAddressIdent(bool on)
{
    on ? SetBit(DataFormat, kBitCanAddressIdent) : ClearBit(DataFormat, kBitCanAddressIdent);
}
bool TQOBModule::SendsSyncIdent() const { return TestBit(DataFormat, kBitSendsSyncIdent); }
void TQOBModule::SetSendsSyncIdent(bool on)
{
    on ? SetBit(DataFormat, kBitSendsSyncIdent) : ClearBit(DataFormat, kBitSendsSyncIdent);
}

// Message identifiers are twice the address, see GetMessageArbID. Address 1023 gives 2046, which
// still fits the 11 bits of a standard CAN identifier; 1024 would give 2048 and needs the extended
// format.
bool TQOBModule::IsAddressValid() const { return ExtendedIdent() || CANAddress < 1024; }

std::string TQOBModule::GetSampleRateName() const { return SampleRateName(SampleRateCode); }

bool TQOBModule::IsBlockConnected() const { return ModuleInfo >= 1 && ModuleInfo <= 3; }

bool TQOBModule::IsCB8UnivBlock() const
{
    if (ModuleInfo == 2)
        return HasInOrder(AvailableRangeCodes, {20, 21, 22, 25});
    if (ModuleInfo == 3)
        return HasInOrder(AvailableRangeCodes, {14, 15, 16, 17});
    return false;
}

bool TQOBModule::IsLABlock() const
{
    return IsBlockConnected() && IsCode(ModuleCode, {10, 12}) && IsCode(RangeCode, {6, 13, 52});
}

bool TQOBModule::IsRTDBlock() const
{
    return IsBlockConnected() &&
           (IsCB8UnivBlock() || (IsCode(ModuleCode, {10, 12}) && RangeCode >= 112 && RangeCode <= 121));
}

// The order of the tests decides, as several codes can be present. Code 14 wins over all others,
// then 20, then 117. After these, 119 together with 114 gives 3, 119 alone gives 2, and a module
// with none of the tested codes ends at 1.
int32_t TQOBModule::ComputeRTDIndex() const
{
    const auto has = [&](uint8_t code) {
        return std::find(AvailableRangeCodes.begin(), AvailableRangeCodes.end(), code) != AvailableRangeCodes.end();
    };
    if (has(14))
        return 5;
    if (has(20))
        return 4;
    if (has(117))
        return 0;
    if (!has(119))
        return 1;
    if (!has(114))
        return 2;
    return 3;
}

// RTD and universal blocks are tested first, then LA, and only what is left is named by its
// thermocouple letter.
std::string TQOBModule::BlockName() const
{
    if (!IsBlockConnected())
        return "Voltage";
    if (IsRTDBlock()) {
        const int32_t index = ComputeRTDIndex();
        if (index == 0)
            return "RTD8";
        if (index == 4 || index == 5)
            return "Universal";
        return "RTD8 - " + std::to_string(index);
    }
    if (IsLABlock())
        return "KELD-LA";
    static const char* const kThermocouples[] = {"J", "K", "T", "E", "R", "S", "B", "N", "C", "L", "M"};
    // The first of the eleven letters belongs to code 14, so 15 gives "K" and 24 gives "M". The
    // bounds must follow the length of the array.
    if (RangeCode >= 14 && RangeCode <= 24)
        return std::string("Thermocouple Typ. ") + kThermocouples[RangeCode - 14];
    return "Thermocouple block";
}

// Picks the table whose row numbers serve as range indexes in GetPossibleRanges and SetRange, so
// both must get it from here. otherBlock reports a connected block that is neither RTD nor LA; the
// returned table is then the module's own.
TRangeTable TQOBModule::ChosenTable(bool& otherBlock) const
{
    otherBlock = false;
    if (IsRTDBlock())
        return BlockRangeTable(ComputeRTDIndex());
    if (IsLABlock())
        return LARangeTable();
    otherBlock = IsBlockConnected();
    TRangeTable table = ModuleRangeTable(ModuleCode);
    // For these codes the module type cuts the table to its first 9 or 7 rows. ModuleType is
    // derived in RefreshVariables and has to be current by then.
    if (IsCode(ModuleCode, {10, 12})) {
        if (ModuleType == 2)
            table.Count = std::min(table.Count, 9);
        else if (ModuleType == 3)
            table.Count = std::min(table.Count, 7);
    }
    return table;
}

// Returns a reference to a member that the next call clears and refills, so callers that keep the
// list need a copy. With another kind of block only the channel's present range name is offered.
const std::vector<std::string>& TQOBModule::GetPossibleRanges(int chIdx)
{
    FPossibleRanges.clear();
    bool otherBlock = false;
    const TRangeTable table = ChosenTable(otherBlock);
    if (otherBlock) {
        if (chIdx >= 0 && chIdx < kChCount)
            FPossibleRanges.push_back(RangeName[static_cast<size_t>(chIdx)]);
        return FPossibleRanges;
    }
    for (int i = 0; i < table.Count; ++i)
        FPossibleRanges.emplace_back(table.Rows[i].Name);
    return FPossibleRanges;
}

void TQOBModule::SetRange(int chIdx, int rangeIdx)
{
    if (chIdx < 0 || chIdx >= kChCount)
        return;
    bool otherBlock = false;
    const TRangeTable table = ChosenTable(otherBlock);
    if (rangeIdx < 0 || rangeIdx >= table.Count)
        return;
    // Only the code is stored. Name, limits and unit stay those of the old range until
    // RefreshVariables runs, which happens here just for a module marked as empty.
    SelectedRangeCode[static_cast<size_t>(chIdx)] = table.Rows[rangeIdx].Code;
    if (FIsEmpty)
        RefreshVariables();
}

// Derives the readable values from the raw codes. ModuleType comes before the table because
// ChosenTable depends on it.
void TQOBModule::RefreshVariables()
{
    ModuleName = ModelName(ModuleCode);
    if (IsCode(ModuleCode, {10, 11}))
        bKELD2 = true;
    if (IsCode(ModuleCode, {12, 13}))
        bKELD3 = true;
    // Takes the fifth character of the model name as the type: '3' gives 3. A shorter name, or one
    // with no digit there, gives 0.
    ModuleType = (ModuleName.size() > 4 && std::isdigit(static_cast<unsigned char>(ModuleName[4])))
                     ? static_cast<uint8_t>(ModuleName[4] - '0')
                     : 0;
    if (IsRTDBlock())
        RTDIndex = ComputeRTDIndex();
    bool otherBlock = false;
    const TRangeTable table = ChosenTable(otherBlock);
    for (size_t i = 0; i < static_cast<size_t>(kChCount); ++i) {
        // A code missing from the table gives limits of 0 and an empty name and unit, so ReadData
        // then yields 0 for the channel.
        const TRangeRow* row = FindLastRow(table, SelectedRangeCode[i]);
        MinValue[i] = row ? row->Min : 0.0;
        MaxValue[i] = row ? row->Max : 0.0;
        Unit_[i] = row ? row->Unit : "";
        const std::string name = row ? row->Name : "";
        // Compared with the old name, so the channel's unit and input limits are written only when
        // the range has really changed. RangeName must therefore not be updated before this test.
        if (name != RangeName[i] && i < Channels.size() && Channels[i]) {
            (void)Channels[i]->Set_Unit(Unit_[i]);
            if (auto extended = com::QueryAs<host::IChannelEx>(Channels[i].Get())) {
                (void)extended->Set_InputMin(MinValue[i]);
                (void)extended->Set_InputMax(MaxValue[i]);
            }
        }
        RangeName[i] = name;
    }
}

// One frame carries four channels of 16 bits, and chBit selects the upper four. In Motorola order
// the bytes 0x80, 0x00 are 32768, half of 65536, so a range of -10 to 10 gives 0. In the other
// order they are 128. The highest count, 65535, stays one step below the maximum.
void TQOBModule::ReadData(const std::array<uint8_t, 8>& canData, bool chBit)
{
    if (Channels.empty())
        return;
    const size_t first = chBit ? 4 : 0;
    const bool motorola = MotorolaFormat();
    double* values = SetupValues.data() + first;
    const double* minimum = MinValue.data() + first;
    const double* maximum = MaxValue.data() + first;
    for (size_t k = 0; k < 4; ++k) {
        const uint32_t a = canData[2 * k], b = canData[2 * k + 1];
        const uint32_t raw = motorola ? (a << 8) | b : a | (b << 8);
        // raw / 65536 is exact, so the product rounds once, as the quotient would
        values[k] = minimum[k] + static_cast<double>(raw) * (1.0 / 65536.0) * (maximum[k] - minimum[k]);
    }
}

// Computed in 64 bits because the mark for extended identifiers, 0x80000000, does not fit a signed
// 32-bit number.
int64_t TQOBModule::GetMessageArbID() const
{
    return int64_t(2) * CANAddress + (ExtendedIdent() ? int64_t(0x80000000) : 0);
}

void TQOBModule::Write(host::ICANPort* port, uint32_t id, std::initializer_list<uint8_t> bytes)
{
    // The pause comes before the frame, so commands sent one after another are spaced without help
    // from the caller. It also passes when there is no port.
    sleeper_.SleepMilliseconds(kCommandPauseMs);
    WriteFrame(port, id, bytes.begin(), static_cast<int>(bytes.size()));
}

// The type passed in, not the module's own, selects which of the two sample rates is sent; types
// other than 2 and 3 send nothing. A negative SNoIdent means there is no identifier to send to.
void TQOBModule::SendSmlRateAndDataFormatMsg(host::ICANPort* port, int modType)
{
    if (SNoIdent < 0 || (modType != 2 && modType != 3))
        return;
    const uint8_t rate = modType == 2 ? SampleRateCode : SampleRateCode3;
    const auto address = static_cast<uint32_t>(CANAddress);
    Write(port, static_cast<uint32_t>(SNoIdent),
          {2, rate, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), DataFormat});
}

// The upper four channels are addressed by the next identifier, SNoIdent + 1, while the layout of
// the frame stays the same.
void TQOBModule::SendRangeCodeMsg(host::ICANPort* port, bool chBit)
{
    if (SNoIdent < 0)
        return;
    const size_t first = chBit ? 4 : 0;
    Write(port, static_cast<uint32_t>(SNoIdent) + (chBit ? 1u : 0u),
          {5, SelectedRangeCode[first], SelectedRangeCode[first + 1], SelectedRangeCode[first + 2],
           SelectedRangeCode[first + 3]});
}

void TQOBModule::SendLedMsg(host::ICANPort* port, uint8_t ledMode)
{
    if (SNoIdent < 0)
        return;
    Write(port, static_cast<uint32_t>(SNoIdent), {6, ledMode});
}

// Uses WriteFrame directly, so there is no pause between the frames. True says that they were
// handed over, not that they arrived.
bool TQOBModule::SendSetToRS485(host::ICANPort* port, std::span<const RS485Frame> frames)
{
    if (SNoIdent < 0 || frames.empty())
        return false;
    for (const RS485Frame& frame : frames)
        WriteFrame(port, static_cast<uint32_t>(SNoIdent), frame.data(), 8);
    return true;
}

// ---- TModuleList ------------------------------------------------------------------

TModuleList::~TModuleList() { FreeModules(); }

int TModuleList::AllChannels() const
{
    int count = 0;
    for (const TQOBModule* module : items_)
        if (module->FIsExpanded)
            count += kChCount;
    return count;
}

// Takes the module off the list without deleting it, so ownership passes to the caller.
bool TModuleList::Extract(TQOBModule* module)
{
    const auto at = std::find(items_.begin(), items_.end(), module);
    if (at == items_.end())
        return false;
    items_.erase(at);
    return true;
}

int TModuleList::IndexOf(const TQOBModule* module) const
{
    const auto at = std::find(items_.begin(), items_.end(), module);
    return at == items_.end() ? -1 : static_cast<int>(at - items_.begin());
}

TQOBModule* TModuleList::FindModule(int32_t serialNumber) const
{
    for (TQOBModule* module : items_)
        if (module->SerialNumber == serialNumber)
            return module;
    return nullptr;
}

// If several modules share an address, the first in list order is returned.
TQOBModule* TModuleList::FindModuleByAddress(int32_t canAddress) const
{
    for (TQOBModule* module : items_)
        if (module->CANAddress == canAddress)
            return module;
    return nullptr;
}

// A module's data frames carry either its address or its serial number as identifier, depending on
// its format bit. Comparing in 64 bits keeps an id above 0x7FFFFFFF from matching a negative
// number.
TQOBModule* TModuleList::FindModuleData(uint32_t id) const
{
    for (TQOBModule* module : items_) {
        const int64_t ident = module->CanAddressIdent() ? module->CANAddress : module->SerialNumber;
        if (ident == static_cast<int64_t>(id))
            return module;
    }
    return nullptr;
}

namespace {

// Assigns and reports whether the value was different, which lets the Update methods collect one
// changed flag for the caller.
template <class T>
bool Replace(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

int32_t Address24(const std::array<uint8_t, 8>& bytes, size_t first)
{
    return int32_t(bytes[first]) | int32_t(bytes[first + 1]) << 8 | int32_t(bytes[first + 2]) << 16;
}

}  // namespace

// The serial number identifies a module; an unknown one is added to the list, which then owns it.
// Its address is set before sorting, as the sort decides by it.
bool TModuleList::UpdateSettings(int32_t sNoIdent, int32_t serialNumber, const std::array<uint8_t, 8>& settings)
{
    bool changed = false;
    TQOBModule* module = FindModule(serialNumber);
    if (!module) {
        auto created = std::make_unique<TQOBModule>(sleeper_);
        created->SNoIdent = sNoIdent;
        created->SerialNumber = serialNumber;
        created->CANAddress = Address24(settings, 1);
        module = created.release();
        items_.push_back(module);
        SortByAddress();
        changed = true;
    }
    // The |= operator evaluates its right side even when changed is already true, so every field
    // is stored. A short-circuit || would skip the fields after the first difference.
    changed |= Replace(module->CANAddress, Address24(settings, 1));
    changed |= Replace(module->ModuleCode, settings[4]);
    changed |= Replace(module->RangeCode, settings[5]);
    changed |= Replace(module->ModuleInfo, settings[6]);
    changed |= Replace(module->HWRevision, settings[7]);
    // An answer shows that the module is present again. This alone does not count as a change in
    // the result.
    module->FIsEmpty = false;
    return changed;
}

bool TModuleList::UpdateSmplRateAndDataFormat(int32_t serialNumber, const std::array<uint8_t, 8>& settings)
{
    TQOBModule* module = FindModule(serialNumber);
    if (!module)
        return false;
    // Type 3 modules keep their rate in a field of their own. The type must have been derived by
    // RefreshVariables for the right one to be chosen.
    bool changed = Replace(module->ModuleType == 3 ? module->SampleRateCode3 : module->SampleRateCode, settings[1]);
    changed |= Replace(module->CANAddress, Address24(settings, 2));
    changed |= Replace(module->DataFormat, settings[5]);
    return changed;
}

void TModuleList::UpdateAvailableRangeCodes(int32_t serialNumber, const std::array<uint8_t, 8>& settings)
{
    if (TQOBModule* module = FindModule(serialNumber))
        std::copy_n(settings.begin() + 1, 7, module->AvailableRangeCodes.begin());
}

void TModuleList::UpdateSelectedRangeCode(int32_t serialNumber, const std::array<uint8_t, 8>& settings, bool chBit)
{
    // Bytes 1 to 4 go to the lower or upper four channels. Range names and limits don't follow
    // until RefreshVariables is called.
    if (TQOBModule* module = FindModule(serialNumber))
        std::copy_n(settings.begin() + 1, 4, module->SelectedRangeCode.begin() + (chBit ? 4 : 0));
}

void TModuleList::SortByAddress()
{
    // The stable sort keeps modules with the same address in their present order, so duplicates do
    // not swap places.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TQOBModule* a, const TQOBModule* b) { return a->CANAddress < b->CANAddress; });
}

void TModuleList::RemoveModule(TQOBModule* module)
{
    // Deletes only what this list really held; a pointer from elsewhere is left alone.
    if (Extract(module))
        delete module;
}

void TModuleList::FreeModules()
{
    for (TQOBModule* module : items_)
        delete module;
    items_.clear();
}

bool TModuleList::IsSynchronized() const
{
    return std::any_of(items_.begin(), items_.end(), [](const TQOBModule* m) { return m->SendsSyncIdent(); });
}

// Decides whether a present module can take the place of a missing one. Besides the same code and
// block state, each channel's range name from the missing module must be among those the new one
// offers.
bool TModuleList::CanFillEmpty(TQOBModule* emptyModule, TQOBModule* newModule)
{
    if (!emptyModule || !newModule || !emptyModule->FIsEmpty || newModule->FIsEmpty)
        return false;
    if (emptyModule->ModuleCode != newModule->ModuleCode ||
        emptyModule->IsBlockConnected() != newModule->IsBlockConnected())
        return false;
    for (int ch = 0; ch < kChCount; ++ch) {
        const std::vector<std::string>& offered = newModule->GetPossibleRanges(ch);
        if (std::find(offered.begin(), offered.end(), emptyModule->RangeName[static_cast<size_t>(ch)]) ==
            offered.end())
            return false;
    }
    return true;
}

bool TModuleList::FillEmpty(TQOBModule* emptyModule, TQOBModule* newModule, host::ICANPort* port)
{
    if (!CanFillEmpty(emptyModule, newModule))
        return false;
    // The new identifier has to be in place before the messages, because they are sent to
    // emptyModule's own SNoIdent. In this way its stored address, format and ranges are written to
    // the new device. FIsEmpty is not cleared here; UpdateSettings does that when the device
    // answers.
    emptyModule->SNoIdent = newModule->SNoIdent;
    emptyModule->SerialNumber = newModule->SerialNumber;
    emptyModule->SendSmlRateAndDataFormatMsg(port, newModule->ModuleType);
    sleeper_.SleepMilliseconds(kFillPauseMs);
    emptyModule->SendRangeCodeMsg(port, false);
    sleeper_.SleepMilliseconds(kFillPauseMs);
    emptyModule->SendRangeCodeMsg(port, true);
    return true;
}

// ---- TScanModulesThread ---------------------------------------------------------------

TScanModulesThread::TScanModulesThread(host::ICANPort* port, std::recursive_mutex& settingsSync)
    : FPort(port), settingsSync_(settingsSync)
{
    WakeTimer.SetInterval(1000);
    WakeTimer.SetOnTimer([this] { Wake(); });
    WakeTimer.SetEnabled(true);
    // The first request goes out at once, so modules can answer before Start is called or the
    // timer has fired.
    SendScanRequest(FPort.Get());
}

TScanModulesThread::~TScanModulesThread()
{
    // The timer is stopped first so that it gives no more wakes, then the stop flag is set under
    // the mutex and the thread joined. The members it uses must not go away before that join.
    WakeTimer.SetEnabled(false);
    {
        std::lock_guard lock(mutex_);
        stopEvent_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TScanModulesThread::Start()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

void TScanModulesThread::Wake()
{
    {
        std::lock_guard lock(mutex_);
        // A flag, not a counter: several wakes during one pass of Execute lead to just one more
        // pass.
        wakeEvent_ = true;
    }
    changed_.notify_all();
}

uint64_t TScanModulesThread::Wakes() const
{
    std::lock_guard lock(mutex_);
    return wakes_;
}

bool TScanModulesThread::WaitForWakes(uint64_t n)
{
    std::unique_lock lock(mutex_);
    // Also ends when the thread has finished or was never started, since the count could not rise
    // any more. The result then tells whether n was reached.
    changed_.wait(lock, [&] { return wakes_ >= n || ended_ || !thread_.joinable(); });
    return wakes_ >= n;
}

void TScanModulesThread::Execute()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return wakeEvent_ || stopEvent_; });
            // Stop is tested before the wake flag is used, so a wake still pending at the end is
            // dropped.
            if (stopEvent_)
                break;
            wakeEvent_ = false;
        }
        // The mutex is free during the tick and the request. Wake therefore does not have to wait
        // while AliveTick holds or waits for the settings lock.
        AliveTick();
        SendScanRequest(FPort.Get());
        {
            std::lock_guard lock(mutex_);
            // Counted after the work, so a caller returning from WaitForWakes(n) can rely on n
            // finished ticks.
            ++wakes_;
        }
        changed_.notify_all();
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

void TScanModulesThread::AliveTick()
{
    // The host's thread polls, paints and edits the same modules: the tick
    // holds the settings lock while it counts and frees.
    std::lock_guard lock(settingsSync_);
    // Assigned modules are kept when they fall silent and are only marked as missing. With
    // FTimeout 3 the fourth tick in a row without a reset of AliveTimer does it.
    if (FAssignedList)
        for (TQOBModule* module : *FAssignedList)
            if (++module->AliveTimer > module->FTimeout)
                module->FIsEmpty = true;
    if (FUnassignedList) {
        // All timers advance in a pass of their own. Counting inside the removal loop would age
        // the modules again at each restart.
        for (TQOBModule* module : *FUnassignedList)
            ++module->AliveTimer;
        // Unassigned modules are deleted when they expire. Removing one invalidates the iterators
        // of the list, so the search starts over after each removal until none is left.
        for (;;) {
            TQOBModule* expired = nullptr;
            for (TQOBModule* module : *FUnassignedList)
                if (module->AliveTimer > module->FTimeout) {
                    expired = module;
                    break;
                }
            if (!expired)
                break;
            FUnassignedList->RemoveModule(expired);
        }
    }
}

}  // namespace keld
