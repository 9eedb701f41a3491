/*
 * Turns an XML description of bridges and boards into a Topology and answers two lookups on the
 * result. LoadTopology reads the file and passes its text to ParseTopology, which walks the root's
 * children and has a Reader turn each one into a BridgeSpec or BoardSpec. Range and spelling
 * checks happen per element in the Reader, while clashes between elements are checked once all of
 * them are collected. The first failure ends the parse, and its message travels up through
 * Reader::error to the caller's error string.
 */
#include "topology.hpp"

#include <pugixml.hpp>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace orvand {

// Returns the bridge that lists the bus among those behind it, or null when none does. The pointer
// leads into the bridges vector, so it holds only while that vector is left unchanged.
const BridgeSpec* Topology::ParentOfBus(int32_t bus) const
{
    for (const BridgeSpec& bridge : bridges)
        for (int32_t b : bridge.buses)
            if (b == bus)
                return &bridge;
    return nullptr;
}

// The pointers follow the order of bridges and, like ParentOfBus's result, die when that vector
// changes.
std::vector<const BridgeSpec*> Topology::EnclosureBridges() const
{
    std::vector<const BridgeSpec*> found;
    for (const BridgeSpec& bridge : bridges)
        if (bridge.enclosure)
            found.push_back(&bridge);
    return found;
}

namespace {

// A number in decimal or with "0x"; false when the text is not one or
// lies outside [low, high].
bool Number(const char* text, long long low, long long high, long long& value)
{
    // An empty string must be refused here: strtoll would give 0 with end already at the
    // terminator, and the test below would take it as a valid zero.
    if (!text || !*text)
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale value would
    // reject good text.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: "0x1F" gives 31, and a leading zero means octal, so
    // "010" gives 8.
    value = std::strtoll(text, &end, 0);
    // The terminator test refuses trailing text such as "12ab". Note that value has been
    // overwritten even when the result is false.
    return errno == 0 && end && *end == '\0' && value >= low && value <= high;
}

// Holds the message of the failed check; error is meaningful only after a method has returned
// false.
struct Reader {
    std::string error;

    // An absent optional attribute succeeds and leaves value untouched, so the caller's initial
    // value serves as the default. That default is not range-checked, which lets it lie outside
    // [low, high] and mark absence.
    bool Attr(const pugi::xml_node& node, const char* name, long long low, long long high, long long& value,
              bool required = true)
    {
        const pugi::xml_attribute attribute = node.attribute(name);
        if (!attribute) {
            if (required)
                error = std::string(node.name()) + ": attribute \"" + name + "\" missing";
            return !required;
        }
        if (!Number(attribute.value(), low, high, value)) {
            error = std::string(node.name()) + ": attribute \"" + name + "\" is not a number in range: \"" +
                    attribute.value() + "\"";
            return false;
        }
        return true;
    }

