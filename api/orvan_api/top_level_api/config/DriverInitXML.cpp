/*
 * Merges the configuration store with the API configuration document and describes the simulated
 * boards and enclosures from the result. ReadApiConfig settles the simulation mode and the two
 * description texts, the store's taking precedence over the file's, writes the mode back to the
 * store and hands the texts to ApplySimulatedEnclosures and ApplySimulatedBoards. Those parse them
 * as XML and fill the numbered records, after which AssignSimulatedBoardSlots settles the slots.
 * Enclosures must come before boards, because the slot assignment works on the enclosure records.
 * Flags, documents and counts live in shared state that a new run overwrites.
 */
#include "DriverInitXML.h"

#include "ApiConfig.h"
#include "orvan_dev.h"
#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "DocumentCache.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"
#include "source_tag.h"
#include "uni_convert.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

ORVAN_SOURCE_TAG();

// A fraction from 0.0 to 1.0, set again by each ReadApiConfig that gets as far as the simulation
// settings.
float simulatedAIScale = 0.8f;

namespace {

ApiConfigData g_apiConfigData;

constexpr const char* kSimNormal = "SIMMODE_NORMAL";
constexpr const char* kSimOff = "SIMMODE_OFF";
constexpr const char* kSimForce = "SIMMODE_FORCE";

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Unsigned code: hexadecimal after "0x"/"0X", else decimal; 0 on failure.
uint32_t ReadCode(const std::string& text)
{
    // The prefix decides the base, so "0x10" gives 16 and "10" gives 10. Callers cannot tell a
    // failed parse from a real 0.
    uint32_t value = 0;
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!(hex ? uni::ParseUIntHexOrDec(text, value, 0) : uni::ParseUInt(text, value, 0)))
        value = 0;
    return value;
}

uint32_t ReadUnsignedDecimal(const std::string& text)
{
    uint32_t value = 0;
    return uni::ParseUInt(text, value, 0) ? value : 0;
}

int32_t ReadSignedDecimal(const std::string& text)
{
    int32_t value = 0;
    return uni::ParseInt(text, value, 0) ? value : 0;
}

// The decimal number at the start of text (an optional sign and digits,
// whatever follows); false when there is none or it does not fit an int.
bool ReadLeadingNumber(const char* text, long long& number)
{
    // The first character after the sign must be a digit, since strtoll would otherwise skip
    // blanks or return 0 for no number. "3abc" gives 3. The number is written before the range
    // check, so it counts only when the result is true.
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    errno = 0;
    number = std::strtoll(text, nullptr, 10);
    return errno != ERANGE && number >= INT_MIN && number <= INT_MAX;
}

bool StartsWithId(const char* name) { return name[0] == 'I' && name[1] == 'D'; }

// A key of the board element: its text, or its attribute of KEY.
std::string KeyAttribute(const pugi::xml_node& key, const char* name, bool& present)
{
    // A missing KEY element needs no check by the caller: a null node yields a null attribute,
    // which is reported as not present.
    const pugi::xml_attribute attribute = key.attribute(name);
    present = static_cast<bool>(attribute);
    return present ? std::string(attribute.value()) : std::string();
}

