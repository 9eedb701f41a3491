/*
 * Describes the analog input elements as data and leaves the reading to the shared ReadChannel and
 * ReadMode. kItems lists the elements, two node tables are derived from it for the channel and
 * mode levels, and kAi binds items, tables and value lookup together. ProcessChannelPropAI enters
 * with kAi, and the "Mode" row of the channel table leads on to ReadMode with the same family.
 * Ranges need extra code because their attributes form part of the key and their units are also
 * collected in a list.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The analog input channels "AI<n>" of "ChannelProperties" (channel type 0):
// their modes with ranges, filters, input types, excitation, shunt, power
// limits, sensor and linearisation, channel features and ADC settings, and
// the channel-level "Used".

#include "XMLReaderSupport.h"

#include "Scalar.h"
#include "XMLSupport.h"

#include <string>

namespace {

using namespace xmlread;

// "range" and, for each of "Unit", "Excitation" and "InputType" the element
// carries, " <name>='<trimmed value>'".
std::string RangeKey(pugi::xml_node node)
{
    // The names are tried in a fixed order, so the key does not depend on the attribute order in
    // the document. A range with Unit=" V " and InputType="1" gives "range Unit='V' InputType='1'"
    // before CutKey. An attribute that is present but empty still adds its part, as in " Unit=''".
    std::string key = "range";
    for (const char* name : {"Unit", "Excitation", "InputType"})
        if (const pugi::xml_attribute a = node.attribute(name))
            key += std::string(" ") + name + "='" + xpugi::attribute_value(a) + "'";
    return CutKey(std::move(key));
}

std::string ExcitationKey(pugi::xml_node node) { return KeyWithUnit("Excitation", node); }

// One element of "RangeUnit" per range: the unit code of the range's "Unit"
// as written (the unknown unit without one).
void AppendRangeUnit(Prop::PropertyMap& mode, pugi::xml_node node)
{
    // For a missing attribute pugixml returns an empty string, not null, so the lookup gets a
    // valid pointer in both cases.
    const uint32_t unit = UnitCodeFromCStr(node.attribute("Unit").value());
    Prop::addPropertyElement(mode, "RangeUnit", Prop::Attribute(unit));
}

constexpr uint32_t kAny = 0xFFFF0000u;
constexpr auto M = Place::Mode;
constexpr auto F = Convert::Float;
constexpr auto D = Convert::UInt32;

// Fields are positional, so a row that sets a late one, such as the key function of "range" or
// "Excitation", must spell out those before it. The first field is the element name in the
// document: "powercontinous" has to keep its spelling or the element is no longer found. In this
// table kAny goes with the Float rows.
constexpr ReaderItem kItems[] = {
    {"range", "ProcessChannelPropAIRange", M, Convert::Span, 0, false, Check::Key, true, "Key", RangeKey,
     AppendRangeUnit},
    {"lpfilter_val", "ProcessChannelPropAILPFilter_Val", M, F, kAny, true},
    {"lpfilter_type", "ProcessChannelPropAILPFilter_Type", M, D, 0x20000, true},
    {"lpfilter_order", "ProcessChannelPropAILPFilter_Order", M, D, 0, false},
    {"hpfilter_val", "ProcessChannelPropAIHPFilter_Val", M, F, kAny, true},
    {"hpfilter_type", "ProcessChannelPropAIHPFilter_Type", M, D, 0x40000, true},
    {"hpfilter_order", "ProcessChannelPropAIHPFilter_Order", M, D, 0, false},
    {"iirfilter_order", "ProcessChannelPropAIIIRFilter_Order", M, D, 0, false},
    {"iirfilter_type", "ProcessChannelPropAIIIRFilter_Type", M, D, 0xA0000, true},
    {"iirfilter_val", "ProcessChannelPropAIIIRFilter_Val", M, F, kAny, true},
    {"InputType", "ProcessChannelPropAIInputType", M, D, 0x60000, true},
    {"Excitation", "ProcessChannelPropAIExcitation", M, F, kAny, true, Check::Key, true, "Key", ExcitationKey},
    {"shunttype", "ProcessChannelPropAIShuntType", M, D, 0x70000, true},
    {"powerpeak", "ProcessChannelPropAIPowerPeak", M, F, kAny, true},
    {"powercontinous", "ProcessChannelPropAIPowerContinous", M, F, kAny, true},
    {"SensorType", "ProcessChannelPropAISensorType", M, D, 0xB0000, true},
    {"SensorRes0", "ProcessChannelPropAISensorRes0", M, F, kAny, true},
    {"LinearisationTable", "ProcessChannelPropAILinearisationTable", M, D, 0xC0000, true},
    {"ChannelFeatures", "ProcessChannelFeaturesAI", M, Convert::Text, 0, false, Check::Key, false},
    {"adcmode", "ProcessChannelPropAIAdcMode", M, D, 0, false},
    {"adcmaxsamplerate", "ProcessChannelPropAIAdcMaxSampleRate", M, D, 0, false},
    {"Used", "ProcessAIUsed", Place::Channel, D, 0x90000, true, Check::Key, true, "channelpropai::aiused"},
};

// Declared ahead of its definition because the references form a circle: kAi points to the tables,
// the tables hold handlers, and the handlers name kAi. Until kAi is defined below, just its
// identity is needed.
extern const ReaderFamily kAi;
int ProcessChannelPropAIMode(pugi::xml_node node, void* pBd, int channel, int index, void*)
{
    return ReadMode(kAi, "ProcessChannelPropAIMode", node, pBd, channel, index);
}

// Place decides which table an item lands in. Here "Used" is the one channel-level item, and the
// "Mode" row is added by hand since it leads to a handler and not to an item.
constexpr auto kModeRows = ItemTableRows(kItems, Place::Mode, ChannelItemOf<kAi>, ModeItemOf<kAi>);
constexpr auto kChannelRows = ItemTableRows(kItems, Place::Channel, ChannelItemOf<kAi>, ModeItemOf<kAi>,
                                            {"Mode", 0, nullptr, ProcessChannelPropAIMode, nullptr, nullptr});
NodeTable s_modeTable{kModeRows.data()};
NodeTable s_channelTable{kChannelRows.data()};

// Type 0 is the same number that the "AI" element of "BoardFeatures" passes on, and both lead to
// KIND_AI, so the two must change together.
const ReaderFamily kAi{.tag = s_SourceTag, .type = 0, .kind = KIND_AI, .lookup = LookupAiValueName,
                 .modeContext = 0x10000, .channelTable = &s_channelTable, .modeTable = &s_modeTable,
                 .items = kItems, .itemCount = std::size(kItems)};

} // namespace

// The context is ignored, as kAi carries all that sets this channel kind apart.
int ProcessChannelPropAI(pugi::xml_node pNode, void* pBd, int nIndex, void*)
{
    return ReadChannel(kAi, "ProcessChannelPropAI", pNode, pBd, nIndex);
}