    bool Bridge(const pugi::xml_node& node, bool enclosure, BridgeSpec& bridge)
    {
        // bus and device need no initial value because they are required: a failed Attr returns
        // before they are read.
        long long bus, device, vendor = enclosure ? kEnclosureBridgeVendor : 0, id = 0;
        if (!Attr(node, "bus", 0, 255, bus) || !Attr(node, "device", 0, 31, device) ||
            !Attr(node, "vendor", 0, 0xFFFF, vendor, enclosure ? false : true) || !Attr(node, "id", 0, 0xFFFF, id))
            return false;
        bridge.bus = static_cast<int32_t>(bus);
        bridge.device = static_cast<int32_t>(device);
        bridge.vendorId = static_cast<uint16_t>(vendor);
        bridge.deviceId = static_cast<uint16_t>(id);
        bridge.enclosure = enclosure;
        if (enclosure && (bridge.vendorId != kEnclosureBridgeVendor ||
                          (bridge.deviceId != kEnclosureBridgeE110 && bridge.deviceId != kEnclosureBridgeE112))) {
            error = "EnclosureBridge: IDs must be 12D8:E110 or 12D8:E112";
            return false;
        }
        // A missing attribute reads as an empty string, so the loop does not run and the empty
        // check after it reports the case.
        std::istringstream buses(node.attribute("buses").value());
        std::string word;
        while (buses >> word) {
            long long b;
            // A bus behind a bridge must have a higher number than the bridge's own: on bus 2, "3
            // 4" passes and "2" fails. Each step from a bus to its parent bridge's bus therefore
            // goes down, so a walk upwards cannot loop.
            if (!Number(word.c_str(), 0, 255, b) || b <= bus) {
                error = std::string(node.name()) + ": bad bus \"" + word + "\" behind bus " + std::to_string(bus);
                return false;
            }
            bridge.buses.push_back(static_cast<int32_t>(b));
        }
        if (bridge.buses.empty()) {
            error = std::string(node.name()) + ": attribute \"buses\" missing";
            return false;
        }
        // Record and upperFilters are read for enclosure bridges only; on other bridges they are
        // ignored without an error.
        if (enclosure) {
            if (const pugi::xml_node record = node.child("Record")) {
                long long name = 0x1FFFFF0, type = 0, version = 0, serial = -1;
                if (!Attr(record, "EncName", 0, UINT32_MAX, name, false) || !Attr(record, "EncType", 0, 15, type, false) ||
                    !Attr(record, "EncVersion", 0, 0xFFFF, version, false) ||
                    !Attr(record, "SerialNumber", INT32_MIN, UINT32_MAX, serial, false))
                    return false;
                bridge.record.encName = static_cast<uint32_t>(name);
                bridge.record.encType = static_cast<int32_t>(type);
                bridge.record.encVersion = static_cast<int32_t>(version);
                // The accepted range covers both signed and unsigned spellings of 32 bits, and the
                // cast through uint32_t folds them together: -1 and 4294967295 both store -1.
                bridge.record.serialNumber = static_cast<int32_t>(static_cast<uint32_t>(serial));
                bridge.record.userData = record.attribute("UserData").value();
            }
            std::istringstream filters(node.attribute("upperFilters").value());
            for (std::string filter; filters >> filter;)
                bridge.upperFilters.push_back(filter);
        }
        return true;
    }

    // Fills board step by step, so after a false return it may be half filled and must be
    // discarded, as ParseTopology does.
    bool Board(const pugi::xml_node& node, BoardSpec& board)
    {
        const std::string kind = node.attribute("kind").value();
        if (kind == "legacy")
            board.kind = BoardKind::Legacy;
        else if (kind == "avalon")
            board.kind = BoardKind::Avalon;
        else if (kind == "unknown")
            board.kind = BoardKind::Unknown;
        else {
            error = "Board: kind must be legacy, avalon or unknown, not \"" + kind + "\"";
            return false;
        }
        // The slot's -1 and the scan's 0 lie outside the ranges accepted below, so they can only
        // mean that the attribute was absent.
        long long model = 0, bus, device, slot = -1, rate = 10000, scan = 0;
        if (!Attr(node, "model", 0, UINT32_MAX, model, false) || !Attr(node, "bus", 0, 255, bus) ||
            !Attr(node, "device", 0, 31, device) || !Attr(node, "slot", 0, 31, slot, false) ||
            !Attr(node, "rate", 0, 10000000, rate, false) || !Attr(node, "scan", 4, 65536, scan, false))
            return false;
        board.rate = static_cast<uint64_t>(rate);
        // Depends on the attribute's presence, not its value: writing rate="10000" stores the same
        // rate as leaving it out, but turns this off.
        board.followSampleClock = !node.attribute("rate");
        board.scan = static_cast<uint32_t>(scan);
        board.model = static_cast<uint32_t>(model);
        board.bus = static_cast<int32_t>(bus);
        board.device = static_cast<int32_t>(device);
        board.slot = static_cast<int32_t>(slot);
        board.baseEeprom = node.attribute("baseEeprom").value();
        board.conEeprom = node.attribute("conEeprom").value();
        // Both names must be single path components. An absent attribute gives an empty name,
        // which passes.
        for (const auto& [attribute, name] : {std::pair{"baseEeprom", &board.baseEeprom}, std::pair{"conEeprom", &board.conEeprom}}) {
            if (name->find('/') != std::string::npos || *name == "." || *name == "..") {
                error = std::string("Board: ") + attribute + " names a file of the EEPROM folder, not a path: \"" + *name + "\"";
                return false;
            }
        }
        const std::string absent = node.attribute("absentChips").value();
        if (!absent.empty() && absent != "answer" && absent != "none") {
            error = "Board: absentChips must be answer or none, not \"" + absent + "\"";
            return false;
        }
        // Leaving the attribute out has the same effect as "none".
        board.absentChipsAnswer = absent == "answer";
        // A written 0 is refused by the lower bound of 1, so 0 here means no receiver was given,
        // and the board kind matters only when one was.
        long long gps = 0;
        if (!Attr(node, "gpsReceiver", 1, 4000000, gps, false))
            return false;
        if (gps && board.kind != BoardKind::Legacy) {
            error = "Board: gpsReceiver needs a legacy board";
            return false;
        }
        board.gpsReceiver = static_cast<uint32_t>(gps);
        long long firmware = 1;
        if (!Attr(node, "firmware", 0, 0xFFFF, firmware, false))
            return false;
        board.firmware = static_cast<uint32_t>(firmware);
        std::istringstream faults(node.attribute("faults").value());
        std::string fault;
        while (faults >> fault) {
            if (fault != "properties") {
                error = "Board: unknown fault \"" + fault + "\"";
                return false;
            }
            board.faults.push_back(fault);
        }
        return true;
    }
};

} // namespace

