/*
 * Keeps typed settings as elements and attributes of a DOM tree and reads them back. Creating a
 * document sets the Write flag and loading one clears it; the Update methods follow that flag, so
 * one list of Update calls serves both directions as long as names and defaults agree. A written
 * value becomes text and goes through WriteWithDefault, which leaves out a value equal to its
 * default, or through WriteAlways. A read looks the element up, takes its text and parses it, and
 * a text that does not parse generally leaves the default. Binary data stands in the tree as
 * encoded text or, with ExternalBinaries, in BinaryFiles with its name in the tree.
 */
#include "XMLSetupUnit.h"
#include "platform/trusted_files.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "../FloatFormat.h"
#include "platform/clipboard.h"
#include "platform/locale.h"

using dom::NodeType;

namespace {

// Folds the ASCII letters alone, so the result does not depend on the locale and the bytes of
// UTF-8 characters pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

using com::SameText;

std::string LowerText(std::string text)
{
    for (char& c : text)
        c = Lower(c);
    return text;
}

// Leading and trailing characters up to and including the blank removed.
std::string Trim(const std::string& text)
{
    // The cast to unsigned char matters: where char is signed, bytes from 128 up would be
    // negative, count as blanks and be cut off.
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

// Raises logic_error, not EXMLSetup, so the handlers in the reading methods that catch EXMLSetup
// let it through.
[[noreturn]] void AssertionFailed(const char* what)
{
    throw std::logic_error(std::string("Assertion failed: ") + what + " (XMLSetupUnit)");
}

// Null when the node is null or is no element; the attribute methods test for that instead of
// asking for the node type first.
com::ComPtr<dom::IDOMElement> AsElement(const NodePtr& node) { return com::QueryAs<dom::IDOMElement>(node.Get()); }

// A decimal integer, or hexadecimal after "$"; no blanks, no fraction.
bool ParseInt64(const std::string& text, int64_t& value)
{
    // The sign comes before the "$", as in "-$10" for -16. The value is written only on success,
    // so callers may preset it.
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    int base = 10;
    if (p < end && *p == '$') {
        base = 16;
        ++p;
    }
    if (p == end)
        return false;
    // The digits are read unsigned, so from_chars refuses a second sign, and the whole text has to
    // be used up: "12 " and "1.5" fail.
    uint64_t magnitude = 0;
    const auto result = std::from_chars(p, end, magnitude, base);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    // The negative side reaches one further than the positive one. Hexadecimal skips this check,
    // so sixteen digits F are accepted and wrap to -1.
    if (base == 10 && magnitude > (negative ? 9223372036854775808ull : 9223372036854775807ull))
        return false;
    // Subtracting from 0 in unsigned arithmetic gives the smallest int64 without a signed
    // overflow.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool ParseInt32(const std::string& text, int32_t& value)
{
    // Stays 0 when the text does not parse at all, which is why the inner condition parses again
    // instead of trusting the range test.
    int64_t wide = 0;
    if (!ParseInt64(text, wide) || wide < std::numeric_limits<int32_t>::min() ||
        wide > std::numeric_limits<int32_t>::max()) {
        // "$FFFFFFFF" reads as -1, as a 32-bit hexadecimal constant does.
        if (!(ParseInt64(text, wide) && text.find('$') != std::string::npos && wide >= 0 && wide <= 0xFFFFFFFFll))
            return false;
    }
    // Through uint32_t, 4294967295 from a hexadecimal text becomes -1; values already in range
    // come out unchanged.
    value = static_cast<int32_t>(static_cast<uint32_t>(wide));
    return true;
}

// Takes the two words in any case and otherwise an integer, where everything but 0 is true. The
// value is untouched when the result is false.
bool ParseBooleanText(const std::string& text, bool& value)
{
    if (SameText(text, "true")) {
        value = true;
        return true;
    }
    if (SameText(text, "false")) {
        value = false;
        return true;
    }
    int64_t number = 0;
    if (ParseInt64(text, number)) {
        value = number != 0;
        return true;
    }
    return false;
}

// The words for the infinities are the ones ParseFloat accepts when its infinities argument is
// set. Finite values get at most 15 significant digits, so 0.1 is written as 0.1 and not with its
// binary remainder.
std::string FloatText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    return keld::FormatGeneral(value, 15, 1);
}

// The tolerance is r times the smaller magnitude but at least r, so it is relative for large
// values and absolute near 0. With r = 0.0001, 1000 and 1000.05 are equal (tolerance 0.1), and so
// are 0 and 0.00005.
bool FloatsEqual(double a, double b, double r)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Infinities are compared directly, because the difference of two equal infinities is not a
    // number and would never pass the test below.
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= std::max(std::min(std::fabs(a), std::fabs(b)) * r, r);
}

// The lowest byte of the colour is written first: 0x0080FF gives "#FF8000". ReadColorFromNode puts
// the pairs back in the same order. The buffer holds exactly the seven characters and the
// terminating zero.
std::string ColorText(TColor color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return text;
}

// Days of the civil date since 1899-12-30 and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day is the last day of a year and January and
    // February belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The correction for negative years makes the division
    // round down instead of towards 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 0000-03-01 and 1970-01-01, and 25569 between 1899-12-30 and
    // 1970-01-01. For 1970-01-01 the era is 4, the year in it 369 and the day in that year 306,
    // which gives 584388 + 135080 - 719468 + 25569 = 25569.
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 25569;
}