void CopyText(char* field, size_t size, const std::string& text)
{
    // Clearing the whole field removes the rest of a longer earlier text and supplies the
    // terminator, as at most size - 1 bytes are copied. The size must be at least 1.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Fills one board record from its element. Some fields keep their earlier value when the element
// does not give them (the two model ids, the channel modules, and the name, feature words and
// simulation text without a KEY); the others go back to -1, 0 or empty. A record used before
// therefore does not start from scratch, which matters when a description is applied again or
// appended.
void ApplyBoardElement(const pugi::xml_node& element, BoardFeatures& features)
{
    BoardIdentity& identity = features.identity;

    const pugi::xml_node enc = element.child("EncNumber");
    // A missing element gives -1, but one whose text does not parse gives 0. For slots the two
    // differ: AssignSimulatedBoardSlots looks for a free slot for -1 and leaves 0 alone.
    features.enclosureNumber = enc ? static_cast<int32_t>(ReadUnsignedDecimal(xpugi::node_text(enc))) : -1;
    const pugi::xml_node slot = element.child("SlotNumber");
    features.slotNumber = slot ? static_cast<int32_t>(ReadUnsignedDecimal(xpugi::node_text(slot))) : -1;

    const pugi::xml_node key = element.child("KEY");
    bool present = false;
    std::string text = KeyAttribute(key, "BaseModel", present);
    if (present)
        identity.baseModelId = static_cast<int32_t>(ReadCode(text));
    text = KeyAttribute(key, "BaseVersion", present);
    // An empty attribute counts as missing here, so it gives -1 and not the 0 that ReadCode would
    // return.
    identity.baseVersion = present && !text.empty() ? static_cast<int32_t>(ReadCode(text)) : -1;
    text = KeyAttribute(key, "ConModel", present);
    if (present)
        identity.conModelId = static_cast<int32_t>(ReadCode(text));
    text = KeyAttribute(key, "ConVersion", present);
    identity.conVersion = present && !text.empty() ? static_cast<int32_t>(ReadCode(text)) : -1;
    text = KeyAttribute(key, "FeatureSet", present);
    identity.featureSet = present && !text.empty() ? static_cast<int32_t>(ReadCode(text)) : -1;
    if (key) {
        CopyText(identity.boardName, sizeof identity.boardName, "Unknown Simulated");
        std::fill(std::begin(features.featureWords), std::end(features.featureWords), 0u);
        CopyText(features.simulationText, sizeof features.simulationText, "Simulation");
    }

    const pugi::xml_node canFile = element.child("CANDataFile");
    CopyText(features.canDataFile, sizeof features.canDataFile, canFile ? xpugi::node_text(canFile) : std::string());

    const pugi::xml_node firmware = element.child("FWRevision");
    features.firmwareRevision = firmware ? ReadCode(xpugi::node_text(firmware)) : 0;
    const pugi::xml_node serial = element.child("SerialNumber");
    identity.baseSerialNumber = serial ? ReadCode(xpugi::node_text(serial)) : 0;
    const pugi::xml_node conSerial = element.child("ConSerialNumber");
    identity.conSerialNumber = conSerial ? ReadCode(xpugi::node_text(conSerial)) : 0;

    // Set to 0 first, so a missing SimType and an unknown text both end as 0.
    features.simulationType = 0;
    if (const pugi::xml_node type = element.child("SimType")) {
        const std::string value = xpugi::node_text(type);
        if (SameText(value, "preinit"))
            features.simulationType = 1;
        else if (SameText(value, "preinit+marker"))
            features.simulationType = 2;
    }

    features.shortedInputFaultChannel = -1;
    features.shortedInputFaultFraction = 0.0;
    if (const pugi::xml_node fault = element.child("ShortedInputFault")) {
        features.shortedInputFaultChannel = fault.attribute("Channel").as_int(-1);
        features.shortedInputFaultFraction = fault.attribute("Fraction").as_double(0.0);
    }

    if (const pugi::xml_node modules = element.child("ChannelModules")) {
        // Cleared only when the element exists, so an empty ChannelModules element removes the
        // earlier modules while a missing one keeps them. Of two children with the same name the
        // later one stays.
        features.channelModules.clear();
        for (const pugi::xml_node module : modules.children()) {
            if (module.type() == pugi::node_element && *module.name())
                features.channelModules[module.name()] = xpugi::node_text(module);
        }
    }
}

// Updates one enclosure record; the caller has checked that number names one. Name, slot count,
// slot offset, serial number and user data keep their values when not given, while type and
// version fall back to -1.
void ApplyEnclosureElement(const pugi::xml_node& element, int number, OrvanEnclosureMgr& manager)
{
    EnclosureRecord& record = manager.getEnclosure(number);
    const pugi::xml_node key = element.child("KEY");
    if (const pugi::xml_attribute name = key.attribute("EncName"))
        record.encName = ReadCode(name.value());
    if (const pugi::xml_attribute slots = key.attribute("UserSlotCnt"))
        record.userSlotCount = ReadSignedDecimal(slots.value());
    if (const pugi::xml_attribute offset = key.attribute("SlotNoOffset"))
        record.slotNoOffset = ReadSignedDecimal(offset.value());
    if (const pugi::xml_node serial = element.child("SerialNumber")) {
        const uint32_t value = ReadCode(xpugi::node_text(serial));
        // All bits set asks for a serial number derived from the record: enclosure 3 gets 4.
        record.serialNumber = value == 0xFFFFFFFFu ? number + 1 : static_cast<int32_t>(value);
    }
    if (const pugi::xml_node userData = element.child("UserData"))
        record.userData = xpugi::node_text(userData);
    const pugi::xml_node type = element.child("EncType");
    record.encType = type ? static_cast<int32_t>(ReadUnsignedDecimal(xpugi::node_text(type))) : -1;
    const pugi::xml_node version = element.child("EncVersion");
    record.encVersion = version ? static_cast<int32_t>(ReadUnsignedDecimal(xpugi::node_text(version))) : -1;

    // Options are defined per type and version, so without both there is nothing to look them up
    // by, and the record keeps the options it had.
    if (record.encType == -1 || record.encVersion == -1)
        return;
    std::vector<EncOptionValue> options;
    if (const EncTypeOptions* defined = manager.findTypeOptionsByType(record.encType, record.encVersion)) {
        for (const EncOptionDef& option : defined->optionDefs) {
            // Each defined option gets an entry, starting from its default; a child element with
            // the option's name replaces that by the value of the named choice.
            int32_t value = option.defaultValue;
            if (const pugi::xml_node given = element.child(option.name.c_str()))
                value = manager.findChoiceValueByType(record.encType, record.encVersion, option.id,
                                                      xpugi::node_text(given));
            // One word per option, as a value set through the option items:
            // the property document names a one-word setting by its choice.
            options.push_back({option.id, option.defaultValue, {static_cast<uint16_t>(value)}});
        }
    }
    // Replaces the whole list. When the manager knows no options for this type and version, the
    // list becomes empty.
    record.options = std::move(options);
}

// Turns an element of the file back into text, so that descriptions from the file and from the
// store take the same path through the ApplySimulated functions. The element becomes the root
// there and its children are the entries.
std::string ElementText(const pugi::xml_node& node) { return xpugi::node_to_string(node, false); }

void SetFlags(uint8_t* flags, size_t count, const pugi::xml_node& node)
{
    // Just "true", in any case, sets the flags. A null node clears them, which ReadApiConfig uses
    // for its reset. The flags are bytes, so callers can pass sizeof the array as the count.
    const bool set = node && SameText(xpugi::node_text(node), "true");
    std::fill(flags, flags + count, static_cast<uint8_t>(set ? 1 : 0));
}

// "false", "force" and "true" of the old switch (exact); another text is
// taken as the mode text itself.
std::string EnabledToMode(const std::string& text)
{
    if (text == "false")
        return kSimOff;
    if (text == "force")
        return kSimForce;
    if (text == "true")
        return kSimNormal;
    // The exact comparison matters: "True" comes through unchanged, matches no mode name in
    // ReadApiConfig and so ends as off.
    return text;
}

float ReadAIScale(const pugi::xml_node& node)
{
    double percent = 80.0;
    if (node) {
        const std::string text = xpugi::node_text(node);
        double value = 0.0;
        const char* end = text.data() + text.size();
        const auto parsed = std::from_chars(text.data(), end, value);
        // The number must fill the whole text: "50" gives 0.5, whereas "50%" is ignored and leaves
        // 0.8. A number out of range is clamped, so "150" gives 1.0.
        if (!text.empty() && parsed.ec == std::errc() && parsed.ptr == end)
            percent = value;
    }
    percent = std::clamp(percent, 0.0, 100.0);
    return static_cast<float>(percent / 100.0);
}

} // namespace

