/*
 * Fills the board's groups and default acquisition control by nested table walks, each level's
 * handler starting the walk of the next. ReadGroup creates a group before walking it, and
 * GroupItem finds that group again by the parent element's name and stores the leaf through
 * StoreItem. The AcqItem arrays serve twice, as the source of the dispatch rows and as the
 * description of how a leaf converts. In the default control part the channel argument carries the
 * board role, and the context slot carries the group being filled. A key that already exists ends
 * the walk it occurs in with -1.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// "AcquisitionProperties": the group "AcqProp" with its property "Timing",
// one group per routed signal line or internal signal, and the default
// acquisition control of each board role.

#include "PropertyXMLReaders.h"
#include "XMLReaderSupport.h"

#include <iterator>
#include <string>
#include <strings.h>

namespace {

using namespace xmlread;

// One leaf of a group or of "Timing": its converter and value category.
struct AcqItem {
    const char* name;
    // The function name under which the item's log records appear; it takes no part in the
    // dispatch.
    const char* handler;
    Convert convert;
    // The keyword group handed to the lookup. It has no effect on the value when lookup is false.
    uint32_t context;
    // False passes a null lookup to the converter, so that only numbers convert and a text such as
    // "Auto" is skipped. Text items ignore it.
    bool lookup;
};

constexpr uint32_t kAny = 0xFFFF0000u;
constexpr auto D = Convert::UInt32;
constexpr auto F = Convert::Float;

constexpr AcqItem kAcqPropItems[] = {
    {"SystemClk", "ProcessAcqPropBoard_f", F, kAny, false},
    {"SampleRate", "ProcessAcqPropBoard_f", F, kAny, false},
    {"OverSampling", "ProcessAcqOversampling", D, 0xC0000, true},
    {"ADCFeatures", "ProcessAcqPropBoard_f", F, kAny, false},
    {"SampleRateDivider", "ProcessAcqPropBoard_ui32", D, kAny, false},
    {"StartCounter", "ProcessAcqPropBoard_ui32", D, kAny, false},
    {"StartDelay", "ProcessAcqPropBoard_f", F, kAny, false},
    {"ResolutionAI", "ProcessAcqPropBoard_ui32", D, kAny, false},
    {"OperationMode", "ProcessAcqPropOperationMode", D, 0x10000, true},
    {"ExtTrigger", "ProcessAcqPropExtTrigger", D, 0x20000, true},
    {"ExtClk", "ProcessAcqPropExtClk", D, 0x30000, true},
    {"StartCondition", "ProcessAcqPropStartCond", D, 0x40000, true},
};

// "Divider" and "DivHigh" are lists of floats here. In the default acquisition control the same
// names are read as single keyword values by XML2NamedElements_DW.
constexpr AcqItem kSignalItems[] = {
    {"Source", "ProcessAcqPropAcqSignalSource", D, 0x50000, true},
    {"Inverted", "ProcessAcqPropAcqSignalRoutingToggle", D, 0x60000, true},
    {"Divider", "ProcessAcqPropAcqSignalRoutingFloat", F, kAny, false},
    {"DivHigh", "ProcessAcqPropAcqSignalRoutingFloat", F, kAny, false},
    {"Inverted_Input", "ProcessAcqPropAcqSignalRoutingToggle", D, 0x60000, true},
    {"StartSync", "ProcessAcqPropAcqSignalRoutingToggle", D, 0x60000, true},
    {"GlitchFilt", "ProcessAcqPropAcqSignalRoutingToggle", D, 0x60000, true},
};

constexpr AcqItem kTimingItems[] = {
    {"TimeSource", "ProcessAcqTimTimeSource", D, 0x70000, true},
    {"OptionIrig", "ProcessAcqTimOptionIrig", D, 0x80000, true},
    {"OptionGPS", "ProcessAcqTimOptionGPS", D, 0x90000, true},
    {"OptionGPSUart", "ProcessAcqTimFloat", F, kAny, false},
    {"OptionExtClkSrc", "ProcessAcqTimOptionExtClkSrc", D, 0xA0000, true},
    {"OptionExtClkDiv", "ProcessAcqTimFloat", F, kAny, false},
    {"GPSReset", "ProcessAcqTimStringlist", Convert::Text, 0, false},
    {"GPSReceiverInit", "ProcessAcqTimStringlist", Convert::Text, 0, false},
    {"IrigOut", "ProcessAcqTimIrigOut", D, 0x60000, true},
    {"Enable", "ProcessAcqTimEnable", D, 0x60000, true},
    {"PropCoeff", "ProcessAcqTimFloat", F, kAny, false},
    {"IntCoeff", "ProcessAcqTimFloat", F, kAny, false},
    {"ControlValue", "ProcessAcqTimFloat", F, kAny, false},
    {"CorrLimit", "ProcessAcqTimFloat", F, kAny, false},
    {"DelayComp", "ProcessAcqTimFloat", F, kAny, false},
};

// Compares without regard to case, as the table dispatch does, so a name that reached a handler
// through the rows is found here too.
template <size_t N>
const AcqItem* FindItem(const AcqItem (&items)[N], const char* name)
{
    for (const AcqItem& item : items)
        if (strcasecmp(item.name, name) == 0)
            return &item;
    return nullptr;
}

void Arguments(Records& log, pugi::xml_node node, void* pBd, int nChannelNo, int nIndex)
{
    log.node(node).board(pBd).integer("nChannelNo", nChannelNo).integer("nIndex", nIndex);
}

// Creates the property key in place (refused when it is there) and fills it
// from the element.
int StoreItem(Records& log, const AcqItem& item, Prop::PropertyMap& place, pugi::xml_node node)
{
    const char* key = node.name();
    // Tested before the index operator, which would create the key and hide that it was there.
    if (place.find(key) != place.end()) {
        log.writeNamed(LOG_LEVEL_ERROR, "Key already exists : ", "sName", key);
        return -1;
    }
    Prop::Property& property = place[key];
    XML2Attributes(property.attributes, node);
    // The lookup is chosen per item, so one converter serves both keyword items and plain numbers.
    const fpFloatStringLookup lookup = item.lookup ? LookupAcqValueName : nullptr;
    switch (item.convert) {
    case Convert::UInt32:
        // The converter results are not passed on: a value that does not convert leaves a shorter
        // list and the walk goes on.
        XML2Elements_DW(property.elements, node, item.context, lookup);
        break;
    case Convert::Float:
        XML2Elements_F(property.elements, node, item.context, lookup);
        break;
    default:
        XML2Elements_STR(property.elements, node);
        break;
    }
    return 0;
}

// The items of a group: the group is named like the parent element.
template <const auto& Items>
int GroupItem(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void*)
{
    // A handler is a plain function pointer with no room for its item array, so the array is a
    // template argument and each array gets its own instance.
    const AcqItem* item = FindItem(Items, node.name());
    Records log(s_SourceTag, item ? item->handler : "GroupItem");
    Arguments(log, node, pBd, nChannelNo, nIndex);
    Prop::Board* board = BoardOf(pBd);
    if (!board || !item)
        return -1;
    // ReadGroup stored the group under this element's name, so both sides use the same spelling.
    // "Source" below "TRIG0" ends up in the group "TRIG0" as its property "Source".
    const auto group = board->groups.find(node.parent().name());
    if (group == board->groups.end())
        return -1;
    return StoreItem(log, *item, group->second.properties, node);
}

int TimingItem(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void*)
{
    const AcqItem* item = FindItem(kTimingItems, node.name());
    Records log(s_SourceTag, item ? item->handler : "TimingItem");
    Arguments(log, node, pBd, nChannelNo, nIndex);
    Prop::Board* board = BoardOf(pBd);
    if (!board || !item)
        return -1;
    // Timing items become children of the property "Timing", not properties of the group.
    // ProcessAcqPropTiming has created that property before it starts this walk.
    return StoreItem(log, *item, board->groups["AcqProp"].properties["Timing"].children, node);
}

// Makes one dispatch row per item, all with the same handler, followed by the extra rows. The
// array is one longer than its contents, and the value-initialized last row has the null name that
// ends a table. For "AcqProp" this is 12 items, 1 extra row and the end row, 14 in all.
template <size_t N, size_t M>
constexpr std::array<NodeTableEntry, N + M + 1> Rows(const AcqItem (&items)[N], NodeFunction2Type handler,
                                                    std::array<NodeTableEntry, M> extra)
{
    std::array<NodeTableEntry, N + M + 1> rows{};
    for (size_t i = 0; i < N; ++i)
        rows[i] = {items[i].name, 0, nullptr, handler, nullptr, nullptr};
    for (size_t i = 0; i < M; ++i)
        rows[N + i] = extra[i];
    return rows;
}

// Declared ahead so that the rows below can name it before its body.
int ProcessAcqPropTiming(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void* context);

constexpr auto kTimingRows = Rows(kTimingItems, TimingItem, std::array<NodeTableEntry, 0>{});
constexpr auto kAcqPropRows =
    Rows(kAcqPropItems, GroupItem<kAcqPropItems>,
         std::array<NodeTableEntry, 1>{{{"Timing", 0, nullptr, ProcessAcqPropTiming, nullptr, nullptr}}});
constexpr auto kSignalRows = Rows(kSignalItems, GroupItem<kSignalItems>, std::array<NodeTableEntry, 0>{});
// A NodeTable keeps only the pointer, and its map points into the rows and their names, so the
// arrays must live as long as the tables. At namespace scope they do.
NodeTable s_timingTable{kTimingRows.data()};
NodeTable s_acqPropTable{kAcqPropRows.data()};
NodeTable s_signalTable{kSignalRows.data()};

int ProcessAcqPropTiming(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void* context)
{
    Records log(s_SourceTag, "ProcessAcqPropTiming");
    Arguments(log, node, pBd, nChannelNo, nIndex);
    Prop::Board* board = BoardOf(pBd);
    if (!board)
        return -1;
    Prop::PropertyMap& acqProp = board->groups["AcqProp"].properties;
    if (acqProp.find("Timing") != acqProp.end()) {
        log.writeNamed(LOG_LEVEL_ERROR, "Key already exists : ", "\"Timing\"", "Timing");
        return -1;
    }
    // Creates the property, so it must come after the duplicate test and before the walk that
    // fills its children.
    XML2Attributes(acqProp["Timing"].attributes, node);
    void* passThrough = context;
    // The result is dropped: a failing timing item ends the walk of "Timing", but the remaining
    // items of "AcqProp" are still read.
    ProcessNode(node, s_timingTable.map(), pBd, nChannelNo, &passThrough);
    return 0;
}

// A group named like the element, with its attributes and items.
int ReadGroup(const char* function, NodeTable& table, pugi::xml_node node, void* pBd, int nChannelNo, int nIndex,
              void* context)
{
    Records log(s_SourceTag, function);
    Arguments(log, node, pBd, nChannelNo, nIndex);
    const char* name = node.name();
    Prop::Board* board = BoardOf(pBd);
    if (!board)
        return -1;
    // Needed for numbered lines as well, since the whole element name is the key: a second "TRIG0"
    // is refused, "TRIG1" is a new group.
    if (board->groups.find(name) != board->groups.end()) {
        log.writeNamed(LOG_LEVEL_ERROR, "Key already exists : ", "sName", name);
        return -1;
    }
    // The group must exist before the walk, as GroupItem answers -1 when it does not find it.
    XML2Attributes(board->groups[name].attributes, node);
    void* passThrough = context;
    // Here the result does count. A repeated "Source" in one group gives -1, which ends the walk
    // of the whole section; the groups read until then stay in the model.
    return ProcessNode(node, table.map(), pBd, nChannelNo, &passThrough);
}

int ProcessAcqCtrlProp(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void* context)
{
    return ReadGroup("ProcessAcqCtrlProp", s_acqPropTable, node, pBd, nChannelNo, nIndex, context);
}

int ProcessAcqPropSignals(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void* context)
{
    return ReadGroup("ProcessAcqPropSignals", s_signalTable, node, pBd, nChannelNo, nIndex, context);
}

// ---------------------------------------------------------------------------
// Default acquisition control: role, then "Default" and "Mode" elements,
// then one element per signal line with its settings as named values.

int PropcessDefAcqCtrlModeProperty(pugi::xml_node node, void* pBd, int nChannelNo, void** context)
{
    Records log(s_SourceTag, "PropcessDefAcqCtrlModeProperty");
    log.node(node).board(pBd).integer("nBoardRole", nChannelNo);
    // The slot must hold a PropertyGroup pointer, as WalkSignals puts there; the cast from void*
    // cannot check it.
    auto* group = context ? static_cast<Prop::PropertyGroup*>(*context) : nullptr;
    if (!group)
        return -1;
    const char* key = node.name();
    if (group->properties.find(key) != group->properties.end()) {
        log.writeNamed(LOG_LEVEL_ERROR, "Key already exists : ", "sName", key);
        return -1;
    }
    Prop::Property& property = group->properties[key];
    XML2Attributes(property.attributes, node);
    // Converts each setting by its own name and drops the result, so an unknown keyword costs only
    // that setting.
    XML2NamedElements_DW(property.namedElements, node, 0, LookupAcqValueName);
    return 0;
}

// The numbered lines are written out and match by their whole names, because the rows take no
// index. A line outside the list, "TRIG8" for example, is skipped.
constexpr const char* kDefaultSignals[] = {
    "TRIG0", "TRIG1", "TRIG2", "TRIG3", "TRIG4", "TRIG5", "TRIG6", "TRIG7", "AUX",   "LBR0",
    "LBR1",  "LBR2",  "LBR3",  "LBR4",  "LBR5",  "LBR6",  "LBR7",  "STAR0", "STAR1", "STAR2",
    "STAR3", "STAR4", "STAR5", "STAR6", "StarHub", "AcqSync", "AcqStart", "AcqClk",
};

constexpr auto DefaultSignalRows()
{
    std::array<NodeTableEntry, std::size(kDefaultSignals) + 1> rows{};
    // The handler goes into the NodeFunction4 place, the form that gets the context slot and no
    // index.
    for (size_t i = 0; i < std::size(kDefaultSignals); ++i)
        rows[i] = {kDefaultSignals[i], 0, nullptr, nullptr, nullptr, PropcessDefAcqCtrlModeProperty};
    return rows;
}
constexpr auto kDefaultSignalRows = DefaultSignalRows();
NodeTable s_defaultSignalTable{kDefaultSignalRows.data()};

int WalkSignals(pugi::xml_node node, void* pBd, int role, Prop::PropertyGroup* group)
{
    // The slot is a local variable, so it lasts for this walk only and handlers must not keep its
    // address.
    void* context = group;
    return ProcessNode(node, s_defaultSignalTable.map(), pBd, role, &context);
}

int ProcessDefAcqCtrlDefault(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void*)
{
    Records log(s_SourceTag, "ProcessDefAcqCtrlDefault");
    log.node(node).board(pBd).integer("nBoardRole", nChannelNo).integer("nIndex", nIndex);
    // The group is found by role and not created here. A second "Default" of the same role fills
    // the same group and fails at the first signal line that is already there.
    Prop::PropertyGroup* defaults = Prop::getDefaultAcqCtrl(BoardOf(pBd), nChannelNo);
    if (!defaults)
        return -1;
    XML2Attributes(defaults->attributes, node);
    return WalkSignals(node, pBd, nChannelNo, defaults);
}

int ProcessDefAcqCtrlMode(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void*)
{
    Records log(s_SourceTag, "ProcessDefAcqCtrlMode");
    log.node(node).board(pBd).integer("nBoardRole", nChannelNo).integer("nIndex", nIndex);
    Prop::PropertyGroupMap* modes = Prop::getDefaultAcqCtrlModes(BoardOf(pBd), nChannelNo);
    if (!modes)
        return -1;
    // Modes are told apart by the two attributes together: ExtTrigger "Pos" with ExtClk "Off"
    // gives "Pos|Off". A missing attribute reads as an empty text, so a mode with neither has the
    // key "|".
    const std::string key =
        std::string(node.attribute("ExtTrigger").value()) + "|" + node.attribute("ExtClk").value();
    if (modes->find(key) != modes->end()) {
        log.writeNamed(LOG_LEVEL_ERROR, "Key already exists : ", "sName.c_str()", key.c_str());
        return -1;
    }
    Prop::PropertyGroup& mode = (*modes)[key];
    XML2Attributes(mode.attributes, node);
    return WalkSignals(node, pBd, nChannelNo, &mode);
}

constexpr NodeTableEntry kRoleRows[] = {
    {"Default", 0, nullptr, ProcessDefAcqCtrlDefault, nullptr, nullptr},
    {"Mode", 0, nullptr, ProcessDefAcqCtrlMode, nullptr, nullptr},
    {},
};
NodeTable s_roleTable{kRoleRows};

int ProcessDefAcqCtrlRole(pugi::xml_node node, void* pBd, int, int, void* context)
{
    const char* name = node.name();
    // kRolesRows lets only three names through, so the last case is "Timing". A new row there
    // needs its own case here, or it would be read with the timing role.
    const int role = strcasecmp(name, "Master") == 0  ? kBoardRoleMaster
                     : strcasecmp(name, "Slave") == 0 ? kBoardRoleSlave
                                                      : kBoardRoleTiming;
    void* passThrough = context;
    // The role takes the place of the channel number on the way down. The result is dropped, so a
    // failure in one role does not keep the others from being read.
    ProcessNode(node, s_roleTable.map(), pBd, role, &passThrough);
    return 0;
}

constexpr NodeTableEntry kRolesRows[] = {
    {"Master", 0, nullptr, ProcessDefAcqCtrlRole, nullptr, nullptr},
    {"Slave", 0, nullptr, ProcessDefAcqCtrlRole, nullptr, nullptr},
    {"Timing", 0, nullptr, ProcessDefAcqCtrlRole, nullptr, nullptr},
    {},
};
NodeTable s_rolesTable{kRolesRows};

int ProcessDefAcqCtrl(pugi::xml_node node, void* pBd, int nChannelNo, int, void* context)
{
    void* passThrough = context;
    ProcessNode(node, s_rolesTable.map(), pBd, nChannelNo, &passThrough);
    return 0;
}

// For the numbered rows the index reaches only the log, as the group is named by the whole element
// name: "LBR3" matches "LBR" and fills the group "LBR3". "StarHub" is found by its whole name
// before any digits are split off. A number after an unindexed name, as in "AcqClk2", makes the
// element unknown.
constexpr NodeTableEntry kSectionRows[] = {
    {"AcqProp", 0, nullptr, ProcessAcqCtrlProp, nullptr, nullptr},
    {"TRIG", 1, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"Star", 1, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"StarHub", 0, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"AUX", 0, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"LBR", 1, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"IRIG_IO", 0, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"ExtSync", 1, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"IntSig", 1, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"AcqSync", 0, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"AcqStart", 0, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"AcqClk", 0, nullptr, ProcessAcqPropSignals, nullptr, nullptr},
    {"DefaultAcqCtrl", 0, nullptr, ProcessDefAcqCtrl, nullptr, nullptr},
    {},
};
NodeTable s_sectionTable{kSectionRows};

} // namespace

int ProcessAcquisitionProperties(pugi::xml_node pNode, void* pBd, int, void*)
{
    if (!pBd)
        return -1;
    // There is no context at this level. The handlers receive null and the walks below pass it on,
    // until WalkSignals puts a group in its place.
    return ProcessNode(pNode, s_sectionTable.map(), pBd, 0, nullptr);
}