void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d)
{
    // Undoes the shift of DaysFromCivil, so the steps below work on days since 0000-03-01.
    const int64_t z = days - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365, so that the last day of a leap year does not
    // count as the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Month 0 is March here: 0 to 9 become March to December, 10 and 11 become January and
    // February, which belong to the following calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

std::string DateTimeText(TDateTime value)
{
    if (!std::isfinite(value))
        throw std::invalid_argument("not a valid date and time");
    // Rounding to milliseconds first keeps a time such as 05:59:59.9999999, a product of the
    // binary fraction, from being cut to 05:59:59.
    int64_t milliseconds = static_cast<int64_t>(std::llround(value * 86400000.0));
    // The division cuts towards 0, so -1.25 gives day -1 and a remainder of minus six hours; with
    // the sign removed below this is 1899-12-29 06:00:00.
    int64_t days = milliseconds / 86400000;
    int64_t ofDay = milliseconds % 86400000;
    if (ofDay < 0) {  // before 1899-12-30: the day counts down, the time up
        ofDay = -ofDay;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char text[40];
    const int64_t seconds = ofDay / 1000;
    // Milliseconds are dropped from the text, and a time less than a second after midnight is
    // written as the date alone. ParseDateTime reads both forms.
    if (seconds == 0)
        std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    else
        std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                      static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

TDateTime ParseDateTime(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = 0;
    // %n gives the number of characters used; comparing it with the length refuses trailing text,
    // and makes a text with a time fail here and go on to the second pattern.
    const bool dateOnly = std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3 &&
                          static_cast<size_t>(used) == text.size();
    const bool withTime = !dateOnly && std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi,
                                                   &s, &used) == 6 &&
                          static_cast<size_t>(used) == text.size();
    if ((!dateOnly && !withTime) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
        mi < 0 || s < 0)
        throw std::invalid_argument("'" + text + "' is not a valid date and time");
    // The range test above lets through days that a month does not have. Converting there and back
    // finds them: 2023-02-30 comes back as 2023-03-02 and is refused.
    int64_t cy;
    unsigned cm, cd;
    const int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    CivilFromDays(days, cy, cm, cd);
    if (cy != y || cm != static_cast<unsigned>(mo) || cd != static_cast<unsigned>(d))
        throw std::invalid_argument("'" + text + "' is not a valid date and time");
    const double time = (h * 3600 + mi * 60 + s) / 86400.0;
    // Before 1899-12-30 the time is subtracted, the counterpart of DateTimeText: 1899-12-29
    // 06:00:00 is -1 - 0.25 = -1.25.
    return days >= 0 ? days + time : days - time;
}

}  // namespace

// ---- EXMLSetup, MemoryStream, attachments' lists -------------------------------

std::string EXMLSetup::GetErrString(TXMLSetupErr error)
{
    // A code outside the two cases falls through to the empty text.
    switch (error) {
    case xmlerrNotTextNode: return "Not a text node";
    case xmlerrNotElemNode: return "Not an element node";
    }
    return "";
}

// Overwrites from the current position and grows the data only when the end is passed, so
// consecutive writes append and a write after a rewind replaces bytes without shortening the data.
void MemoryStream::Write(const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (position_ + count > data_.size())
        data_.resize(position_ + count);
    std::copy(p, p + count, data_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += count;
}

// Without createData there is no stream until SetData makes one or SetDataPtr hands one over.
TBinaryFile::TBinaryFile(bool createData)
{
    if (createData)
        data_ = std::make_unique<MemoryStream>();
}

// Fills the item's own stream from the given one, so the caller keeps ownership of the argument. A
// null argument leaves the item with an empty stream, not without one.
void TBinaryFile::SetData(const MemoryStream* stream)
{
    if (!data_)
        data_ = std::make_unique<MemoryStream>();
    data_->Clear();
    if (stream)
        data_->CopyFrom(*stream);
}

namespace {

// The whole content type has to match, in any case; an unknown or empty one gives "bin".
std::string ExtensionOfContent(const std::string& content)
{
    static const std::pair<const char*, const char*> table[] = {
        {"image/jpg", "jpg"},         {"image/jpeg", "jpeg"},          {"image/bmp", "bmp"},
        {"image/gif", "gif"},         {"addon/plugin", "dll"},         {"addon/visualcontrol", "vc"},
        {"addon/export", "exp"},      {"addon/math", "mth"},
    };
    const std::string lower = LowerText(content);
    for (const auto& [type, extension] : table)
        if (lower == type)
            return extension;
    return "bin";
}

std::string ContentOfFileName(const std::string& fileName)
{
    // The last dot counts and the extension keeps it, as the table does: "a.b.PNG" gives ".png". A
    // name without a dot, or with an extension not listed, has no content type.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return "";
    const std::string extension = LowerText(fileName.substr(dot));
    static const std::pair<const char*, const char*> table[] = {
        {".jpg", "image/jpg"}, {".jpeg", "image/jpeg"}, {".bmp", "image/bmp"}, {".gif", "image/gif"},
        {".png", "image/png"},
    };
    for (const auto& [ext, type] : table)
        if (extension == ext)
            return type;
    return "";
}

}  // namespace

// Stores a copy of the data under a made-up name: a base, a number unless it is the first of its
// kind, and an extension. Three image/jpg attachments in a row become image.jpg, image.1.jpg and
// image.2.jpg.
TBinaryFile& TBinaryFiles::AddContent(const MemoryStream& data, const std::string& content)
{
    auto item = std::make_unique<TBinaryFile>(true);
    item->SetData(&data);
    item->Content = content;
    const std::string base = LowerText(content.substr(0, 5)) == "image" ? "image" : "data";
    const std::string extension = ExtensionOfContent(content);
    item->DuplCount = 0;
    for (const auto& existing : items_) {
        // Splits an existing name from the right: "image.2.jpg" gives the extension "jpg", the
        // base "image" and the number 2, while "image.jpg" gives the number 0.
        std::string rest = existing->Name, ext;
        if (const size_t dot = rest.rfind('.'); dot != std::string::npos) {
            ext = rest.substr(dot + 1);
            rest = rest.substr(0, dot);
        }
        std::string itemBase = rest;
        int32_t number = 0;
        if (const size_t dot = rest.rfind('.'); dot != std::string::npos) {
            itemBase = rest.substr(0, dot);
            int64_t parsed = 0;
            const std::string digits = rest.substr(dot + 1);
            // Only plain digits count as a number; a sign or "$", which ParseInt64 would take,
            // gives 0. The upper bound leaves room for the + 1 below.
            number = (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
                      ParseInt64(digits, parsed) && parsed < std::numeric_limits<int32_t>::max())
                         ? static_cast<int32_t>(parsed)
                         : 0;
        }
        // Each match replaces the number found before, so the last matching item in the list
        // decides it.
        if (SameText(itemBase, base) && SameText(ext, extension))
            item->DuplCount = number + 1;
    }
    item->Name = item->DuplCount == 0 ? base + "." + extension
                                      : base + "." + std::to_string(item->DuplCount) + "." + extension;
    // The list holds pointers, so the returned reference stays good when the list grows; it ends
    // when the item is deleted.
    items_.push_back(std::move(item));
    return *items_.back();
}

// Takes the name as it is, without looking for an equal one; the lookup by name then finds the
// earlier item. The data may be null, as in WriteBinaryStream, which fills the item afterwards.
TBinaryFile& TBinaryFiles::AddFileName(const std::string& fileName, const std::string& content,
                                       std::unique_ptr<MemoryStream> data)
{
    auto item = std::make_unique<TBinaryFile>(false);
    item->Name = fileName;
    item->Content = content;
    item->SetDataPtr(std::move(data));
    items_.push_back(std::move(item));
    return *items_.back();
}

// The names are compared without regard to case, and the first match wins; -1 means none.
int TBinaryFiles::FindByNameInd(const std::string& fileName) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i]->Name, fileName))
            return static_cast<int>(i);
    return -1;
}

// The stream still belongs to the item, so the pointer must not be kept beyond the item's
// deletion.
MemoryStream* TBinaryFiles::FindByName(const std::string& fileName) const
{
    const int index = FindByNameInd(fileName);
    return index < 0 ? nullptr : items_[static_cast<size_t>(index)]->Data();
}

// ---- TXMLSetup: document -----------------------------------------------------------

TXMLSetup::TXMLSetup(bool lenient) : DecimalSeparator(platform::locale::decimalSeparator()), lenient_(lenient)
{
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 255 marks the characters outside the alphabet; the loop then fills both tables together, so
    // that each is the inverse of the other.
    std::fill(std::begin(decode_), std::end(decode_), uint8_t{255});
    for (int i = 0; i < 64; ++i) {
        encode_[i] = alphabet[i];
        decode_[static_cast<unsigned char>(alphabet[i])] = static_cast<uint8_t>(i);
    }
}

TXMLSetup::~TXMLSetup() { CloseDocument(); }

void TXMLSetup::NewDocument()
{
    // persistent_ records that the document was made here, which SaveToString asks for. A lenient
    // object goes on without a document when the DOM gives none, a strict one throws.
    DOMDoc = dom::CreateDocument();
    if (!DOMDoc && !lenient_)
        AssertionFailed("the DOM gives no document");
    persistent_ = true;
}

void TXMLSetup::CreateXmlDocument(const std::string& name, int32_t)
{
    // Closing comes first, so that no node of the old document is left in StartNode.
    CloseDocument();
    // From here on the Update methods store values instead of reading them.
    Write = true;
    NewDocument();
    com::ComPtr<dom::IDOMElement> root = DOMDoc->CreateElement(name);
    DOMDoc->SetDocumentElement(root.Get());
    StartNode = NodePtr(root.Get());
}

void TXMLSetup::CreateXmlDocument(dom::IDOMDocument* document)
{
    // Works on a document of the host, starting at its root element. It is not marked persistent,
    // so SaveToString, and with it saving to a file, a stream or the clipboard, refuses it. A null
    // document leaves StartNode null.
    CloseDocument();
    Write = true;
    DOMDoc = document;
    persistent_ = false;
    if (DOMDoc)
        StartNode = NodePtr(DOMDoc->DocumentElement().Get());
}

void TXMLSetup::LoadFromString(const std::string& xml)
{
    // Write is cleared before parsing, so the Update methods read even after a failed load; they
    // then find no nodes.
    CloseDocument();
    Write = false;
    try {
        NewDocument();
        DOMDoc->LoadXml(xml);  // a text that does not parse leaves no root element
        StartNode = NodePtr(DOMDoc->DocumentElement().Get());
    } catch (...) {
        CloseDocument();
    }
}

void TXMLSetup::LoadXMLDocument(const std::string& fileName)
{
    // The old document is closed before the file is opened, so a file that cannot be read leaves
    // no document at all rather than the previous one.
    CloseDocument();
    Write = false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return;
    LoadFromString(text.str());
}

void TXMLSetup::LoadFromStream(MemoryStream& stream)
{
    // The whole content is parsed, whatever the position was before the call.
    stream.SetPosition(0);
    LoadFromString(std::string(stream.Bytes().begin(), stream.Bytes().end()));
}

void TXMLSetup::PasteFromClipboard() { LoadFromString(platform::ClipboardText()); }

void TXMLSetup::SaveToString(std::string& xml, bool)
{
    // Both refusals come before the text is touched, so xml keeps its content when this throws.
    // The second parameter is not used.
    if (!DOMDoc)
        throw std::logic_error("no setup document is open");
    if (!persistent_)
        throw EXMLSetup(xmlerrNotElemNode, "A document of the host cannot be saved");
    xml = DOMDoc->Xml();
}

void TXMLSetup::SaveToFile(const std::string& fileName)
{
    // The text is complete before the file is touched, so a document that cannot be saved does not
    // affect the file.
    std::string xml;
    SaveToString(xml);
    // Written to a file of a new name beside it and renamed over it: a
    // failed save leaves the old file as it was, and no link another user
    // put in a shared folder is followed.
    std::string error;
    if (!platform::ReplaceFile(fileName, xml, 0666, error, {.applyUmask = true, .durable = false}))
        throw std::runtime_error("cannot write the setup file " + fileName + ": " + error);
}