ApiConfigData::ApiConfigData()
{
    // Each entry needs a document of its own from the start, because the resets call through these
    // pointers without a check.
    for (auto& document : virtualTargetDocuments)
        document = std::make_shared<pugi::xml_document>();
}

ApiConfigData& GetApiConfigData() { return g_apiConfigData; }

bool IsResultTypeVerbose() { return g_apiConfigData.resultTypeVerbose != 0; }

void ResetVirtualTargetDocuments()
{
    // Empties the documents but keeps the objects, so holders of the shared pointers see an empty
    // document and node handles taken from it earlier are no longer valid.
    for (auto& document : g_apiConfigData.virtualTargetDocuments)
        document->reset();
}

int32_t ReadApiConfig()
{
    ApiConfigData& data = g_apiConfigData;
    // Reset before the file is loaded, so that a run ending with -1 below leaves no flags from an
    // earlier one. Simulated boards, enclosures and the store's mode are untouched in that case.
    data.resultTypeVerbose = 0;
    data.virtualTargetDocuments[0]->reset();
    data.virtualTargetDocuments[4]->reset();
    SetFlags(data.forceUpdateChannel, sizeof data.forceUpdateChannel, pugi::xml_node());
    SetFlags(data.forceUpdateAcquisition, sizeof data.forceUpdateAcquisition, pugi::xml_node());

    OrvanConfig& config = OrvanConfig::Obtain();
    std::string mode = kSimNormal;
    std::string enclosures;
    std::string boards;
    if (config.find(config_keys::SimulatedBoards)) {
        boards = config.getString(config_keys::SimulatedBoards);
        if (config.find(config_keys::SimulatedEnclosures))
            enclosures = config.getString(config_keys::SimulatedEnclosures);
    }
    if (config.find(config_keys::SimulationMode))
        mode = config.getString(config_keys::SimulationMode);

    pugi::xml_document* document = LoadApiConfigXML();
    if (!document)
        return -1;
    const pugi::xml_node configuration = document->document_element().child("Configuration");

    const pugi::xml_node logger = configuration.child("Logger");
    static const struct {
        const char* key;
        const char* item;
        bool clearWhenAbsent;
    } kLoggerKeys[] = {
        {"LogType", "LogType", false},
        {"LogAppend", "LogAppend", false},
        {"LogFile", "LogFileLocation", true},
        {"CmdLogFile", "CmdLogFileLocation", true},
        {"LogLevel", "LogLevel", false},
    };
    // The two file locations are also written when their element is missing; the other three items
    // then keep their setting. A missing Logger element acts as if all five were missing.
    for (const auto& entry : kLoggerKeys) {
        const pugi::xml_node node = logger.child(entry.key);
        if (node)
            nested::SetParamStruct_str("Driver/API", entry.item, xpugi::node_text(node));
        else if (entry.clearWhenAbsent)
            nested::SetParamStruct_str("Driver/API", entry.item, "");
    }

    const pugi::xml_node misc = configuration.child("Misc");
    // A switch of the file given as "true" or "false" (any case); other texts
    // leave the store as it is.
    const auto applySwitch = [&](const char* key, const char* element) {
        if (!config.find(key))
            return;
        if (const pugi::xml_node node = misc.child(element)) {
            const std::string text = xpugi::node_text(node);
            if (SameText(text, "false"))
                config.setValue(key, "false");
            else if (SameText(text, "true"))
                config.setValue(key, "true");
        }
    };
    applySwitch(config_keys::AllowCachedMergeResult, "CacheMergeResult");
    applySwitch(config_keys::I2CRawEEPROMAccess, "I2CRawEEPROMAccess");
    // The I2C hang-check time-out the driver's board handles get at their
    // open: a whole number of milliseconds from 0 (off) to 60000; without
    // one, or with another text, the default.
    int32_t hangCheckMs = kDevI2CHangCheckDefaultMs;
    if (const pugi::xml_node node = misc.child("I2CHangCheckTimeout")) {
        const std::string text = xpugi::node_text(node);
        // The order of the tests protects stoi: it runs only on one to five digits, so it can
        // neither throw nor overflow. "60000" is taken, "60001" and "-1" leave the default.
        if (!text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos &&
            std::stoi(text) <= 60000)
            hangCheckMs = std::stoi(text);
    }
    DevSetI2CHangCheckMs(hangCheckMs);
    // Without the element the value stays 0 from the reset above; with it, every text but "Terse"
    // means verbose.
    if (const pugi::xml_node resultType = misc.child("ResultType"))
        data.resultTypeVerbose = SameText(xpugi::node_text(resultType), "Terse") ? 0 : 1;

    const pugi::xml_node simulation = configuration.child("Simulation");
    const pugi::xml_node fileEnclosures = simulation.child("SimulatedEnclosures");
    const pugi::xml_node fileBoards = simulation.child("SimulatedBoards");
    // Off drops even the descriptions of the store. Force and normal let the store's texts win and
    // fill empty ones from the file. Only normal lets the file change the mode, and only when the
    // store describes no boards.
    if (SameText(mode, kSimOff)) {
        enclosures.clear();
        boards.clear();
    } else if (SameText(mode, kSimForce)) {
        if (enclosures.empty() && fileEnclosures)
            enclosures = ElementText(fileEnclosures);
        if (boards.empty() && fileBoards)
            boards = ElementText(fileBoards);
    } else if (SameText(mode, kSimNormal)) {
        if (boards.empty()) {
            if (const pugi::xml_node fileMode = simulation.child("SimulationMode"))
                mode = xpugi::node_text(fileMode);
            else if (const pugi::xml_node enabled = simulation.child("Enabled"))
                mode = EnabledToMode(xpugi::node_text(enabled));
        }
        // This also runs when the file has just changed the mode. If it switched to off, the texts
        // are filled in but not applied, as the final mode is tested again below.
        if (boards.empty() && fileBoards)
            boards = ElementText(fileBoards);
        if (enclosures.empty() && fileEnclosures)
            enclosures = ElementText(fileEnclosures);
    }

    // The scale comes from the file's board element even when the board descriptions come from the
    // store; without that element it is 0.8.
    simulatedAIScale = ReadAIScale(fileBoards.child("AIScale"));

    const pugi::xml_node update = configuration.child("ParamUpdate");
    SetFlags(data.forceUpdateAcquisition, sizeof data.forceUpdateAcquisition, update.child("ForceUpdateAcquisition"));
    SetFlags(data.forceUpdateChannel, sizeof data.forceUpdateChannel, update.child("ForceUpdateChannel"));

    // The next use reads the file again.
    DocumentCache::ResetApiConfig();

    // A text that names none of the three modes ends as off. The settled mode goes back to the
    // store, so the next run starts from it: once the file has switched normal to off, later runs
    // stay off until the store is changed.
    const int normalised = SameText(mode, kSimNormal) ? SIMMODE_NORMAL : SameText(mode, kSimForce) ? SIMMODE_FORCE : SIMMODE_OFF;
    if (config.find(config_keys::SimulationMode))
        config.setValue(config_keys::SimulationMode, SimulationModeToText(normalised));

    if (normalised != SIMMODE_OFF) {
        ApplySimulatedEnclosures(enclosures, false);
        ApplySimulatedBoards(boards, false);
    }
    return 0;
}

