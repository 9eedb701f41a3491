/*
 * Converts the children of a property node into typed values of the board model. The four list
 * converters share ForEachIdChild, which picks the ID children, calls a converter lambda for each
 * and checks the numbering at the end; the lambda decides between keyword and number and may raise
 * the warning. XML2NamedElements_DW has its own walk, because its children are keyed by name and
 * follow no numbering. XML2Attributes is used for each stored element and can also be called on
 * its own. Problems are logged in the scope of the calling converter, so the scope object is
 * passed down to the helpers.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "PropertyXMLSupport.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "KeywordTable.h"
#include "XMLSupport.h"
#include "logging.h"
#include "uni_convert.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <strings.h>

// The answer is the context word for a keyword lookup. It depends only on the item's name, so a
// text such as "Off" is searched in the group that belongs to its item.
int32_t GetIntSigItemType(const char* item)
{
    if (!item)
        return KEYWORD_FILTER_ALL_GROUPS;
    if (strcasecmp(item, "Source") == 0)
        return 0x50000;
    for (const char* flag : {"Inverted", "GlitchFilt", "Divider", "DivHigh", "Inverted_Input", "StartSync"})
        if (strcasecmp(item, flag) == 0)
            return 0x60000;
    return KEYWORD_FILTER_ALL_GROUPS;
}

namespace {

constexpr uint32_t kNotAKeyword = static_cast<uint32_t>(KEYWORD_PARAM_NOT_KNOWN);
// What a float value reads when the lookup knows no keyword: 2^31 - 2048.
constexpr float kNotAKeywordFloat = static_cast<float>(kNotAKeyword);

// The texts a conversion record names its value by.
enum class ValueText { ValueToMap, ElementName, ElementValue, SkippedName };

void Record(LogScope& scope, int32_t level, const char* message, ValueText kind, const char* text)
{
    // Tested first, so that no text is formatted for a record nobody wants.
    if (!LogRecordWanted(level))
        return;
    LogArgBuffer line;
    line.Append(message);
    switch (kind) {
    case ValueText::ValueToMap:
        line.AppendFormat(" std::string value_to_map = '%s',", text);
        break;
    case ValueText::ElementName:
    case ValueText::ElementValue:
    case ValueText::SkippedName: {
        const char* declaration = kind == ValueText::ElementName    ? "const char* (pElement.name())"
                                  : kind == ValueText::ElementValue ? "const char* pElement.value()"
                                                                    : "const char* pElement.name()";
        // A null text is written as *NA*, since it must not reach the %s format.
        if (text)
            line.AppendFormat(" %s = '%s' (0x" ORVAN_PTR "),", declaration, text, ORVAN_PTR_ARG(text));
        else
            line.AppendFormat(" %s = *NA* (0x" ORVAN_PTR "),", declaration, ORVAN_PTR_ARG(text));
        break;
    }
    }
    ORVAN_LOG_IN(scope, level, line.c_str());
}

// The argument text of a converter: its output, the node and, for the
// converters with a lookup, the context word and the lookup.
void CollectArguments(LogArgBuffer& args, const char* output, const pugi::xml_node& node, bool withLookup,
                      uint32_t context, fpFloatStringLookup lookup)
{
    if (!LogArgsWanted(LOG_ON_ERROR))
        return;
    args.AppendFormat(" %s = {...},", output);
    args.AppendFormat(" pugi::xml_node pNode = %s,", node ? node.name() : "*NA*");
    if (withLookup) {
        args.AppendFormat(" uint32 dwContext = 0x%.8X,", context);
        args.AppendFormat(" (funcp) fpFloatStringLookup LookupFunction = 0x" ORVAN_PTR ",,", ORVAN_PTR_ARG(lookup));
    }
}

// The number of an ID child's name, read as "ID%d" reads it: "ID", optional
// white space and sign, at least one digit; the rest of the name is not
// looked at. A number beyond int32 is saturated.
std::optional<int> IdOf(const char* name)
{
    std::string_view text(name);
    // Case matters here, unlike in the table lookup: "id0" is not an ID child and is skipped.
    if (text.size() < 2 || text[0] != 'I' || text[1] != 'D')
        return std::nullopt;
    size_t pos = 2;
    while (pos < text.size() && uni::IsCSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
        return std::nullopt;
    int64_t magnitude = 0;
    // Capping at 2^31 after each digit keeps the next multiplication far inside int64, however
    // long the digit run is.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[pos] - '0'), int64_t{1} << 31);
    // 2^31 itself is kept for a negative number, where it is INT32_MIN; a positive one ends at
    // INT32_MAX.
    const int64_t value = negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX);
    return static_cast<int>(value);
}

// An optional "+" or "-" and decimal digits, the whole text; a "-" gives
// the two's complement. None when the magnitude leaves 32 bits.
std::optional<uint32_t> ParseUInt32(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    uint32_t magnitude = 0;
    if (text.empty() || !uni::ParseUInt(std::string(text), magnitude, 0))
        return std::nullopt;
    // Unsigned subtraction wraps by definition: "-1" has magnitude 1 and gives 4294967295.
    return negative ? 0u - magnitude : magnitude;
}

// Walks the ID children of the node, skipping other elements with their
// record, and applies the result rule: convert answers whether it appended.
template <class Convert>
int32_t ForEachIdChild(LogScope& scope, const pugi::xml_node& node, Prop::IDElementVec& out, Convert convert)
{
    int32_t result = 0;
    int maxId = 0;
    // The list may already hold elements, so only those added by this call are counted.
    const size_t before = out.size();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const auto id = IdOf(child.name());
        if (!id) {
            Record(scope, LOG_LEVEL_DEBUG, "Skipping Node starting with: ", ValueText::SkippedName, child.name());
            continue;
        }
        // Counted before the conversion, so a child that fails still raises the maximum. With ID0,
        // ID1 and ID2 where ID1 does not convert, the maximum is 2 and two elements are appended,
        // which gives the index error.
        maxId = std::max(maxId, *id);
        std::optional<Prop::Attribute> value = convert(child, result);
        if (!value)
            continue;
        Prop::Element element{std::move(*value), {}};
        XML2Attributes(element.attributes, child);
        // Elements go in by document order; the number in the name is used only for the check
        // below and does not choose a position.
        out.push_back(std::move(element));
    }
    // The cast is sound because maxId starts at 0 and negative IDs cannot lower it. With nothing
    // appended the test is 0 >= 0, so an empty node fails it too. The error replaces a warning set
    // earlier.
    if (static_cast<size_t>(maxId) >= out.size() - before)
        result = ERROR_INDEX_OUT_OF_RANGE;
    return result;
}

} // namespace

int32_t XML2Elements_DW(Prop::IDElementVec& Elm, pugi::xml_node pNode, uint32_t dwContext,
                        fpFloatStringLookup LookupFunction)
{
    LogArgBuffer args;
    CollectArguments(args, "IDElementVec& Elm", pNode, true, dwContext, LookupFunction);
    ORVAN_LOG_SCOPE("XML2Elements_DW", args.c_str());
    return ForEachIdChild(orvanLogScope, pNode, Elm, [&](const pugi::xml_node& child, int32_t& result) {
        const std::string text = xpugi::node_value(child);
        std::optional<uint32_t> value;
        if (LookupFunction) {
            value = static_cast<uint32_t>(LookupFunction(text.c_str(), static_cast<int32_t>(dwContext)));
            // No keyword, so the text may still be a number: "250" ends up as 250.
            if (*value == kNotAKeyword) {
                value = ParseUInt32(text);
                if (!value) {
                    Record(orvanLogScope, LOG_LEVEL_ERROR, "Unmappable Value in XML: ", ValueText::ValueToMap,
                           text.c_str());
                    // Set only when a lookup was given. Without one, a text that does not parse is
                    // logged below and shows in the result only through the numbering check.
                    result = WARNING_UNMAPPABLE_VALUE;
                }
            }
        } else {
            value = ParseUInt32(text);
        }
        if (!value) {
            Record(orvanLogScope, LOG_LEVEL_ERROR, "uint32 conversion failed for: ", ValueText::ValueToMap,
                   text.c_str());
            return std::optional<Prop::Attribute>();
        }
        return std::optional<Prop::Attribute>(Prop::Attribute(*value));
    });
}

int32_t XML2Elements_F(Prop::IDElementVec& Elm, pugi::xml_node pNode, uint32_t dwContext,
                       fpFloatStringLookup LookupFunction)
{
    LogArgBuffer args;
    CollectArguments(args, "IDElementVec& Elm", pNode, true, dwContext, LookupFunction);
    ORVAN_LOG_SCOPE("XML2Elements_F", args.c_str());
    return ForEachIdChild(orvanLogScope, pNode, Elm, [&](const pugi::xml_node& child, int32_t& result) {
        const std::string text = xpugi::node_value(child);
        // An empty text is logged and skipped before any lookup, without raising the warning.
        if (text.empty()) {
            Record(orvanLogScope, LOG_LEVEL_ERROR, "Node without value", ValueText::SkippedName, child.name());
            return std::optional<Prop::Attribute>();
        }
        // Starting from the not-a-keyword value sends the text straight to the float conversion
        // when there is no lookup.
        float value = kNotAKeywordFloat;
        // The detour through uint32 keeps codes with the top bit set positive; a direct cast from
        // int32 would make them negative floats.
        if (LookupFunction)
            value = static_cast<float>(static_cast<uint32_t>(LookupFunction(text.c_str(), static_cast<int32_t>(dwContext))));
        // A code of 2^32 - 128 and above rounds to 2^32, which no uint32 holds.
        const uint32_t code = value < 4294967296.0f ? static_cast<uint32_t>(value) : 0xFFFFFFFFu;
        if (code == kNotAKeyword) {
            // The whole text must be a number: "1.5" converts, "1.5 V" does not.
            if (!boost::conversion::try_lexical_convert(text, value)) {
                Record(orvanLogScope, LOG_LEVEL_ERROR, "Float conversion failed for: ", ValueText::ValueToMap,
                       text.c_str());
                return std::optional<Prop::Attribute>();
            }
        } else if (code != static_cast<uint32_t>(KEYWORD_OFF) && code != static_cast<uint32_t>(KEYWORD_AUTO)) {
            // The text is a keyword, but one that means nothing as a float, such as
            // "PARAM_NOT_USED". Its code must not be stored as if it were a measured number.
            Record(orvanLogScope, LOG_LEVEL_ERROR, "Unmappable Value in XML: ", ValueText::ElementName, child.name());
            return std::optional<Prop::Attribute>();
        }
        // Only a parsed number can still have this value here. Texts close to it round to the same
        // float, 2147481650 for example, and are refused as well.
        if (value == kNotAKeywordFloat) {
            Record(orvanLogScope, LOG_LEVEL_ERROR, "Unmappable Value in XML: ", ValueText::ValueToMap, text.c_str());
            result = WARNING_UNMAPPABLE_VALUE;
            return std::optional<Prop::Attribute>();
        }
        return std::optional<Prop::Attribute>(Prop::Attribute(value));
    });
}

int32_t XML2Elements_STR(Prop::IDElementVec& Elm, pugi::xml_node pNode)
{
    LogArgBuffer args;
    CollectArguments(args, "IDElementVec& Elm", pNode, false, 0, nullptr);
    ORVAN_LOG_SCOPE("XML2Elements_STR", args.c_str());
    // The conversion cannot fail, so a non-zero result comes from the numbering alone.
    return ForEachIdChild(orvanLogScope, pNode, Elm, [](const pugi::xml_node& child, int32_t&) {
        return std::optional<Prop::Attribute>(Prop::Attribute(xpugi::node_value(child)));
    });
}

int32_t XML2Elements_Span(Prop::IDElementVec& Elm, pugi::xml_node pNode)
{
    LogArgBuffer args;
    CollectArguments(args, "IDElementVec& Elm", pNode, false, 0, nullptr);
    ORVAN_LOG_SCOPE("XML2Elements_Span", args.c_str());
    return ForEachIdChild(orvanLogScope, pNode, Elm, [](const pugi::xml_node& child, int32_t&) {
        const std::string text = xpugi::node_value(child);
        float first = 0.0f;
        float second = 0.0f;
        // A refused range drops the child without a record of its own; the numbering check then
        // reports the gap.
        if (!ParseValueRange(&first, &second, text.c_str(), KeywordLookup()))
            return std::optional<Prop::Attribute>();
        // The larger bound goes first whatever the order in the document, so "10..-5" and "-5..10"
        // give the same span.
        const Prop::ValueSpan span{std::max(first, second), std::min(first, second)};
        return std::optional<Prop::Attribute>(Prop::Attribute(span));
    });
}

int32_t XML2NamedElements_DW(Prop::NamedElements& Elm, pugi::xml_node pNode, uint32_t /*dwContext*/,
                             fpFloatStringLookup LookupFunction)
{
    LogArgBuffer args;
    CollectArguments(args, "NamedElement& Elm", pNode, false, 0, nullptr);
    ORVAN_LOG_SCOPE("XML2NamedElements_DW", args.c_str());
    int32_t result = 0;
    for (pugi::xml_node child = pNode.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string text = xpugi::node_value(child);
        uint32_t value = 0;
        if (LookupFunction) {
            // The context comes from the child's own name, because one node mixes items of several
            // keyword groups. No number is tried when the lookup fails, unlike in XML2Elements_DW.
            value = static_cast<uint32_t>(LookupFunction(text.c_str(), GetIntSigItemType(child.name())));
        } else {
            int32_t number = 0;
            if (!uni::ParseInt(text, number, 0)) {
                Record(orvanLogScope, LOG_LEVEL_ERROR, "uint32 conversion failed for: ", ValueText::ValueToMap,
                       text.c_str());
                continue;
            }
            // The bits are kept, so -1 is stored as 0xFFFFFFFF.
            value = static_cast<uint32_t>(number);
        }
        if (value == kNotAKeyword) {
            Record(orvanLogScope, LOG_LEVEL_ERROR, "Unmappable Value in XML: ", ValueText::ElementValue, child.value());
            result = WARNING_UNMAPPABLE_VALUE;
            continue;
        }
        // try_emplace leaves an existing element untouched, and its attributes are filled only
        // when it is new, so value and attributes come from the same child.
        const auto [it, inserted] = Elm.try_emplace(child.name(), Prop::Element{Prop::Attribute(value), {}});
        if (inserted)
            XML2Attributes(it->second.attributes, child);
    }
    return result;
}

int32_t XML2Attributes(Prop::AttributeList& Attr, pugi::xml_node pNode)
{
    for (const pugi::xml_attribute& attribute : pNode.attributes())
        Attr[attribute.name()] = Prop::Attribute(std::string(attribute.value()));
    return 0;
}