void TXMLSetup::SaveToStream(MemoryStream& stream)
{
    // Goes to the stream's current position, not to its start; the stream is not cleared first.
    std::string xml;
    SaveToString(xml);
    stream.Write(xml.data(), xml.size());
}

// Unlike SaveToString this also gives the text of a host's document, and an empty text when none
// is open.
std::string TXMLSetup::GetString() { return DOMDoc ? DOMDoc->Xml() : std::string(); }

void TXMLSetup::CopyToClipboard()
{
    std::string xml;
    SaveToString(xml);
    platform::SetClipboardText(xml);
}

void TXMLSetup::CloseDocument()
{
    // Drops the references to the tree. Write and BinaryFiles keep their values, so attachments
    // outlive the document they were named in.
    StartNode = nullptr;
    DOMDoc = nullptr;
    persistent_ = false;
}

// ---- nodes -----------------------------------------------------------------------

bool TXMLSetup::IsElementNode(const NodePtr& node) { return node && node->Type() == NodeType::Element; }

bool TXMLSetup::IsNodeName(const NodePtr& node, const std::string& name)
{
    // The names are compared without regard to case, and a text node does not match whatever its
    // name.
    return IsElementNode(node) && SameText(node->NodeName(), name);
}

NodePtr TXMLSetup::FindNode(const NodePtr& parent, const std::string& name) const
{
    return parent ? parent->FindElement(name) : nullptr;
}

void TXMLSetup::FindNodes(const NodePtr& parent, std::span<const std::string_view> names, std::span<NodePtr> found) const
{
    // Each name has its place in found at the same index, so too few places would mean writing
    // past the end. Without a parent the places are set to null, as if nothing had been found;
    // places beyond the names stay untouched.
    if (found.size() < names.size())
        AssertionFailed("fewer places than names");
    if (parent)
        parent->FindElements(names, found);
    else
        std::fill(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(names.size()), nullptr);
}

// Does not check the parent: the callers in this unit have done so.
NodePtr TXMLSetup::NewElement(const NodePtr& parent, const std::string& name)
{
    // The new element's reference is handed on as it is.
    return NodePtr::Adopt(parent->AppendElement(name).Detach());
}

// With alwaysCreate an element of the same name is not looked for, so a parent can get several of
// them. Otherwise the existing one is returned with its content. A null parent gives null.
NodePtr TXMLSetup::CreateNode(const NodePtr& parent, const std::string& name, bool alwaysCreate)
{
    if (!parent)
        return nullptr;
    if (!alwaysCreate)
        if (NodePtr found = FindNode(parent, name))
            return found;
    return NewElement(parent, name);
}

NodePtr TXMLSetup::UpdateNode(const NodePtr& parent, const std::string& name)
{
    // When reading, a missing element stays null, and the typed methods called with a null node
    // then give their defaults; when writing, it is created.
    NodePtr found = FindNode(parent, name);
    if (!found && Write)
        found = CreateNode(parent, name, false);
    return found;
}

NodePtr TXMLSetup::FindIndexNode(const NodePtr& parent, const std::string& name, const std::string& indexName,
                                 const std::string& indexValue) const
{
    return parent ? parent->FindIndexedElement(name, indexName, indexValue) : nullptr;
}

NodePtr TXMLSetup::CreateIndexNode(const NodePtr& parent, const std::string& name, const std::string& indexName,
                                   const std::string& indexValue, bool alwaysCreate)
{
    // As CreateNode, but an element counts as existing only when its index attribute has the
    // wanted value; a new one gets that attribute at once, so that FindIndexNode finds it later.
    if (!parent)
        return nullptr;
    if (!alwaysCreate)
        if (NodePtr found = FindIndexNode(parent, name, indexName, indexValue))
            return found;
    NodePtr created = NewElement(parent, name);
    AsElement(created)->SetAttribute(indexName, indexValue);
    return created;
}

NodePtr TXMLSetup::UpdateIndexNode(const NodePtr& parent, const std::string& name, const std::string& indexName,
                                   const std::string& indexValue)
{
    NodePtr found = FindIndexNode(parent, name, indexName, indexValue);
    // The search has just failed, so alwaysCreate saves a second one.
    if (!found && Write && parent)
        found = CreateIndexNode(parent, name, indexName, indexValue, true);
    return found;
}

NodePtr TXMLSetup::FindNodeWithWithoutAttr(const NodePtr& parent, const std::string& name,
                                           const std::string& indexName1, const std::string& indexValue1,
                                           const std::string& indexName2, const std::string& indexValue2) const
{
    if (!parent)
        return nullptr;
    // Looks in order of preference: a child with both attributes right, then one with the first
    // right, then one with the second right, and at last a child with the name alone. The caller
    // can therefore get an element whose attributes do not match.
    for (NodePtr child = parent->FirstChild(); child; child = child->NextSibling()) {
        if (!IsNodeName(child, name))
            continue;
        auto e = AsElement(child);
        if (e->HasAttribute(indexName1) && SameText(e->GetAttribute(indexName1), indexValue1) &&
            e->HasAttribute(indexName2) && SameText(e->GetAttribute(indexName2), indexValue2))
            return child;
    }
    if (NodePtr found = FindIndexNode(parent, name, indexName1, indexValue1))
        return found;
    if (NodePtr found = FindIndexNode(parent, name, indexName2, indexValue2))
        return found;
    return FindNode(parent, name);
}

bool TXMLSetup::GetIndexAttr(const NodePtr& node, int32_t& index, const std::string& indName) const
{
    auto element = AsElement(node);
    if (!element || !element->HasAttribute(indName))
        return false;
    // 2147483647 stands for "no valid index": a text that is no integer sets it and gives false,
    // and so does an attribute holding that very number. Without the attribute, index is left as
    // it was.
    if (!ParseInt32(element->GetAttribute(indName), index))
        index = 2147483647;
    return index != 2147483647;
}

bool TXMLSetup::GetDescrAttr(const NodePtr& node, std::string& descr, const std::string& indName) const
{
    // An empty attribute counts as present and gives an empty text with true; without the
    // attribute, descr is left as it was.
    auto element = AsElement(node);
    if (!element || !element->HasAttribute(indName))
        return false;
    descr = element->GetAttribute(indName);
    return true;
}

bool TXMLSetup::DeleteNode(const NodePtr& parent, const NodePtr& node)
{
    return parent && node && parent->RemoveChild(node.Get());
}

bool TXMLSetup::DeleteNode(const NodePtr& parent, const std::string& nodeName)
{
    // A name that is not found gives a null node, which the other overload answers with false.
    return DeleteNode(parent, FindNode(parent, nodeName));
}

bool TXMLSetup::DeleteAllNodes(const NodePtr& parent, const std::string& nodeName)
{
    if (!parent)
        return false;
    bool removed = false;
    int position = 0;
    // After a removal the next child moves up to the same position, so the position advances only
    // when the child stays; advancing each time would skip the second of two adjacent matches.
    while (position < parent->ChildCount()) {
        NodePtr child = parent->Child(position);
        if (SameText(child->NodeName(), nodeName) && parent->RemoveChild(child.Get()))
            removed = true;
        else
            ++position;
    }
    return removed;
}

void TXMLSetup::ClearChildNodes(const NodePtr& node)
{
    // The count is taken before the first removal, and child 0 is removed that many times because
    // the others move up. The node must not be null.
    const int count = node->ChildCount();
    for (int i = 0; i < count; ++i)
        node->RemoveChild(node->Child(0).Get());
}

bool TXMLSetup::CheckNodeForDelete(NodePtr& node)
{
    // Attributes are not looked at: an element with attributes but no children is removed too.
    if (!node || node->ChildCount() != 0)
        return false;
    NodePtr parent = node->ParentNode();
    if (!parent || !parent->RemoveChild(node.Get()))
        return false;
    // Clears the caller's own reference, so that nothing is written by mistake to an element no
    // longer in the tree.
    node = nullptr;
    return true;
}

void TXMLSetup::SetNodeText(const NodePtr& node, const std::string& text)
{
    if (!node)
        return;
    // Replaces the value of the first child instead of adding a second text, which would make the
    // old and new texts run together. Further children stay. A strict object insists that the
    // first child is text; a lenient one sets its value whatever it is.
    if (node->ChildCount() > 0) {
        NodePtr first = node->Child(0);
        if (!lenient_ && first->Type() != NodeType::Text)
            AssertionFailed("the first child is a text node");
        first->SetNodeValue(text);
        return;
    }
    node->AppendText(text);
}