// Fills board records from a document whose root has one child per board, such as ID0 or IDDEMO.
// Without append it also restarts BoardCount and assigns the slots; with append it only writes the
// records, leaving count and slots as they are.
int32_t ApplySimulatedBoards(const std::string& text, bool append)
{
    pugi::xml_document document;
    // A text that does not parse, an empty one included, returns before BoardCount is reset, so
    // the earlier boards remain.
    if (!document.load_string(text.c_str()))
        return ERROR_XML_PARSING_FAILED;
    if (!append)
        BoardCount = 0;
    for (const pugi::xml_node element : document.document_element().children()) {
        if (element.type() != pugi::node_element)
            continue;
        const char* name = element.name();
        if (!StartsWithId(name))
            continue;
        // The number in the name picks the record: "ID2" fills record 2. "IDDEMO" must match
        // exactly here, and a name without a number after "ID" is skipped and not counted.
        long long number = 0;
        if (std::strcmp(name, "IDDEMO") == 0)
            number = kVirtualBoard;
        else if (!ReadLeadingNumber(name + 2, number))
            continue;
        if (number < 0 || number > kVirtualBoard)
            continue;
        ApplyBoardElement(element, *GetBoardFeatures(static_cast<int>(number)));
        // Counts elements, not the highest number. The slot assignment walks the records from 0 up
        // to this count, so it relies on boards being numbered from 0 without gaps.
        if (!append)
            ++BoardCount;
    }
    if (!append)
        AssignSimulatedBoardSlots();
    return ERR_NONE;
}

