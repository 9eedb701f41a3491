#include "orvan_enc_bridge.h"

#include "orvan_dev_transport.h"
#include "orvan_pci_devices.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "source_tag.h"

#include <boost/crc.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kEndOfFields = 6;
constexpr size_t kImageWords = kEncImageSize / 2;

// Field tables A to D.
const EncRecordField kFieldsA[] = {
    {0, 3, 12, 0, 4}, {1, 3, 8, 0, 4}, {2, 3, 0, 0, 8}, {3, 4, 8, 0, 8}, {4, 4, 4, 0, 4}, {kEndOfFields, 0, 0, 0, 0},
};
const EncRecordField kFieldsB[] = {
    {1, 4, 12, 0, 4}, {3, 4, 4, 0, 8}, {4, 4, 0, 0, 4}, {kEndOfFields, 0, 0, 0, 0},
};
const EncRecordField kFieldsC[] = {
    {0, 4, 12, 0, 4}, {1, 4, 8, 0, 4}, {2, 4, 0, 0, 8}, {3, 5, 8, 0, 8}, {4, 5, 4, 0, 4}, {kEndOfFields, 0, 0, 0, 0},
};
const EncRecordField kFieldsD[] = {
    {1, 4, 12, 0, 4}, {3, 4, 4, 0, 8}, {4, 4, 0, 0, 4}, {5, 5, 12, 0, 4}, {kEndOfFields, 0, 0, 0, 0},
};

const EncRecordLayout kLayoutA{0, 5, 7, kFieldsA};
const EncRecordLayout kLayoutB{0, 6, 8, kFieldsB};
const EncRecordLayout kLayoutC{1, 5, 7, kFieldsC};
const EncRecordLayout kLayoutD{2, 6, 8, kFieldsD};

// The larger of the layouts' headers ends here: word U = 8, U + 1, then the
// user data from byte 2U + 4 on.
constexpr size_t kLargestHeaderBytes = 2 * 8 + 4;
constexpr uint32_t kMinRecordLength = kLargestHeaderBytes + 2;

uint16_t Word(const uint8_t* image, size_t word)
{
    return static_cast<uint16_t>(image[2 * word] | (image[2 * word + 1] << 8));
}

