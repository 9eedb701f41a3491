// The analog self test: started on per-board channel groups, its result
// document fetched once per channel and evaluated into the channel's three
// result groups (excitation, gain, offset), and the coloured RTF report
// built from the kept document.

#include <charconv>
#include <cmath>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "Orvan_UtilsUnit.h"
#include "VantPxiNet_Load.h"

namespace orvan {

namespace {

// Marks a measurement that could not be read. The "-9999" default texts in SelfTestResultUpdate
// hold no blank, so ValueBeforeBlank turns them into this value as well.
constexpr float kNoResult = -9999.0f;

// The whole text must be one finite number: "12.5" is accepted, "12.5V" is not, because parsing
// stops before the V. On false, value may already have been overwritten, so callers use it only
// after true.
bool ParseWhole(const std::string& text, double& value)
{
    // from_chars takes only a point as the decimal mark, whatever the locale, so the text is
    // converted first. The converted copy must stay alive while data() and end point into it.
    const std::string number = ToPointDecimal(text);
    const char* end = number.data() + number.size();
    const auto parsed = std::from_chars(number.data(), end, value);
    // from_chars also accepts "inf" and "nan"; isfinite keeps them out of the later arithmetic.
    return !number.empty() && parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(value);
}

// The number at the start of text (an optional "-", digits, one "." or
// ","); none when the text does not start with one.
double LeadingNumber(const std::string& text, double none)
{
    double value = 0;
    return ParseWhole(ExtractNumber(text), value) ? value : none;
}

// An ADC value text "number unit": the part before the first blank as a
// number; a text without a blank, or no number there, gives -9999.
float ValueBeforeBlank(const std::string& text)
{
    const size_t blank = text.find(' ');
    double value = 0;
    // "12.5 mV" gives 12.5 and "12.5" gives -9999. A leading blank leaves an empty part, which
    // ParseWhole refuses.
    if (blank == std::string::npos || !ParseWhole(text.substr(0, blank), value))
        return kNoResult;
    return static_cast<float>(value);
}

std::string Attr(const TXMLSetup& doc, const NodePtr& node, const std::string& name)
{
    return doc.ReadNodePropStr(node, name, "");
}

std::string ChildText(const TXMLSetup& doc, const NodePtr& node, const std::string& name, const std::string& def)
{
    const NodePtr child = doc.FindNode(node, name);
    return child ? doc.GetNodeText(child) : def;
}

// The element "BoardId<board>" under the root and its "Check".
NodePtr CheckOf(const TXMLSetup& doc, int32_t board)
{
    return doc.FindNode(doc.FindNode(doc.StartNode, "BoardId" + std::to_string(board)), "Check");
}

// A device text inside the report: the characters RTF reads as control
// words or groups are escaped, so that no text of the device changes the
// report's structure.
std::string RtfText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // "a{b}" becomes "a\{b\}". The report's own control words must not pass through here, or
        // they would be shown as text.
        if (c == '\\' || c == '{' || c == '}')
            out += '\\';
        out += c;
    }
    return out;
}