std::string TXMLSetup::GetNodeText(const NodePtr& node) const
{
    if (!node)
        return "";
    // SingleText covers the usual case of one text. An element without children is an empty value,
    // not an error; one with other content throws in a strict object and reads as empty in a
    // lenient one. Blanks around the text are not kept.
    std::string text;
    if (node->SingleText(text))
        return Trim(text);
    if (node->ChildCount() == 0)
        return "";
    if (lenient_)
        return "";
    throw EXMLSetup(xmlerrNotTextNode);
}

// ---- attributes --------------------------------------------------------------------

void TXMLSetup::SetAttr(const NodePtr& node, const std::string& name, const com::Variant& value)
{
    auto element = AsElement(node);
    if (!element)
        throw EXMLSetup(xmlerrNotElemNode);
    // Floating-point values go through FloatText, so attributes get the same point and number of
    // digits as elements do.
    element->SetAttribute(name, value.Type() == com::VarType::R8 || value.Type() == com::VarType::R4
                                    ? FloatText(value.AsDouble())
                                    : value.AsString());
}

com::Variant TXMLSetup::GetAttr(const NodePtr& node, const std::string& name) const
{
    // A node that is no element is an error here, while HasAttr and the ReadNodeProp methods
    // answer it with false or the default.
    auto element = AsElement(node);
    if (!element)
        throw EXMLSetup(xmlerrNotElemNode);
    return com::Variant(element->GetAttribute(name));
}

bool TXMLSetup::HasAttr(const NodePtr& node, const std::string& name) const
{
    auto element = AsElement(node);
    return element && element->HasAttribute(name);
}

std::string TXMLSetup::ReadNodePropStr(const NodePtr& node, const std::string& propName, const std::string& def) const
{
    auto element = AsElement(node);
    // The default stands for a missing attribute only; an empty one is returned as empty.
    return element && element->HasAttribute(propName) ? element->GetAttribute(propName) : def;
}

int32_t TXMLSetup::ReadNodePropInt(const NodePtr& node, const std::string& propName, int32_t def) const
{
    int32_t value = def;
    auto element = AsElement(node);
    // A text that is no 32-bit integer gives the default, just as a missing attribute does.
    if (element && element->HasAttribute(propName) && !ParseInt32(element->GetAttribute(propName), value))
        value = def;
    return value;
}

double TXMLSetup::ReadNodePropDouble(const NodePtr& node, const std::string& propName, double def) const
{
    double value = def;
    auto element = AsElement(node);
    // The infinities are switched off here, so "INF" in an attribute gives the default, whereas
    // ReadDouble takes it from an element.
    if (element && element->HasAttribute(propName) && !ParseFloat(element->GetAttribute(propName), value, false))
        value = def;
    return value;
}

bool TXMLSetup::ReadNodePropBoolean(const NodePtr& node, const std::string& propName, bool def) const
{
    auto element = AsElement(node);
    if (!element || !element->HasAttribute(propName))
        return def;
    // Only the word counts, in any case: "1" is false here, although ReadBoolean reads it as true
    // from an element. The default applies only when the attribute is missing.
    std::string text = element->GetAttribute(propName);
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text == "TRUE";
}

// ---- version and checksum ------------------------------------------------------------

void TXMLSetup::WriteNodeVersion(const NodePtr& node, uint16_t version)
{
    // 0 is not written, since reading gives 0 when the attribute is missing.
    if (version != 0)
        SetAttr(node, "Version", com::Variant(int32_t(version)));
}

void TXMLSetup::ReadNodeVersion(const NodePtr& node, uint16_t& version) const
{
    // The number is cut to 16 bits, so 65537 gives 1; a text that is no integer gives 0.
    version = 0;
    int64_t value = 0;
    if (HasAttr(node, "Version") && ParseInt64(AsElement(node)->GetAttribute("Version"), value))
        version = static_cast<uint16_t>(value);
}

void TXMLSetup::UpdateNodeVersion(const NodePtr& node, uint16_t& version)
{
    if (Write)
        WriteNodeVersion(node, version);
    else
        ReadNodeVersion(node, version);
}

void TXMLSetup::WriteNodeCheckSum(const NodePtr& node, uint16_t checkSum)
{
    // Same rule as for the version: 0 stands for no checksum and is not written. The value is the
    // caller's; nothing is computed here.
    if (checkSum != 0)
        SetAttr(node, "CheckSum", com::Variant(int32_t(checkSum)));
}

void TXMLSetup::ReadNodeCheckSum(const NodePtr& node, uint16_t& checkSum) const
{
    // Set first, so that a missing or unreadable attribute gives 0 and not the caller's old value.
    checkSum = 0;
    int64_t value = 0;
    if (HasAttr(node, "CheckSum") && ParseInt64(AsElement(node)->GetAttribute("CheckSum"), value))
        checkSum = static_cast<uint16_t>(value);
}

// ---- other --------------------------------------------------------------------------

std::string TXMLSetup::ChangeComma(const std::string& data) const
{
    // Turns both separators into one, so files written with a point and texts typed with a comma
    // are read alike, whatever DecimalSeparator is.
    std::string copy = data;
    for (char& c : copy)
        if (c == '.' || c == ',')
            c = DecimalSeparator;
    return copy;
}

void TXMLSetup::OutputMessage(TXMLSetupMsg type, const std::string& message)
{
    // The prefixes are padded to one length so that the messages line up; any type but error and
    // warning counts as a plain message.
    const char* prefix = type == xmError ? "XML Setup Error:   " : type == xmWarning ? "XML Setup Warning: "
                                                                                    : "XML Setup Msg:     ";
    platform::debugOutput(prefix + message);
}

// ---- typed values ---------------------------------------------------------------------

bool TXMLSetup::ParseFloat(std::string text, double& value, bool infinities) const
{
    // Checks the text character by character, builds a copy with a point as separator and leaves
    // the conversion to from_chars, which knows no locale. The value is written only on success,
    // so callers can set their default before the call.
    text = Trim(text);
    if (infinities && text == "-INF") {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (infinities && text == "INF") {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    // Both separators stand for the user's one, and the text is read with
    // that one: a text with a thousands and a decimal separator fails.
    text = ChangeComma(text);
    // With a comma as separator "1.5" becomes "1,5" and then "1.5" again in plain. "1.234,5"
    // becomes "1,234,5", and its second separator ends in the refusal below.
    std::string plain;
    bool point = false, digit = false, exponent = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            plain += c;
        } else if (c == DecimalSeparator && !point && !exponent) {
            point = true;
            plain += '.';
        } else if ((c == '+' || c == '-') && (i == 0 || text[i - 1] == 'e' || text[i - 1] == 'E')) {
            plain += c;
        } else if ((c == 'e' || c == 'E') && digit && !exponent) {
            exponent = true;
            plain += 'e';
        } else {
            return false;
        }
    }
    if (!digit)
        return false;
    // from_chars takes a minus in front but no plus.
    if (!plain.empty() && plain.front() == '+')
        plain.erase(0, 1);
    double parsed = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    // Catches a text that ends too early, such as "1e": from_chars stops after the 1 and leaves
    // the rest.
    if (result.ptr != plain.data() + plain.size())
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        // A denormal, or a 15-digit text just beyond the largest double
        // (what the writer makes of it): read as the C library reads it,
        // the overflow held at the largest finite value.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        parsed = strtod_l(plain.c_str(), nullptr, c);
        // The largest double written with 15 digits is 1.79769313486232E308, slightly more than a
        // double holds; it comes back as the largest finite value instead of infinity, with its
        // sign kept.
        if (std::isinf(parsed))
            parsed = std::copysign(std::numeric_limits<double>::max(), parsed);
    } else if (result.ec != std::errc()) {
        return false;
    }
    value = parsed;
    return true;
}

NodePtr TXMLSetup::ValueElementForWriting(const NodePtr& parent, const std::string& name)
{
    if (!parent)
        return nullptr;
    // With SearchForExistingNodes off nothing is looked up and a new element is added, which saves
    // the search when a fresh document is filled.
    NodePtr found = SearchForExistingNodes ? FindNode(parent, name) : nullptr;
    if (found) {
        if (found->ChildCount() > 0) {
            // Only an empty element or one with a single text or CDATA child may take a value.
            // Several children are treated like a child element, so that a value never lands in an
            // element that holds a structure.
            const NodeType type = found->ChildCount() == 1 ? found->Child(0)->Type() : NodeType::Element;
            if (type != NodeType::Text && type != NodeType::CData)
                throw EXMLSetup(xmlerrNotTextNode);
        }
        return found;
    }
    return NewElement(parent, name);
}

void TXMLSetup::WriteAlways(const NodePtr& node, const std::string& name, const std::string& text)
{
    // For values without a default, such as dates and arrays. A null parent gives no element, and
    // nothing is written.
    if (NodePtr element = ValueElementForWriting(node, name))
        SetNodeText(element, text);
}