void SetWord(uint8_t* image, size_t word, uint16_t value)
{
    image[2 * word] = static_cast<uint8_t>(value & 0xFF);
    image[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

bool ValidRecordLength(uint32_t length) { return length >= 4 && length <= kEncImageSize; }

// Bit i of the field: counted from bit shift of the field's word on.
bool ImageBit(const uint8_t* image, const EncRecordField& field, unsigned i)
{
    const unsigned bit = field.shift + i;
    const size_t word = field.word + bit / 16;
    return word < kImageWords && ((Word(image, word) >> (bit % 16)) & 1u) != 0;
}

unsigned FieldBits(const EncRecordField& field) { return field.wholeWords * 16u + field.extraBits; }

int HexDigit(char c)
{
    if (!std::isxdigit(static_cast<unsigned char>(c)))
        return -1;
    return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// --- access ------------------------------------------------------------------

class NoBridgeAccess final : public EncBridgeAccess {
public:
    std::vector<EncBridgeDevice> listBridges() override { return {}; }
    bool open(int) override { return false; }
    bool readRecord(int, uint16_t, uint8_t*) override { return false; }
    bool writeRecord(int, uint16_t, const uint8_t*, size_t) override { return false; }
};

// The bridges' configuration space through sysfs, read-only: the record
// words are read as the configuration words from the first writable word to
// the end of the 256-byte header space. The enclosure's real table lies
// behind the word protocol of configuration dword 0x70; a record written
// here would land on the bridge's command register, bus numbers and BARs,
// so record writes are refused until record access goes through that
// protocol.
class SysfsBridgeAccess final : public EncBridgeAccess {
public:
    SysfsBridgeAccess(std::vector<EncBridgeDevice> devices, std::vector<std::string> paths)
        : m_devices(std::move(devices)), m_paths(std::move(paths)), m_fds(m_paths.size(), -1)
    {
    }
    ~SysfsBridgeAccess() override
    {
        for (const int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    std::vector<EncBridgeDevice> listBridges() override { return m_devices; }
    bool open(int bridge) override
    {
        if (!valid(bridge))
            return false;
        int& fd = m_fds[static_cast<size_t>(bridge)];
        if (fd < 0)
            fd = ::open(m_paths[static_cast<size_t>(bridge)].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        return fd >= 0;
    }
    bool readRecord(int bridge, uint16_t first, uint8_t* words) override
    {
        if (!valid(bridge) || m_fds[static_cast<size_t>(bridge)] < 0 || first >= kImageWords)
            return false;
        std::memset(words, 0, kEncImageSize);
        const size_t length = kEncImageSize - 2u * first;
        return ::pread(m_fds[static_cast<size_t>(bridge)], words, length, 2 * first) == static_cast<ssize_t>(length);
    }
    bool writeRecord(int, uint16_t, const uint8_t*, size_t) override { return false; }

private:
    bool valid(int bridge) const { return bridge >= 0 && static_cast<size_t>(bridge) < m_paths.size(); }
    std::vector<EncBridgeDevice> m_devices;
    std::vector<std::string> m_paths;
    std::vector<int> m_fds;
};

bool ReadHexFile(const std::string& path, uint32_t& value)
{
    std::ifstream file(path);
    std::string text;
    if (!(file >> text))
        return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str() || *end != '\0')
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

std::unique_ptr<EncBridgeAccess>& InstalledAccess()
{
    static std::unique_ptr<EncBridgeAccess> access;
    return access;
}

std::vector<EnclosureBridgeEntry>& BridgeList()
{
    static std::vector<EnclosureBridgeEntry> list;
    return list;
}

bool InList(int index) { return index >= 0 && static_cast<size_t>(index) < BridgeList().size(); }

// The longest user-data text of a record of that length.
size_t MaxUserDataText(uint32_t recordLength)
{
    return std::min(kEncMaxUserDataText, 2 * EncRecordUserDataCapacity(recordLength));
}

void LogBridgeSkipped(const EncBridgeDevice& device, const char* text)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_WARNING))
        args.AppendFormat(" int nBus = %d, int nDevice = %d,", device.busNumber, device.deviceNumber);
    ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, "EncBridgeEnumerate", args.c_str(), text);
}

} // namespace

const EncRecordLayout* EncRecordFindLayout(int32_t encType, int32_t encVersion)
{
    if (encType == 0)
        return &kLayoutA;
    switch (encVersion) {
    case 0:
        return &kLayoutB;
    case 1:
        return &kLayoutC;
    case 2:
        return &kLayoutD;
    default:
        return nullptr;
    }
}

uint16_t EncRecordCrc(const uint8_t* image, size_t wordCount)
{
    boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true> crc;
    for (size_t w = 0; w < wordCount; ++w)
        crc.process_byte(image[2 * w]);
    return crc.checksum();
}

size_t EncRecordUserDataCapacity(uint32_t recordLength)
{
    return recordLength < kMinRecordLength ? 0 : recordLength - kMinRecordLength;
}

int EncRecordParse(const uint8_t* image, EnclosureBridgeEntry* entry)
{
    if (!image || !entry)
        return 2;
    const uint32_t length = entry->recordLength;
    if (!ValidRecordLength(length) || EncRecordCrc(image, length / 2 - 1) != Word(image, length / 2 - 1))
        return 5;
    const uint16_t w3 = Word(image, 3);
    const uint16_t w2 = Word(image, 2);
    entry->encName = static_cast<uint32_t>(Word(image, 1)) << 16 | (w2 & 0xFFF0u);
    entry->encType = w2 & 0xF;
    entry->encOption = static_cast<uint32_t>(w3) << 16 | Word(image, 4);
    entry->encVersion = entry->encType != 0 ? w3 : 0;
    const EncRecordLayout* layout = EncRecordFindLayout(entry->encType, entry->encVersion);
    if (!layout)
        return 6;
    for (const EncRecordField* field = layout->fields; field->id != kEndOfFields; ++field) {
        const unsigned bits = FieldBits(*field);
        if (bits == 0)
            continue;
        EncOptionValue value;
        value.id = static_cast<int32_t>(field->id);
        value.words.assign((bits + 15) / 16, 0);
        for (unsigned i = 0; i < bits; ++i)
            if (ImageBit(image, *field, i))
                value.words[i / 16] = static_cast<uint16_t>(value.words[i / 16] | (1u << (i % 16)));
        entry->options.push_back(std::move(value));
    }
    entry->serialNumber =
        static_cast<int32_t>(static_cast<uint32_t>(Word(image, layout->serialWord)) << 16 | Word(image, layout->serialWord + 1u));
    entry->userData.clear();
    const uint32_t count =
        static_cast<uint32_t>(Word(image, layout->userDataWord)) << 16 | Word(image, layout->userDataWord + 1u);
    const size_t start = 2u * layout->userDataWord + 4;
    if (count >= 1 && count <= kEncMaxUserDataText && start + count <= kEncImageSize) {
        char digits[3];
        for (uint32_t i = 0; i < count; ++i) {
            std::snprintf(digits, sizeof digits, "%02X", image[start + i]);
            entry->userData += digits;
        }
    }
    return 0;
}

int EncRecordBuild(const EnclosureBridgeEntry* entry, uint8_t* image)
{
    if (!entry || !image)
        return 2;
    const EncRecordLayout* layout = EncRecordFindLayout(entry->encType, entry->encVersion);
    const uint32_t length = entry->recordLength;
    if (!layout || length < kMinRecordLength || length > kEncImageSize)
        return 2;
    const size_t count = entry->userData.size() / 2;
    const size_t start = 2u * layout->userDataWord + 4;
    // The CRC takes the record's last whole word (word length / 2 - 1, also
    // for an odd length): user data must end before it.
    if (start + count > 2u * (length / 2 - 1))
        return 3;
    std::memset(image, 0, kEncImageSize);
    SetWord(image, 2, static_cast<uint16_t>((entry->encName & 0xFFF0u) | (static_cast<uint32_t>(entry->encType) & 0xFu)));
    SetWord(image, 1, static_cast<uint16_t>(entry->encName >> 16));
    if (entry->encType != 0)
        SetWord(image, 3, static_cast<uint16_t>(entry->encVersion));
    if (!entry->options.empty()) {
        for (const EncOptionValue& value : entry->options) {
            const EncRecordField* field = layout->fields;
            while (field->id != kEndOfFields && static_cast<int32_t>(field->id) != value.id)
                ++field;
            if (field->id == kEndOfFields)
                continue;
            const unsigned bits = std::min<unsigned>(FieldBits(*field), 16u * static_cast<unsigned>(value.words.size()));
            for (unsigned i = 0; i < bits; ++i) {
                const unsigned bit = field->shift + i;
                const size_t word = field->word + bit / 16;
                if (word >= kImageWords)
                    break;
                const uint16_t mask = static_cast<uint16_t>(1u << (bit % 16));
                const bool set = ((value.words[i / 16] >> (i % 16)) & 1u) != 0;
                const uint16_t current = Word(image, word);
                SetWord(image, word, static_cast<uint16_t>(set ? (current | mask) : (current & ~mask)));
            }
        }
    } else {
        // Word 3 holds the layout version of a typed record: the option word
        // must not replace it, or the record would be read with another
        // layout.
        if (entry->encType == 0)
            SetWord(image, 3, static_cast<uint16_t>(entry->encOption >> 16));
        SetWord(image, 4, static_cast<uint16_t>(entry->encOption & 0xFFFF));
    }
    SetWord(image, layout->serialWord, static_cast<uint16_t>(static_cast<uint32_t>(entry->serialNumber) >> 16));
    SetWord(image, layout->serialWord + 1u, static_cast<uint16_t>(static_cast<uint32_t>(entry->serialNumber) & 0xFFFF));
    SetWord(image, layout->userDataWord, static_cast<uint16_t>(count >> 16));
    SetWord(image, layout->userDataWord + 1u, static_cast<uint16_t>(count & 0xFFFF));
    for (size_t i = 0; i < count; ++i) {
        const int high = HexDigit(entry->userData[2 * i]);
        const int low = HexDigit(entry->userData[2 * i + 1]);
        if (high < 0 || low < 0)
            return 6;
        image[start + i] = static_cast<uint8_t>(high << 4 | low);
    }
    SetWord(image, length / 2 - 1, EncRecordCrc(image, length / 2 - 1));
    return 0;
}

void EncInstallBridgeAccess(std::unique_ptr<EncBridgeAccess> access) { InstalledAccess() = std::move(access); }

EncBridgeAccess& EncActiveBridgeAccess()
{
    static NoBridgeAccess none;
    return InstalledAccess() ? *InstalledAccess() : static_cast<EncBridgeAccess&>(none);
}

std::unique_ptr<EncBridgeAccess> MakeSysfsEncBridgeAccess(const std::string& root)
{
    DIR* folder = ::opendir(root.c_str());
    if (!folder)
        return nullptr;
    std::vector<std::pair<std::string, EncBridgeDevice>> found;
    while (const dirent* item = ::readdir(folder)) {
        unsigned domain = 0, bus = 0, device = 0, function = 0;
        char rest = 0;
        if (std::sscanf(item->d_name, "%x:%x:%x.%x%c", &domain, &bus, &device, &function, &rest) != 4)
            continue;
        const std::string path = root + "/" + item->d_name;
        EncBridgeDevice bridge;
        if (!ReadHexFile(path + "/vendor", bridge.vendorId) || !ReadHexFile(path + "/device", bridge.deviceId))
            continue;
        if (bridge.vendorId != kEncBridgeVendor || (bridge.deviceId != kEncBridgeE110 && bridge.deviceId != kEncBridgeE112))
            continue;
        bridge.busNumber = static_cast<int32_t>(bus);
        bridge.deviceNumber = static_cast<int32_t>(device);
        found.emplace_back(path + "/config", bridge);
    }
    ::closedir(folder);
    if (found.empty())
        return nullptr;
    // The order of the PCI addresses, not of the folder listing.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<EncBridgeDevice> devices;
    std::vector<std::string> paths;
    for (auto& [path, device] : found) {
        paths.push_back(path);
        devices.push_back(device);
    }
    return std::make_unique<SysfsBridgeAccess>(std::move(devices), std::move(paths));
}

int EncBridgeEnumerate(int& count, const uint8_t* image, size_t imageLength)
{
    if (!InstalledAccess()) {
        DevEnsureTransportChosen();
        const std::string hostFolder = HostTransportFolder();
        InstalledAccess() = hostFolder.empty() ? MakeSysfsEncBridgeAccess() : MakeHostEncBridgeAccess(hostFolder);
    }
    EncBridgeAccess& access = EncActiveBridgeAccess();
    const std::vector<EncBridgeDevice> devices = access.listBridges();
    for (size_t i = 0; i < devices.size(); ++i) {
        const EncBridgeDevice& device = devices[i];
        if (device.deviceId != kEncBridgeE110 && device.deviceId != kEncBridgeE112)
            continue;
        const int handle = static_cast<int>(i);
        // A bridge that cannot be reached is left out; the others are kept.
        if (!access.open(handle)) {
            LogBridgeSkipped(device, "Enclosure bridge cannot be opened");
            continue;
        }
        const uint16_t first = device.deviceId == kEncBridgeE112 ? 52 : 0;
        EnclosureBridgeEntry entry;
        entry.handle = handle;
        entry.recordLength = (128u - first) * 2u;
        entry.recordOffset = first * 2u;
        uint8_t work[kEncImageSize] = {};
        if (image) {
            std::memcpy(work, image, std::min(imageLength, kEncImageSize));
        } else if (!access.readRecord(handle, first, work)) {
            LogBridgeSkipped(device, "Enclosure bridge record cannot be read");
            continue;
        }
        // A record that fails its check keeps the default identity.
        EncRecordParse(work, &entry);
        entry.busNumber = device.busNumber;
        entry.deviceNumber = device.deviceNumber;
        BridgeList().push_back(std::move(entry));
    }
    count = static_cast<int>(BridgeList().size());
    return 0;
}

int EncBridgeGetEntry(int index, EnclosureBridgeEntry* entry)
{
    if (!entry || !InList(index))
        return 2;
    *entry = BridgeList()[static_cast<size_t>(index)];
    return 0;
}

int EncBridgeCount() { return static_cast<int>(BridgeList().size()); }

int EncBridgeGetMaxUserData(int index, uint32_t& value)
{
    if (!InList(index))
        return 2;
    value = static_cast<uint32_t>(MaxUserDataText(BridgeList()[static_cast<size_t>(index)].recordLength));
    return 0;
}

int EncBridgeBuildImage(int index, const EnclosureBridgeEntry& entry, uint8_t* buffer, size_t size)
{
    if (entry.userData.size() > kEncMaxUserDataText)
        return 3;
    if (!InList(index))
        return 2;
    if (!buffer || size < kEncImageSize)
        return 3;
    uint8_t image[kEncImageSize];
    const int rc = EncRecordBuild(&entry, image);
    if (rc == 0)
        std::memcpy(buffer, image, kEncImageSize);
    return rc;
}

int EncBridgeWriteRecord(int index, const EnclosureBridgeEntry& entry)
{
    if (entry.userData.size() > kEncMaxUserDataText)
        return 3;
    if (!InList(index))
        return 2;
    uint8_t image[kEncImageSize];
    const int rc = EncRecordBuild(&entry, image);
    if (rc != 0)
        return rc;
    const EnclosureBridgeEntry& bridge = BridgeList()[static_cast<size_t>(index)];
    const uint16_t first = static_cast<uint16_t>(bridge.recordOffset / 2);
    if (!EncActiveBridgeAccess().writeRecord(bridge.handle, first, image, bridge.recordLength))
        return 1;
    return 0;
}

void EncBridgeClearList() { BridgeList().clear(); }

int DevEncEnumerateBridges(int& count, const uint8_t* image, size_t imageLength)
{
    return EncBridgeEnumerate(count, image, imageLength);
}

int DevEncBuildImage(int index, const EnclosureBridgeEntry& entry, uint8_t* buffer, size_t size)
{
    return EncBridgeBuildImage(index, entry, buffer, size);
}

int DevEncWriteRecord(int index, const EnclosureBridgeEntry& entry) { return EncBridgeWriteRecord(index, entry); }

namespace orvan_enc {

namespace {

void LogEnclosure(const EnclosureRecord& record, const char* text)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR))
        args.AppendFormat(" void* Enclosure = 0x%p,", static_cast<const void*>(&record));
    std::string line = std::string(text) + std::to_string(record.bridgeIndex);
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "orvan_enc::GetSingleEnclosureData", args.c_str(), line.c_str());
}

} // namespace

int GetSingleEnclosureData(EnclosureRecord& record)
{
    EnclosureBridgeEntry entry;
    if (EncBridgeGetEntry(record.bridgeIndex, &entry) != 0) {
        LogEnclosure(record, "Failed to get data from enclosure no. ");
        return ERR_INTERNAL_ERROR;
    }
    if (entry.encType != -1 && entry.encVersion != -1) {
        if (entry.encName == kEncDefaultName)
            LogEnclosure(record, "EEPROM data invalid for enclosure no. ");
        record.assignFromBridgeEntry(entry);
        return ERR_NONE;
    }
    LogEnclosure(record, "Driver access failure for enclosure no. ");
    return ERR_INTERNAL_ERROR;
}

int _GetEnclosuresData(EnclosureRecord* records, int count)
{
    for (int i = 0; i < count; ++i) {
        records[i].bridgeIndex = i;
        const int rc = GetSingleEnclosureData(records[i]);
        if (rc != 0) {
            const char* text = ErrorConstantToString(rc);
            ORVAN_LOG_ONCE(rc < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, "orvan_enc::_GetEnclosuresData", "", text);
        }
    }
    return 0;
}

} // namespace orvan_enc