std::string Pad(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

bool HasContent(const NodePtr& node) { return node && node->ChildCount() > 0; }

// Collects the report as one string: Header first, Trailer last, then Take, which moves the text
// out. The document is held by reference and must outlive the report.
class TReport {
public:
    explicit TReport(const TXMLSetup& doc) : doc_(doc) {}

    // Two groups are still open at the end of this text, and Trailer closes them. Colour 0 is the
    // empty table entry, the reader's default; colour 1 is red.
    void Header() { text_ += "{{\\rtf1\\ansi{\\fonttbl{\\f0\\fmodern;\\colortbl;\\red205\\green0\\blue0;\\red0\\green100\\blue0;}}"; }
    void Bold(int colour, const std::string& line)
    {
        // The blank after the colour number ends the control word and is not shown. Without it, a
        // line "5 V" in colour 1 would be read as colour 15.
        text_ += "{\\b\\f0\\fs16\\cf" + std::to_string(colour) + " " + RtfText(line) + "}\r\n\\par ";
    }
    void Plain(int colour, const std::string& line)
    {
        text_ += "{\\f0\\fs16\\cf" + std::to_string(colour) + " " + RtfText(line) + "}\r\n\\par ";
    }
    void Trailer()
    {
        text_ += "{\\f0\\fs10\\cf0}\r\n\\par }}\r\n";
        // The zero byte becomes part of the string and is counted in its size.
        text_ += '\0';
    }
    // Red for an element whose "Passed" is there and not true.
    int Colour(const NodePtr& node) const
    {
        return doc_.HasAttr(node, "Passed") && !com::SameText(Attr(doc_, node, "Passed"), "true") ? 1 : 0;
    }
    std::string Take() { return std::move(text_); }

private:
    const TXMLSetup& doc_;
    std::string text_;
};

void CompoundEntry(const TXMLSetup& doc, TReport& report, const NodePtr& entry)
{
    report.Plain(0, "");
    const std::string device = Attr(doc, entry, "Device");
    std::string title = doc.HasAttr(entry, "Device") ? device : entry->NodeName();
    if (device == "ADC" && !Attr(doc, entry, "HWRange").empty())
        title += " " + Attr(doc, entry, "HWRange");
    if (device == "Excitation" && !Attr(doc, entry, "Range").empty())
        title += " " + Attr(doc, entry, "Range");
    if (!Attr(doc, entry, "Limit").empty())
        title += " Limit: " + Attr(doc, entry, "Limit");
    if (!Attr(doc, entry, "HWSetting").empty())
        title += " [ADCRange = \"" + Attr(doc, entry, "HWSetting") + "\"]";
    if (!Attr(doc, entry, "Excitation").empty())
        title += " [Excitation = \"" + Attr(doc, entry, "Excitation") + "\"]";
    report.Bold(report.Colour(entry), title);
    for (NodePtr value = entry->FirstChild(); value; value = value->NextSibling()) {
        if (!TXMLSetup::IsElementNode(value) || !HasContent(value))
            continue;
        const std::string name = value->NodeName();
        const int colour = report.Colour(value);
        report.Plain(colour, Pad(name, 7));
        const std::string limit = doc.HasAttr(value, "Limit") ? Pad(" Limit: " + Attr(doc, value, "Limit"), 22) : Pad("", 22);
        // For these two quantities the report shows the attribute RawMeas, the figure
        // SelfTestResultUpdate compares with Limit in its cross check.
        const bool excitation = name == "ExcitationVoltage-Current" || name == "ExcitationVoltage";
        report.Plain(colour, " " + limit + " Result: " + (excitation ? Attr(doc, value, "RawMeas") : doc.GetNodeText(value)));
    }
}

void SimpleEntry(const TXMLSetup& doc, TReport& report, const NodePtr& entry)
{
    const std::string name = Pad(entry->NodeName(), 7);
    const std::string unit = name.find("Temp") != std::string::npos ? "C" : Attr(doc, entry, "Unit");
    std::string prefix = name;
    if (!Attr(doc, entry, "Limit").empty())
        prefix += " Limit: " + Attr(doc, entry, "Limit") + " " + unit;
    // "BoardTemp" with Limit "60" and text "45" gives "BoardTemp Limit: 60 C", 21 characters
    // filled up to 22, then " :45 C".
    report.Plain(report.Colour(entry), Pad(prefix, 22) + " :" + doc.GetNodeText(entry) + " " + unit);
}

}  // namespace

// -1 clears all channels, and a number without a channel is ignored. SelfTestPending is left
// alone, so a result still awaited is fetched by a later update.
void TOrvanDAQ::SelfTestResultReset(int32_t ch)
{
    const auto reset = [](TAIProps& ai) {
        for (TSelfTestGroup& group : ai.SelfTestGroups)
            group = TSelfTestGroup{};
        ai.SelfTestDocument.clear();
    };
    if (ch == -1) {
        for (int32_t i = 0; i < boards_.AIChannelCount(); ++i)
            if (TAIProps* ai = boards_.AIChannel(i))
                reset(*ai);
    } else if (TAIProps* ai = boards_.AIChannel(ch)) {
        reset(*ai);
    }
}

void TOrvanDAQ::AmplDoCommonSelfTest(const std::vector<int32_t>& channels)
{
    const std::string prefix = "TOrvanDAQ.AmplDoCommonSelfTest.";
    SetChannelGroups(channels, prefix);
    CheckResult(VantSetParam_str("BoardIDAll/AIGrp", "ModeCheck", "", false),
                prefix + "VantSetParam_str( BoardIDAll/AIGrp, ModeCheck, ' )");
    // Without this mark SelfTestResultUpdate returns before it asks for a result.
    for (int32_t ch : channels)
        boards_.AIChannel(ch)->SelfTestPending = true;
}