NodePtr TXMLSetup::WriteWithDefault(const NodePtr& node, const std::string& name, const std::string& text,
                                    bool isDefault, bool alwaysSearch)
{
    if (!node)
        return nullptr;
    // A value equal to its default is left out, and an element still holding an older value is
    // removed; otherwise the next read would bring the old value back. Reading must therefore use
    // the same default as writing. WriteDefault stores defaults too.
    const bool store = !isDefault || WriteDefault;
    // alwaysSearch replaces an existing element even when SearchForExistingNodes is off; the byte
    // and char writers ask for that.
    if (NodePtr found = (SearchForExistingNodes || alwaysSearch) ? FindNode(node, name) : nullptr) {
        if (store) {
            SetNodeText(found, text);
            return found;
        }
        // Null tells the caller that there is no element to put attributes on.
        node->RemoveChild(found.Get());
        return nullptr;
    }
    if (!store)
        return nullptr;
    NodePtr element = NewElement(node, name);
    element->AppendText(text);
    return element;
}

bool TXMLSetup::ReadText(const NodePtr& node, const std::string& name, std::string& text) const
{
    return ReadTextOf(FindNode(node, name), text);
}

bool TXMLSetup::ReadTextOf(const NodePtr& element, std::string& text) const
{
    // False means only that the element is missing. An empty element gives true with an empty
    // text, and an element with child elements makes GetNodeText throw in a strict object.
    if (!element)
        return false;
    text = GetNodeText(element);
    return true;
}

NodePtr TXMLSetup::WriteString(const NodePtr& node, const std::string& name, const std::string& value,
                               const std::string& def)
{
    // An exact comparison, case included. The returned element lets WriteBinaryStream add its
    // attributes.
    return WriteWithDefault(node, name, value, value == def);
}
void TXMLSetup::WriteBoolean(const NodePtr& node, const std::string& name, bool value, bool def)
{
    WriteWithDefault(node, name, value ? "True" : "False", value == def);
}
void TXMLSetup::WriteByte(const NodePtr& node, const std::string& name, uint8_t value, uint8_t def)
{
    WriteWithDefault(node, name, std::to_string(value), value == def, true);
}
void TXMLSetup::WriteByte(const NodePtr& node, const std::string& name, uint8_t value, uint8_t def,
                          const std::vector<std::string>& texts)
{
    // The value is the index into the texts; one beyond the list is written as a number, which the
    // matching ReadByte accepts as well.
    WriteWithDefault(node, name, value < texts.size() ? texts[value] : std::to_string(value), value == def, true);
}
void TXMLSetup::WriteChar(const NodePtr& node, const std::string& name, char value, char def)
{
    WriteWithDefault(node, name, std::string(1, value), value == def, true);
}
void TXMLSetup::WriteWord(const NodePtr& node, const std::string& name, uint16_t value, uint16_t def)
{
    WriteWithDefault(node, name, std::to_string(value), value == def);
}
void TXMLSetup::WriteSmallInt(const NodePtr& node, const std::string& name, int16_t value, int16_t def)
{
    WriteWithDefault(node, name, std::to_string(value), value == def);
}
void TXMLSetup::WriteInteger(const NodePtr& node, const std::string& name, int32_t value, int32_t def)
{
    WriteWithDefault(node, name, std::to_string(value), value == def);
}
void TXMLSetup::WriteCardinal(const NodePtr& node, const std::string& name, uint32_t value, uint32_t def)
{
    WriteWithDefault(node, name, std::to_string(value), value == def);
}
void TXMLSetup::WriteInt64(const NodePtr& node, const std::string& name, int64_t value, int64_t def)
{
    WriteWithDefault(node, name, std::to_string(value), value == def);
}
void TXMLSetup::WriteColor(const NodePtr& node, const std::string& name, TColor value, TColor def)
{
    WriteWithDefault(node, name, ColorText(value), value == def);
}
void TXMLSetup::WriteSingle(const NodePtr& node, const std::string& name, float value, float def)
{
    // The tolerance fits the precision of a float. A value that close to the default counts as the
    // default and is not stored: 5.0001 against 5 differs by 0.0001, within the tolerance of
    // 0.0005.
    WriteWithDefault(node, name, FloatText(value), FloatsEqual(value, def, 1e-4));
}
void TXMLSetup::WriteDouble(const NodePtr& node, const std::string& name, double value, double def)
{
    WriteWithDefault(node, name, FloatText(value), FloatsEqual(value, def, 1e-12));
}
void TXMLSetup::WriteGUID(const NodePtr& node, const std::string& name, const com::GUID& value, const com::GUID& def)
{
    WriteWithDefault(node, name, com::GuidText(value), value == def);
}
void TXMLSetup::WriteBoolean(const NodePtr& node, const std::string& name, bool value)
{
    // Without a default the value is stored whichever it is, so the element's presence does not
    // depend on the value.
    WriteAlways(node, name, value ? "True" : "False");
}
void TXMLSetup::WriteDateTime(const NodePtr& node, const std::string& name, TDateTime value)
{
    WriteAlways(node, name, DateTimeText(value));
}

void TXMLSetup::ReadString(const NodePtr& node, const std::string& name, std::string& value, const std::string& def)
{
    ReadValue(FindNode(node, name), value, def);
}
void TXMLSetup::ReadBoolean(const NodePtr& node, const std::string& name, bool& value, bool def)
{
    ReadValue(FindNode(node, name), value, def);
}
void TXMLSetup::ReadValue(const NodePtr& element, std::string& value, const std::string& def)
{
    // The default goes in first, so a missing element leaves it, while an empty element replaces
    // it with an empty text.
    value = def;
    ReadTextOf(element, value);
}
void TXMLSetup::ReadValue(const NodePtr& element, bool& value, bool def)
{
    value = def;
    std::string text;
    bool parsed = false;
    // parsed is a variable of its own, so a text that is neither a word nor an integer leaves the
    // default in value.
    if (ReadTextOf(element, text) && ParseBooleanText(text, parsed))
        value = parsed;
}

namespace {
// Parses with 32 or 64 bits and then cuts to the target type without a range check: 300 read into
// a byte gives 44. What does not parse in the chosen width leaves the default.
template <class T>
void ReadWrapped(bool found, const std::string& text, T& value, T def, bool wide)
{
    value = def;
    if (!found)
        return;
    if (wide) {
        int64_t v = 0;
        if (ParseInt64(text, v))
            value = static_cast<T>(v);
    } else {
        int32_t v = 0;
        if (ParseInt32(text, v))
            value = static_cast<T>(v);
    }
}
}  // namespace

// Gives each integer type its reader; Wide chooses the 64-bit parse for types whose values do not
// all fit in an int32_t.
#define READ_INTEGER(Method, Type, Wide)                                                                               \
    void TXMLSetup::Method(const NodePtr& node, const std::string& name, Type& value, Type def)                        \
    {                                                                                                                  \
        std::string text;                                                                                              \
        const bool found = ReadText(node, name, text);                                                                 \
        ReadWrapped<Type>(found, text, value, def, Wide);                                                              \
    }

// The overload for an element already looked up, for instance by FindNodes; ReadInteger does the
// lookup and then calls it.
void TXMLSetup::ReadValue(const NodePtr& element, int32_t& value, int32_t def)
{
    std::string text;
    const bool found = ReadTextOf(element, text);
    ReadWrapped<int32_t>(found, text, value, def, false);
}
// The unsigned 32-bit reader needs the wide parse: 3000000000 is more than an int32_t holds and
// would otherwise give the default.
READ_INTEGER(ReadByte, uint8_t, false)
READ_INTEGER(ReadWord, uint16_t, false)
READ_INTEGER(ReadSmallInt, int16_t, false)
READ_INTEGER(ReadCardinal, uint32_t, true)
READ_INTEGER(ReadInt64, int64_t, true)
#undef READ_INTEGER

void TXMLSetup::ReadInteger(const NodePtr& node, const std::string& name, int32_t& value, int32_t def)
{
    ReadValue(FindNode(node, name), value, def);
}

void TXMLSetup::ReadByte(const NodePtr& node, const std::string& name, uint8_t& value, uint8_t def,
                         const std::vector<std::string>& texts)
{
    std::string text;
    const bool found = ReadText(node, name, text);
    // The texts are tried first and the number after them, so both forms written by WriteByte are
    // understood. The index has to fit in a byte, hence the limit of 256.
    if (found)
        for (size_t i = 0; i < texts.size() && i < 256; ++i)
            if (SameText(texts[i], text)) {
                value = static_cast<uint8_t>(i);
                return;
            }
    ReadWrapped<uint8_t>(found, text, value, def, false);
}

void TXMLSetup::ReadChar(const NodePtr& node, const std::string& name, char& value, char def)
{
    // Takes the first character and ignores the rest; a missing or empty element gives the
    // default.
    value = def;
    std::string text;
    if (ReadText(node, name, text) && !text.empty())
        value = text[0];
}