// Builds into a local result and moves it out after the last check, so a failed parse leaves the
// caller's topology as it was.
bool ParseTopology(const std::string& text, Topology& topology, std::string& error)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_string(text.c_str());
    if (!parsed) {
        error = std::string("not XML: ") + parsed.description() + " at offset " + std::to_string(parsed.offset);
        return false;
    }
    const pugi::xml_node root = document.child("OrvandTopology");
    if (!root) {
        error = "root element \"OrvandTopology\" missing";
        return false;
    }
    Topology result;
    Reader reader;
    for (const pugi::xml_node& node : root.children()) {
        const std::string name = node.name();
        if (name == "RootPort" || name == "Bridge" || name == "EnclosureBridge") {
            BridgeSpec bridge;
            if (!reader.Bridge(node, name == "EnclosureBridge", bridge)) {
                error = reader.error;
                return false;
            }
            result.bridges.push_back(std::move(bridge));
        } else if (name == "Board") {
            BoardSpec board;
            if (!reader.Board(node, board)) {
                error = reader.error;
                return false;
            }
            result.boards.push_back(std::move(board));
        } else if (node.type() == pugi::node_element) {
            error = "unknown element \"" + name + "\"";
            return false;
        }
    }
    // A bus has one bridge above it, and a place holds one device.
    std::set<int32_t> buses;
    // A number repeated within one bridge's own list, such as "3 3", is refused here too.
    for (const BridgeSpec& bridge : result.bridges)
        for (int32_t bus : bridge.buses)
            if (!buses.insert(bus).second) {
                error = "bus " + std::to_string(bus) + " lies behind two bridges";
                return false;
            }
    std::set<std::pair<int32_t, int32_t>> places;
    // Bridges go in before the boards, so a board is refused at a bridge's bus and device as well
    // as at an earlier board's.
    for (const BridgeSpec& bridge : result.bridges)
        places.insert({bridge.bus, bridge.device});
    for (const BoardSpec& board : result.boards)
        if (!places.insert({board.bus, board.device}).second) {
            error = "two devices at bus " + std::to_string(board.bus) + " device " + std::to_string(board.device);
            return false;
        }
    topology = std::move(result);
    return true;
}

bool LoadTopology(const std::string& path, Topology& topology, std::string& error)
{
    pugi::xml_document document;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    if (!ParseTopology(text, topology, error)) {
        // Puts the path in front of the parser's message, which knows only the text and not where
        // it came from.
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace orvand