// Can be called repeatedly while the test runs: as long as the answer holds EstDuration, nothing
// changes and the channel stays pending. The finished answer is evaluated once.
void TOrvanDAQ::SelfTestResultUpdate(int32_t ch)
{
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        throw com::EComError(com::E_INVALIDARG);
    if (!ai->SelfTestPending)
        return;
    std::string answer;
    VantGetParam_str(ai->Target, "ModeCheck", answer);
    if (answer.find("EstDuration") != std::string::npos)
        return;  // still running
    // SelfTestReport parses this raw text again. The pending mark is cleared before the
    // evaluation, so an answer that yields nothing is not fetched a second time.
    ai->SelfTestDocument = answer;
    ai->SelfTestPending = false;
    TXMLSetup doc(TXMLSetup::Lenient);
    doc.LoadFromString(answer);
    if (doc.StartNode)
        TDaqLogger::SaveXML(doc, "SelfTest.XML", false);

    // A unit such as "mA" makes ExcitationVoltage-Current the main quantity and ExcitationVoltage
    // the cross check; "V" does the reverse.
    const bool current = ai->Unit().find('A') != std::string::npos;
    const std::string mainQuantity = current ? "ExcitationVoltage-Current" : "ExcitationVoltage";
    const std::string crossQuantity = current ? "ExcitationVoltage" : "ExcitationVoltage-Current";
    TSelfTestGroup& excitation = ai->SelfTestGroups[kSelfTestExcitation];
    TSelfTestGroup& gain = ai->SelfTestGroups[kSelfTestGain];
    TSelfTestGroup& offset = ai->SelfTestGroups[kSelfTestOffset];
    const NodePtr check = CheckOf(doc, ai->BoardID);
    for (NodePtr entry = check ? check->FirstChild() : NodePtr(); entry; entry = entry->NextSibling()) {
        if (!TXMLSetup::IsElementNode(entry) || !doc.HasAttr(entry, "Device"))
            continue;
        const std::string device = Attr(doc, entry, "Device");
        const bool passed = com::SameText(Attr(doc, entry, "Passed"), "True");
        if (com::SameText(device, "ADC")) {
            offset.Value2 = ValueBeforeBlank(ChildText(doc, entry, "Offset", "-9999"));
            gain.Value2 = ValueBeforeBlank(ChildText(doc, entry, "Gain", "-9999"));
            // The ADC gives one verdict for both groups: 3 for passed, 1 for failed.
            offset.State = gain.State = passed ? 3 : 1;
        } else if (com::SameText(device, "Excitation")) {
            const double range = LeadingNumber(Attr(doc, entry, "Range"), 0);
            const double value = LeadingNumber(ChildText(doc, entry, mainQuantity, "-9999"), 0);
            // The measured figure is a percentage of the range: -50 with a range of 10 gives 50 *
            // 10 / 100 = 5.
            excitation.Value2 = static_cast<float>(std::fabs(value) * range / 100);
            bool crossChecked = false, crossFailed = false;
            for (NodePtr cross = entry->FirstChild(); cross; cross = cross->NextSibling())
                if (TXMLSetup::IsElementNode(cross) && cross->NodeName() == crossQuantity) {
                    crossChecked = true;
                    // Reaching the limit already fails, as with RawMeas 0.5 and Limit 0.5. If
                    // neither can be read, 0 >= 0 counts as failed too.
                    crossFailed = LeadingNumber(Attr(doc, cross, "RawMeas"), 0) >= LeadingNumber(Attr(doc, cross, "Limit"), 0);
                }
            // A cross quantity that is absent gives 2, just as a failed one does. The report only
            // tells 3 from the rest.
            excitation.State = passed && crossChecked && !crossFailed ? 3 : 2;
        }
    }
}

// The entries are rebuilt from the kept text on each call, but the advice lines depend on the
// groups' State, so SelfTestResultUpdate must have run before. With no document only the header
// and trailer remain.
std::string TOrvanDAQ::SelfTestReport(int32_t ch)
{
    const TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        throw com::EComError(com::E_INVALIDARG);
    TXMLSetup doc(TXMLSetup::Lenient);
    if (!ai->SelfTestDocument.empty())
        doc.LoadFromString(ai->SelfTestDocument);
    TReport report(doc);
    report.Header();
    if (const NodePtr check = doc.StartNode ? CheckOf(doc, ai->BoardID) : NodePtr()) {
        const std::string passed = Attr(doc, check, "Passed");
        if (!passed.empty()) {
            const int colour = report.Colour(check);
            report.Bold(colour, check->NodeName() + " Passed: " + passed);
            if (ai->SelfTestGroups[kSelfTestExcitation].State != 3) {
                report.Bold(colour, "- Sensor Excitation Fail:");
                report.Bold(colour, "Please check external wiring.");
            }
            if (ai->SelfTestGroups[kSelfTestOffset].State != 3 || ai->SelfTestGroups[kSelfTestGain].State != 3) {
                report.Bold(colour, "- Internal Amplifier Error:");
                report.Bold(colour, "Balance Amplifier maybe solves the fail.");
            }
        }
        for (NodePtr entry = check->FirstChild(); entry; entry = entry->NextSibling()) {
            if (!TXMLSetup::IsElementNode(entry))
                continue;
            // The first child decides the layout. If it has children of its own, the entry holds
            // nested values and gets a title with a line pair for each; if it is plain text, the
            // entry fits on one line. An entry with no children is left out.
            const NodePtr first = entry->FirstChild();
            if (first && first->ChildCount() > 0)
                CompoundEntry(doc, report, entry);
            else if (HasContent(entry))
                SimpleEntry(doc, report, entry);
        }
    }
    report.Trailer();
    return report.Take();
}

}  // namespace orvan