NodePtr TXMLSetup::ReadLongWord(const NodePtr& node, const std::string& name, uint32_t& value, uint32_t def)
{
    // Also returns the element, null when it is missing, so the caller can tell a stored value
    // from the default or read attributes from it.
    ReadCardinal(node, name, value, def);
    return FindNode(node, name);
}

void TXMLSetup::ReadColorFromNode(const NodePtr& node, TColor& value, TColor def)
{
    const std::string text = GetNodeText(node);
    // A text of another form leaves value as it is, while a bad hexadecimal digit below sets the
    // default. ReadColor sets the default beforehand, so there both end alike.
    if (text.size() != 7 || text[0] != '#')
        return;
    TColor color = 0;
    for (int pair = 0; pair < 3; ++pair) {
        unsigned byte = 0;
        const char* begin = text.data() + 1 + 2 * pair;
        const auto result = std::from_chars(begin, begin + 2, byte, 16);
        // Both characters have to be used: from_chars would take "1G" as 1 and stop at the G.
        if (result.ec != std::errc() || result.ptr != begin + 2) {
            value = def;
            return;
        }
        // The first pair goes to the lowest byte: "#FF8000" gives 0xFF + 0x80 * 256 = 0x0080FF,
        // the reverse of ColorText.
        color |= static_cast<TColor>(byte) << (8 * pair);
    }
    value = color;
}

void TXMLSetup::ReadColor(const NodePtr& node, const std::string& name, TColor& value, TColor def)
{
    value = def;
    if (NodePtr element = FindNode(node, name))
        ReadColorFromNode(element, value, def);
}

void TXMLSetup::ReadSingle(const NodePtr& node, const std::string& name, float& value, float def)
{
    value = def;
    std::string text;
    double parsed = 0;
    // Read as a double and then narrowed, so the separators and the words for infinity are treated
    // as in ReadDouble.
    if (ReadText(node, name, text) && ParseFloat(text, parsed, true))
        value = static_cast<float>(parsed);
}

void TXMLSetup::ReadDouble(const NodePtr& node, const std::string& name, double& value, double def)
{
    ReadValue(FindNode(node, name), value, def);
}

void TXMLSetup::ReadValue(const NodePtr& element, double& value, double def)
{
    value = def;
    std::string text;
    double parsed = 0;
    // The infinities are switched on because FloatText writes them as words.
    if (ReadTextOf(element, text) && ParseFloat(text, parsed, true))
        value = parsed;
}

void TXMLSetup::ReadGUID(const NodePtr& node, const std::string& name, com::GUID& value, const com::GUID& def)
{
    value = def;
    try {
        std::string text;
        com::GUID parsed;
        if (ReadText(node, name, text) && com::ParseGuid(text, parsed))
            value = parsed;
    } catch (const EXMLSetup&) {
        value = def;
    }
}

void TXMLSetup::ReadDateTime(const NodePtr& node, const std::string& name, TDateTime& value)
{
    std::string text;
    // There is no default: a missing element leaves the value alone, and a text that is no date
    // makes ParseDateTime throw invalid_argument.
    if (ReadText(node, name, text))
        value = ParseDateTime(text);
}

// Each Update method hands the same name and default to the writer or the reader, so the two
// cannot drift apart: a default left out on writing is the one put in on reading.
#define UPDATE(Method, Writer, Reader, Type, DefType)                                                                  \
    void TXMLSetup::Method(const NodePtr& n, const std::string& name, Type& v, DefType d)                              \
    {                                                                                                                  \
        if (Write)                                                                                                     \
            Writer(n, name, v, d);                                                                                     \
        else                                                                                                           \
            Reader(n, name, v, d);                                                                                     \
    }
UPDATE(UpdateString, WriteString, ReadString, std::string, const std::string&)
UPDATE(UpdateBoolean, WriteBoolean, ReadBoolean, bool, bool)
UPDATE(UpdateByte, WriteByte, ReadByte, uint8_t, uint8_t)
UPDATE(UpdateChar, WriteChar, ReadChar, char, char)
UPDATE(UpdateWord, WriteWord, ReadWord, uint16_t, uint16_t)
UPDATE(UpdateSmallInt, WriteSmallInt, ReadSmallInt, int16_t, int16_t)
UPDATE(UpdateInteger, WriteInteger, ReadInteger, int32_t, int32_t)
UPDATE(UpdateCardinal, WriteCardinal, ReadCardinal, uint32_t, uint32_t)
UPDATE(UpdateLongWord, WriteLongWord, ReadLongWord, uint32_t, uint32_t)
UPDATE(UpdateInt64, WriteInt64, ReadInt64, int64_t, int64_t)
UPDATE(UpdateColor, WriteColor, ReadColor, TColor, TColor)
UPDATE(UpdateSingle, WriteSingle, ReadSingle, float, float)
UPDATE(UpdateDouble, WriteDouble, ReadDouble, double, double)
UPDATE(UpdateGUID, WriteGUID, ReadGUID, com::GUID, const com::GUID&)
#undef UPDATE

void TXMLSetup::UpdateByte(const NodePtr& n, const std::string& name, uint8_t& v, uint8_t d,
                           const std::vector<std::string>& texts)
{
    // The texts have to keep their order between versions of a caller, because the index is the
    // value and only the text is stored.
    if (Write)
        WriteByte(n, name, v, d, texts);
    else
        ReadByte(n, name, v, d, texts);
}

void TXMLSetup::UpdateDateTime(const NodePtr& n, const std::string& name, TDateTime& v)
{
    // Passes no default on, so on reading a missing element keeps the caller's value.
    if (Write)
        WriteDateTime(n, name, v);
    else
        ReadDateTime(n, name, v);
}

void TXMLSetup::UpdateFont(const NodePtr& node, const std::string& name, TFont& font)
{
    // The element itself tells whether a font is stored. When reading without one the font stays
    // as it is; when there is one, parts missing in it get the defaults below.
    NodePtr element = FindNode(node, name);
    if (!element && Write)
        element = CreateNode(node, name, false);
    if (!element)
        return;
    if (Write) {
        // A font with the default values leaves the element without children, but the element
        // remains and reads back as these defaults. The defaults here and in the reading part have
        // to stay the same.
        WriteString(element, "Name", font.Name, "Arial");
        WriteColor(element, "Color", font.Color, 0);
        WriteInteger(element, "Size", font.Size, 9);
        WriteBoolean(element, "Bold", font.Bold, false);
        WriteBoolean(element, "Italic", font.Italic, false);
        WriteBoolean(element, "Underline", font.Underline, false);
        return;
    }
    ReadString(element, "Name", font.Name, "Arial");
    ReadColor(element, "Color", font.Color, 0);
    ReadInteger(element, "Size", font.Size, 9);
    font.Bold = font.Italic = font.Underline = font.StrikeOut = false;
    ReadBoolean(element, "Bold", font.Bold, false);
    ReadBoolean(element, "Italic", font.Italic, false);
    ReadBoolean(element, "Underline", font.Underline, false);
}

// ---- arrays --------------------------------------------------------------------------

template <class T, class Convert>
void TXMLSetup::WriteArray(const NodePtr& n, const std::string& name, const std::vector<T>& a, int length,
                           Convert text)
{
    // The text is the count followed by the elements, separated by semicolons: 1, 2, 3 with length
    // 2 gives "2;1;2". A negative length counts as 0, and an empty array is written as "0".
    const size_t count = std::min(a.size(), static_cast<size_t>(std::max(length, 0)));
    std::string out = std::to_string(count);
    for (size_t i = 0; i < count; ++i)
        out += ";" + text(a[i]);
    WriteAlways(n, name, out);
}