int32_t ApplySimulatedEnclosures(const std::string& text, bool append)
{
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
    // Unlike the board count, this is reset before parsing, so an empty or unreadable text leaves
    // no enclosures.
    if (!append)
        manager.setEnclosureCount(0);
    pugi::xml_document document;
    if (!document.load_string(text.c_str()))
        return ERROR_XML_PARSING_FAILED;
    for (const pugi::xml_node element : document.document_element().children()) {
        if (element.type() != pugi::node_element)
            continue;
        const char* name = element.name();
        if (!StartsWithId(name))
            continue;
        long long number = 0;
        // Matches by prefix and without regard to case, though the leading "ID" must be in
        // capitals, so "IDdemo1" also means the virtual enclosure.
        if (strncasecmp(name, "IDDEMO", 6) == 0)
            number = kVirtualEnclosure;
        else if (!ReadLeadingNumber(name + 2, number))
            continue;
        // A number outside the records is counted but describes nothing.
        if (number >= 0 && number <= kVirtualEnclosure)
            ApplyEnclosureElement(element, static_cast<int>(number), manager);
        if (!append)
            manager.setEnclosureCount(manager.getEnclosureCount() + 1);
    }
    return ERR_NONE;
}

// Settles the slots in two passes: the first reserves the slots that boards ask for, the second
// hands out free ones to boards left at -1. With a single pass, a board without a wish could take
// a slot that a later board names.
void AssignSimulatedBoardSlots()
{
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
    manager.resetSlotUsage();
    // Boards whose enclosure number names no enclosure record share a
    // scratch record of this run, so that the manager's shared empty record
    // is never marked.
    EnclosureRecord outside;
    auto isRecord = [](int32_t enclosure) { return enclosure >= 0 && enclosure < kEnclosureRecordCount; };
    auto recordOf = [&](int32_t enclosure) -> EnclosureRecord& {
        return isRecord(enclosure) ? manager.getEnclosure(enclosure) : outside;
    };

    // BoardCount counts elements, repeated ones too, and so can exceed the number of records; the
    // clamp keeps both loops inside them.
    const int count = std::clamp<int>(BoardCount, 0, kBoardRecordCount);
    for (int board = 0; board < count; ++board) {
        BoardFeatures& features = *GetBoardFeatures(board);
        const int32_t slot = features.slotNumber;
        if (slot == -1 || slot == 0)
            continue;
        // Slot 1 is not granted on request; the board joins those waiting for a free slot.
        if (slot == 1) {
            features.slotNumber = -1;
            continue;
        }
        EnclosureRecord& record = recordOf(features.enclosureNumber);
        // The lower board number wins: if boards 0 and 1 both ask for slot 5 of one enclosure,
        // board 1 goes to -1 and gets another slot below.
        if (record.isSlotUsed(slot))
            features.slotNumber = -1;
        else
            record.setSlotUsed(slot, true);
    }
    for (int board = 0; board < count; ++board) {
        BoardFeatures& features = *GetBoardFeatures(board);
        // A board without an enclosure record has no slots to search and stays at -1.
        if (features.slotNumber != -1 || !isRecord(features.enclosureNumber))
            continue;
        const int slot = manager.findFreeSlot(features.enclosureNumber);
        if (slot != -1) {
            features.slotNumber = slot;
            // Marked at once, so that the search for the next board does not return the same slot.
            // When no slot is free, the board keeps -1.
            manager.getEnclosure(features.enclosureNumber).setSlotUsed(slot, true);
        }
    }
}