template <class T, class Convert>
bool TXMLSetup::ReadArray(const NodePtr& n, const std::string& name, std::vector<T>& a, int length, Convert parse)
{
    // Fills the vector in place and does not resize it, so the caller sizes it first, for instance
    // with ReadArraySize. The result tells whether the element exists, not whether its values
    // could be read.
    NodePtr element = FindNode(n, name);
    if (!element)
        return false;
    std::string text;
    try {
        text = GetNodeText(element);
    } catch (const EXMLSetup&) {
        return true;  // an element holding child elements stops the reading
    }
    std::vector<std::string> fields;
    size_t start = 0;
    // An empty text still gives one empty field, so fields[0] below exists; two semicolons in a
    // row give an empty field, which keeps the later ones in place.
    for (;;) {
        const size_t end = text.find(';', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    int32_t count = 0;
    if (!ParseInt32(fields[0], count))
        return true;
    // The stored count, the caller's length and the vector's size all limit the loop, so a count
    // too large in the file cannot write past the end. A negative count or length becomes 0 before
    // the cast to an unsigned type.
    const size_t limit = std::min({static_cast<size_t>(std::max(count, 0)), static_cast<size_t>(std::max(length, 0)),
                                   a.size()});
    for (size_t i = 0; i < limit; ++i) {
        // Field 0 is the count, so element i is field i + 1. A text with fewer fields than its
        // count ends the loop, and the remaining elements keep their old values.
        if (i + 1 >= fields.size())
            break;
        T value{};
        // The first field that does not parse ends the reading; the elements before it are already
        // stored.
        if (!parse(fields[i + 1], value))
            break;
        a[i] = value;
    }
    return true;
}

namespace {
// Gives the parser that ReadArray calls for each field. It holds a reference to the setup object,
// so it must not outlive that object; the callers use it within one call. Values are cut to T
// without a range check.
template <class T>
auto IntegerField(const TXMLSetup& setup)
{
    return [&setup](const std::string& field, T& value) {
        int32_t parsed = 0;
        if (!ParseInt32(setup.ChangeComma(field), parsed))
            return false;
        value = static_cast<T>(parsed);
        return true;
    };
}
// One lambda for several element types; std::to_string takes the 16-bit types as int.
auto NumberText = [](auto v) { return std::to_string(v); };
}  // namespace

void TXMLSetup::WriteByteArray(const NodePtr& n, const std::string& name, const std::vector<uint8_t>& a, int length)
{
    WriteArray(n, name, a, length, [](uint8_t v) { return std::to_string(v); });
}
void TXMLSetup::WriteSmallIntArray(const NodePtr& n, const std::string& name, const std::vector<int16_t>& a,
                                   int length)
{
    WriteArray(n, name, a, length, NumberText);
}
void TXMLSetup::WriteWordArray(const NodePtr& n, const std::string& name, const std::vector<uint16_t>& a, int length)
{
    WriteArray(n, name, a, length, NumberText);
}
void TXMLSetup::WriteIntegerArray(const NodePtr& n, const std::string& name, const std::vector<int32_t>& a,
                                  int length)
{
    WriteArray(n, name, a, length, NumberText);
}
void TXMLSetup::WriteBoolArray(const NodePtr& n, const std::string& name, const std::vector<bool>& a, int length)
{
    // Written as 1 and 0, shorter than the words of WriteBoolean; ReadBoolArray goes through
    // ParseBooleanText and takes either form.
    WriteArray(n, name, a, length, [](bool v) { return std::string(v ? "1" : "0"); });
}
void TXMLSetup::WriteSingleArray(const NodePtr& n, const std::string& name, const std::vector<float>& a, int length)
{
    // The parameter widens to double in FloatText, so a float is written with up to 15 digits and
    // narrows to the same float again.
    WriteArray(n, name, a, length, [](float v) { return FloatText(v); });
}
void TXMLSetup::WriteDoubleArray(const NodePtr& n, const std::string& name, const std::vector<double>& a, int length)
{
    WriteArray(n, name, a, length, [](double v) { return FloatText(v); });
}
void TXMLSetup::WriteColorArray(const NodePtr& n, const std::string& name, const std::vector<TColor>& a, int length)
{
    WriteArray(n, name, a, length, ColorText);
}
void TXMLSetup::WriteStringArray(const NodePtr& n, const std::string& name, const std::vector<std::string>& a,
                                 int length)
{
    WriteArray(n, name, a, length, [](const std::string& v) { return v; });
}

void TXMLSetup::ReadByteArray(const NodePtr& n, const std::string& name, std::vector<uint8_t>& a, int length)
{
    ReadArray(n, name, a, length, IntegerField<uint8_t>(*this));
}
void TXMLSetup::ReadSmallIntArray(const NodePtr& n, const std::string& name, std::vector<int16_t>& a, int length)
{
    ReadArray(n, name, a, length, IntegerField<int16_t>(*this));
}
void TXMLSetup::ReadWordArray(const NodePtr& n, const std::string& name, std::vector<uint16_t>& a, int length)
{
    ReadArray(n, name, a, length, IntegerField<uint16_t>(*this));
}
void TXMLSetup::ReadIntegerArray(const NodePtr& n, const std::string& name, std::vector<int32_t>& a, int length)
{
    ReadArray(n, name, a, length, IntegerField<int32_t>(*this));
}
void TXMLSetup::ReadBoolArray(const NodePtr& n, const std::string& name, std::vector<bool>& a, int length)
{
    // std::vector<bool> hands out proxies: read into bytes, then copy back.
    std::vector<uint8_t> bytes(a.begin(), a.end());
    // The bytes start as a copy of the vector, so elements the text does not give keep their
    // values when everything is copied back.
    ReadArray(n, name, bytes, length, [](const std::string& field, uint8_t& value) {
        bool parsed = false;
        if (!ParseBooleanText(field, parsed))
            return false;
        value = parsed;
        return true;
    });
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = bytes[i] != 0;
}
bool TXMLSetup::ReadSingleArray(const NodePtr& n, const std::string& name, std::vector<float>& a, int length)
{
    // The result passes on whether the element exists, so a caller can tell a missing array from
    // one that was read.
    return ReadArray(n, name, a, length, [this](const std::string& field, float& value) {
        double parsed = 0;
        if (!ParseFloat(field, parsed, true))
            return false;
        value = static_cast<float>(parsed);
        return true;
    });
}
bool TXMLSetup::ReadDoubleArray(const NodePtr& n, const std::string& name, std::vector<double>& a, int length)
{
    return ReadArray(n, name, a, length,
                     [this](const std::string& field, double& value) { return ParseFloat(field, value, true); });
}
void TXMLSetup::ReadStringArray(const NodePtr& n, const std::string& name, std::vector<std::string>& a, int length)
{
    ReadArray(n, name, a, length, [](const std::string& field, std::string& value) {
        value = field;
        return true;
    });
}

int32_t TXMLSetup::ReadArraySize(const NodePtr& n, const std::string& name)
{
    // Gives the count stored before the first semicolon, for sizing the vector before a read:
    // "2;1;2" gives 2. A missing element or an unreadable count gives 0; the number is not checked
    // against the fields that follow, nor for being negative.
    std::string text;
    if (!ReadText(n, name, text))
        return 0;
    int32_t count = 0;
    return ParseInt32(text.substr(0, text.find(';')), count) ? count : 0;
}

// As UPDATE, but without a default: when the element is missing on reading, the vector keeps its
// content.
#define UPDATE_ARRAY(Method, Writer, Reader, Type)                                                                     \
    void TXMLSetup::Method(const NodePtr& n, const std::string& name, std::vector<Type>& a, int length)                \
    {                                                                                                                  \
        if (Write)                                                                                                     \
            Writer(n, name, a, length);                                                                                \
        else                                                                                                           \
            Reader(n, name, a, length);                                                                                \
    }
UPDATE_ARRAY(UpdateByteArray, WriteByteArray, ReadByteArray, uint8_t)
UPDATE_ARRAY(UpdateSmallIntArray, WriteSmallIntArray, ReadSmallIntArray, int16_t)
UPDATE_ARRAY(UpdateWordArray, WriteWordArray, ReadWordArray, uint16_t)
UPDATE_ARRAY(UpdateIntegerArray, WriteIntegerArray, ReadIntegerArray, int32_t)
UPDATE_ARRAY(UpdateBoolArray, WriteBoolArray, ReadBoolArray, bool)
UPDATE_ARRAY(UpdateSingleArray, WriteSingleArray, ReadSingleArray, float)
UPDATE_ARRAY(UpdateDoubleArray, WriteDoubleArray, ReadDoubleArray, double)
#undef UPDATE_ARRAY

// ---- string lists ---------------------------------------------------------------------

void TXMLSetup::WriteStringList(const NodePtr& node, const std::string& name, const std::vector<std::string>& list)
{
    if (!node)
        return;
    // The old list goes first, so a shorter new one leaves no items of it behind. An empty list is
    // stored as no element, which ReadStringList reads as empty.
    DeleteNode(node, name);
    if (list.empty())
        return;
    NodePtr element = NewElement(node, name);
    for (size_t i = 0; i < list.size(); ++i) {
        // The index in the attribute carries the order. It is new for each item, so no search for
        // an existing one is needed.
        NodePtr item = CreateIndexNode(element, "Item", "Index", std::to_string(i), true);
        SetNodeText(item, list[i]);
    }
}

void TXMLSetup::ReadStringList(const NodePtr& node, const std::string& name, std::vector<std::string>& list)
{
    list.clear();
    NodePtr element = FindNode(node, name);
    if (!element)
        return;
    // Items are fetched by their index and not by their place in the file. The number of children
    // limits the indexes tried, and an index that is missing is passed over without leaving a gap
    // in the list.
    const int count = element->ChildCount();
    for (int i = 0; i < count; ++i)
        if (NodePtr item = FindIndexNode(element, "Item", "Index", std::to_string(i)))
            list.push_back(GetNodeText(item));
}

// ---- attachments ----------------------------------------------------------------------

std::string TXMLSetup::Encode(const std::vector<uint8_t>& bytes) const
{
    std::string out;
    // Four characters for each three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The first byte goes into the lowest bits and the lowest six bits are written first. This
        // differs from standard Base64, which starts with the highest bits: the single byte 1
        // gives "BA==" here and "AQ==" there. Only Decode reads it back correctly.
        const uint32_t v = bytes[i] | (uint32_t(bytes[i + 1]) << 8) | (uint32_t(bytes[i + 2]) << 16);
        for (int k = 0; k < 4; ++k)
            out += encode_[(v >> (6 * k)) & 63];
    }
    // One or two bytes left over become two or three characters, filled up with "=" to four, so
    // the length stays a multiple of 4.
    const size_t left = bytes.size() - i;
    if (left == 2) {
        const uint32_t v = bytes[i] | (uint32_t(bytes[i + 1]) << 8);
        out += encode_[v & 63];
        out += encode_[(v >> 6) & 63];
        out += encode_[(v >> 12) & 63];
        out += '=';
    } else if (left == 1) {
        const uint32_t v = bytes[i];
        out += encode_[v & 63];
        out += encode_[(v >> 6) & 63];
        out += "==";
    }
    return out;
}

std::vector<uint8_t> TXMLSetup::Decode(const std::string& text) const
{
    std::vector<uint8_t> out;
    // A length that is no multiple of 4 gives no bytes at all; line breaks or blanks inside the
    // text would also upset the groups.
    if (text.empty() || text.size() % 4 != 0)
        return out;
    const auto d = [&](size_t at) { return uint32_t(decode_[static_cast<unsigned char>(text[at])]); };
    const size_t groups = text.size() / 4;
    out.reserve(groups * 3);
    for (size_t g = 0; g < groups; ++g) {
        const size_t at = g * 4;
        // The padding is looked for in the last group only, since Encode puts it nowhere else.
        const bool last = g + 1 == groups;
        // Two characters hold 12 bits, of which the low 8 are the first byte: in "BA==" they are 1
        // and 0, so the byte is 1.
        uint32_t v = d(at) | (d(at + 1) << 6);
        if (last && text[at + 2] == '=') {
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            break;
        }
        v |= d(at + 2) << 12;
        if (last && text[at + 3] == '=') {
            // Three characters hold 18 bits, enough for two bytes; the upper two bits are filling.
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            break;
        }
        v |= d(at + 3) << 18;
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 16) & 0xFF));
    }
    return out;
}

NodePtr TXMLSetup::WriteStream(const NodePtr& node, const std::string& name, const MemoryStream* stream)
{
    // An empty stream is not stored, and the null result keeps the caller from setting attributes.
    // An element from an earlier write is not removed.
    if (!stream || stream->Size() == 0)
        return nullptr;
    NodePtr element = ValueElementForWriting(node, name);
    if (!element)
        return nullptr;
    SetNodeText(element, Encode(stream->Bytes()));
    // ReadStream takes the content only with this attribute, so it has to be set together with the
    // text.
    AsElement(element)->SetAttribute("dt", "bin.base64");
    return element;
}

void TXMLSetup::WriteBinaryStream(const NodePtr& node, const std::string& name, const MemoryStream* value,
                                  std::string content, const std::string& fileName)
{
    // An attachment is stored in one of two ways: with ExternalBinaries the data goes to
    // BinaryFiles and the element holds the name, otherwise the element holds the data. The dt
    // attribute tells the reader which it was.
    if (!value || value->Size() == 0 || !node)
        return;
    NodePtr element;
    if (ExternalBinaries) {
        TBinaryFile* item = nullptr;
        if (!fileName.empty()) {
            // A content type given by the caller comes before the one guessed from the extension.
            if (content.empty())
                content = ContentOfFileName(fileName);
            item = &BinaryFiles.AddFileName(fileName, content);
            item->SetData(value);
        } else {
            item = &BinaryFiles.AddContent(*value, content);
        }
        // The name comes from the stored item, because AddContent may have numbered it; the reader
        // looks it up under exactly this name.
        element = WriteString(node, name, item->Name, "");
        if (element)
            AsElement(element)->SetAttribute("dt", "bin.file");
    } else {
        element = WriteStream(node, name, value);
    }
    // Set for both ways of storing, also when empty, since ReadBinaryStream and
    // GetBinaryStreamFile read it independently of dt.
    if (element)
        AsElement(element)->SetAttribute("content", content);
}

void TXMLSetup::ReadStream(const NodePtr& node, const std::string& name, MemoryStream& stream)
{
    NodePtr element = FindNode(node, name);
    auto e = AsElement(element);
    // Without the element or with another dt the stream keeps what it held; it is cleared only
    // once there is something to read.
    if (!e || !e->HasAttribute("dt") || !SameText(e->GetAttribute("dt"), "bin.base64"))
        return;
    stream.Clear();
    const std::vector<uint8_t> bytes = Decode(GetNodeText(element));
    stream.Write(bytes.data(), bytes.size());
    // Rewound so that the caller reads from the start and not from behind the bytes just written.
    stream.SetPosition(0);
}

void TXMLSetup::ReadBinaryStream(const NodePtr& node, const std::string& name, MemoryStream& value,
                                 std::string& content)
{
    // Cleared before the search, so a missing element or attachment gives empty results and not
    // those of an earlier call.
    content.clear();
    value.Clear();
    NodePtr element = FindNode(node, name);
    auto e = AsElement(element);
    if (!e)
        return;
    if (e->HasAttribute("dt")) {
        const std::string dt = e->GetAttribute("dt");
        if (SameText(dt, "bin.base64")) {
            ReadStream(node, name, value);
        } else if (SameText(dt, "bin.file")) {
            const std::string fileName = GetNodeText(element);
            // The attachments already known come first. Only when the name is missing there is the
            // callback asked, if one is set, and it may supply nothing.
            MemoryStream* found = BinaryFiles.FindByName(fileName);
            if (!found && OnReadBinaryStream) {
                std::unique_ptr<MemoryStream> supplied;
                OnReadBinaryStream(*this, fileName, supplied);
                // A supplied stream is kept in BinaryFiles under its name, so a second read of the
                // same attachment does not ask the callback again.
                if (supplied)
                    found = BinaryFiles.AddFileName(fileName, "", std::move(supplied)).Data();
            }
            if (found) {
                // The caller gets the content in its own stream, and the one in BinaryFiles stays
                // for later reads.
                value.CopyFrom(*found);
                value.SetPosition(0);
            }
        }
    }
    if (e->HasAttribute("content"))
        content = e->GetAttribute("content");
}

void TXMLSetup::UpdateStream(const NodePtr& node, const std::string& name, MemoryStream& stream)
{
    // Handles data inside the document only; data kept in BinaryFiles goes through
    // WriteBinaryStream and ReadBinaryStream.
    if (Write)
        WriteStream(node, name, &stream);
    else
        ReadStream(node, name, stream);
}

bool TXMLSetup::GetBinaryStreamFile(const NodePtr& node, const std::string& name, std::string& fileName,
                                    std::string& content)
{
    // Tells the name and content type of an attachment without fetching its data. The result is
    // true only for an element that names a file; for data inside the document, content is still
    // filled but the result is false.
    fileName.clear();
    content.clear();
    NodePtr element = FindNode(node, name);
    auto e = AsElement(element);
    if (!e)
        return false;
    bool result = false;
    if (e->HasAttribute("dt") && SameText(e->GetAttribute("dt"), "bin.file")) {
        fileName = GetNodeText(element);
        result = !fileName.empty();
    }
    if (e->HasAttribute("content"))
        content = e->GetAttribute("content");
    return result;
}

void TXMLSetup::DeleteBinariesForNode(const NodePtr& node)
{
    // Removes from BinaryFiles the attachments named in this element and below it. It has to run
    // while the nodes are still in the tree, because the names are read from them.
    if (BinaryFiles.Count() == 0 || !IsElementNode(node))
        return;
    // An element with dt holds a value and no further elements, so the search ends here. Its text
    // is looked up as a name; encoded data will normally match none.
    if (AsElement(node)->HasAttribute("dt")) {
        std::string text;
        try {
            text = GetNodeText(node);
        } catch (const EXMLSetup&) {
            return;
        }
        const int index = BinaryFiles.FindByNameInd(text);
        if (index >= 0)
            BinaryFiles.Delete(index);
        return;
    }
    // Goes through the whole subtree; text nodes return at once by the element test at the top.
    const int count = node->ChildCount();
    for (int i = 0; i < count; ++i)
        DeleteBinariesForNode(node->Child(i));
}
