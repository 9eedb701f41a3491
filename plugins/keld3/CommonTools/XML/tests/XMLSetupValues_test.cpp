// Typed values: the text each writer stores, what each reader makes of a
// text, the default-removal rules and the round trip of every type.
#include "XMLSetupUnit.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

#include "FloatFormat.h"
#include "platform/locale.h"

namespace {

// A fresh document <R/> (optionally with content) and its root.
struct Doc {
    explicit Doc(const std::string& inner = "")
    {
        setup.LoadFromString("<R>" + inner + "</R>");
        // Set after the load, since a freshly loaded document has Write off, which the reading
        // half of the round trip below relies on.
        setup.Write = true;
    }
    NodePtr Root() const { return setup.StartNode; }
    std::string Xml() { return setup.GetString(); }
    TXMLSetup setup;
};

// Runs body under a decimal-comma locale (skipped where none is installed).
bool WithGermanNumbers(const std::function<void()>& body)
{
    // Copied into a string because the next setlocale call may overwrite the buffer the returned
    // pointer refers to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        return false;
    // A failed ASSERT inside body returns from body alone, so the old locale is still restored
    // below.
    body();
    std::setlocale(LC_NUMERIC, before.c_str());
    return true;
}

}  // namespace

TEST(XMLSetupValues, WritersStoreTheirTextAndLeaveDefaultsOut)
{
    // One row is one write into a fresh document; the whole resulting XML is compared, so stray
    // elements or attributes fail too.
    struct Case {
        const char* what;
        const char* existing;  // content of <R> before
        bool writeDefault;
        std::function<void(TXMLSetup&, const NodePtr&)> write;
        const char* expected;  // the document after
    };
    // Points to know when changing rows: names match in any letter case and the existing spelling
    // stays (v, not V). A colour keeps red in its low byte, so 0x030201 becomes #010203. 0.1f
    // shows its single precision error once widened to 15 digits. An array starts with its element
    // count. Day 45657 is 2024-12-31, counted from 1899-12-30, and 13:05:09 is the fraction 47109
    // / 86400; at a fraction of zero the time is left out of the text.
    const Case cases[] = {
        {"integer equal to its default removes the element", "<V>5</V>", false,
         [](TXMLSetup& s, const NodePtr& n) { s.WriteInteger(n, "V", 0, 0); }, "<R/>"},
        {"integer equal to its default writes none", "", false,
         [](TXMLSetup& s, const NodePtr& n) { s.WriteInteger(n, "V", 0, 0); }, "<R/>"},
        {"integer equal to its default with WriteDefault", "", true,
         [](TXMLSetup& s, const NodePtr& n) { s.WriteInteger(n, "V", 0, 0); }, "<R><V>0</V></R>"},
        {"integer replaces the existing text", "<v>5</v>", false,
         [](TXMLSetup& s, const NodePtr& n) { s.WriteInteger(n, "V", -7, 0); }, "<R><v>-7</v></R>"},
        {"colour", "", false, [](TXMLSetup& s, const NodePtr& n) { s.WriteColor(n, "C", 0x030201, 0); },
         "<R><C>#010203</C></R>"},
        {"double one half", "", false, [](TXMLSetup& s, const NodePtr& n) { s.WriteDouble(n, "D", 0.5, 0); },
         "<R><D>0.5</D></R>"},
        {"single 0.1 widened", "", false, [](TXMLSetup& s, const NodePtr& n) { s.WriteSingle(n, "S", 0.1f, 0); },
         "<R><S>0.100000001490116</S></R>"},
        {"single within 1e-4 of a zero default is left out", "", false,
         [](TXMLSetup& s, const NodePtr& n) { s.WriteSingle(n, "S", 0.00005f, 0); }, "<R/>"},
        {"double infinities and not-a-number", "", false,
         [](TXMLSetup& s, const NodePtr& n) {
             s.WriteDouble(n, "P", std::numeric_limits<double>::infinity(), 0);
             s.WriteDouble(n, "M", -std::numeric_limits<double>::infinity(), 0);
             // Written as NAN, but a later read gives the default, as the round trip test below
             // shows.
             s.WriteDouble(n, "N", std::nan(""), 0);
         },
         "<R><P>INF</P><M>-INF</M><N>NAN</N></R>"},
        {"small and large doubles in scientific notation", "", false,
         [](TXMLSetup& s, const NodePtr& n) {
             s.WriteDouble(n, "A", 1.5e-7, 0);
             // 1E20 would need 21 digits, more than the 15 available, so it gets an exponent,
             // written without a plus sign or padding.
             s.WriteDouble(n, "B", 1e20, 0);
             s.WriteDouble(n, "C", 123456.75, 0);
         },
         "<R><A>1.5E-7</A><B>1E20</B><C>123456.75</C></R>"},
        {"boolean and enumeration", "", false,
         [](TXMLSetup& s, const NodePtr& n) {
             s.WriteBoolean(n, "B", true, false);
             // The value indexes the texts, so 1 becomes On. The 7 on the next line lies beyond
             // the two texts and is stored as a number.
             s.WriteByte(n, "E", 1, 0, {"Off", "On"});
             s.WriteByte(n, "F", 7, 0, {"Off", "On"});
         },
         "<R><B>True</B><E>On</E><F>7</F></R>"},
        {"integer array", "", false,
         [](TXMLSetup& s, const NodePtr& n) { s.WriteIntegerArray(n, "A", {1, -2, 3}, 3); },
         "<R><A>3;1;-2;3</A></R>"},
        {"empty array", "", false, [](TXMLSetup& s, const NodePtr& n) { s.WriteIntegerArray(n, "A", {}, 0); },
         "<R><A>0</A></R>"},
        {"empty string list removes the element", "<L><Item Index=\"0\">a</Item></L>", false,
         [](TXMLSetup& s, const NodePtr& n) { s.WriteStringList(n, "L", {}); }, "<R/>"},
        {"string list", "", false, [](TXMLSetup& s, const NodePtr& n) { s.WriteStringList(n, "L", {"a", "b"}); },
         "<R><L><Item Index=\"0\">a</Item><Item Index=\"1\">b</Item></L></R>"},
        {"date at midnight", "", false, [](TXMLSetup& s, const NodePtr& n) { s.WriteDateTime(n, "T", 45657.0); },
         "<R><T>2024-12-31</T></R>"},
        {"date and time", "", false,
         [](TXMLSetup& s, const NodePtr& n) { s.WriteDateTime(n, "T", 45657.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0); },
         "<R><T>2024-12-31 13:05:09</T></R>"},
        {"string equal to its default", "", false,
         [](TXMLSetup& s, const NodePtr& n) { EXPECT_FALSE(s.WriteString(n, "S", "x", "x")); }, "<R/>"},
        {"a GUID", "", false,
         [](TXMLSetup& s, const NodePtr& n) {
             s.WriteGUID(n, "G", com::Guid("{0e2f5509-2e22-46ec-a5a3-6d02e7626908}"), com::GUID());
         },
         "<R><G>{0E2F5509-2E22-46EC-A5A3-6D02E7626908}</G></R>"},
    };
    for (const Case& c : cases) {
        // A new document for each row keeps one row's elements from being found by the next.
        Doc d(c.existing);
        d.setup.WriteDefault = c.writeDefault;
        c.write(d.setup, d.Root());
        EXPECT_EQ(d.Xml(), c.expected) << c.what;
    }

    // Searching off: every write appends.
    Doc twice;
    // With the search on, the second write would find V and replace its text. Off, it leaves two
    // elements of the same name.
    twice.setup.SearchForExistingNodes = false;
    twice.setup.WriteInteger(twice.Root(), "V", 1, 0);
    twice.setup.WriteInteger(twice.Root(), "V", 2, 0);
    EXPECT_EQ(twice.Xml(), "<R><V>1</V><V>2</V></R>");

    // A value element that holds an element.
    Doc nested("<V><X/></V>");
    // The value cannot replace child elements: the write raises an error.
    EXPECT_THROW(nested.setup.WriteDateTime(nested.Root(), "V", 1.0), EXMLSetup);
}

TEST(XMLSetupValues, ReadersConvertOrGiveTheDefault)
{
    // One document serves the whole test, with one element per odd text. The name Missing is left
    // out on purpose to reach the path for absent elements.
    Doc d("<Byte>300</Byte><Word>-1</Word><Hex>$1F</Hex><B1>1</B1><B2>TRUE</B2><B3>0</B3><B4>maybe</B4>"
          "<E1>on</E1><E2>7</E2><E3>x</E3><C6>#01020</C6><CX>#0102GG</CX><Half1>0,5</Half1><Half2>0.5</Half2>"
          "<Inf>INF</Inf><Small>inf</Small><Both>1.000,5</Both><S> two words </S><Frac>1.5</Frac><Blank>1 2</Blank>"
          "<A>3;1;-2;3</A><A2>3;1;x;3</A2><L><Item Index=\"0\">a</Item><Item Index=\"2\">c</Item></L>"
          "<F><Size>12</Size><Bold>True</Bold></F><G>{bad}</G><T>2024-12-31 13:05:09</T><TX>31.12.2024</TX>");
    TXMLSetup& s = d.setup;
    const NodePtr r = d.Root();
    uint8_t byte = 0;
    uint16_t word = 0;
    int32_t integer = 0;
    s.ReadByte(r, "Byte", byte, 1);
    // Numbers too wide for the type wrap instead of giving the default: 300 - 256 = 44, and below
    // -1 becomes 65535 in 16 bits.
    EXPECT_EQ(byte, 44);
    s.ReadWord(r, "Word", word, 1);
    EXPECT_EQ(word, 65535);
    // A leading dollar sign marks hexadecimal: 0x1F is 31.
    s.ReadInteger(r, "Hex", integer, 0);
    EXPECT_EQ(integer, 31);
    s.ReadInteger(r, "Frac", integer, -1);
    EXPECT_EQ(integer, -1) << "a fraction does not parse";
    // The default differs from call to call (-1, -2, -3), so a value left over from the previous
    // read cannot pass for it.
    s.ReadInteger(r, "Blank", integer, -2);
    EXPECT_EQ(integer, -2) << "a blank inside does not parse";
    s.ReadInteger(r, "Missing", integer, -3);
    EXPECT_EQ(integer, -3);

    // The default is true and the variable starts false. B3 therefore proves that "0" is really
    // read as false, while "maybe" and the absent element fall back to true.
    const struct {
        const char* name;
        bool expected;
    } booleans[] = {{"B1", true}, {"B2", true}, {"B3", false}, {"B4", true}, {"Missing", true}};
    for (const auto& b : booleans) {
        bool value = false;
        s.ReadBoolean(r, b.name, value, true);
        EXPECT_EQ(value, b.expected) << b.name;
    }
    const std::vector<std::string> texts{"Off", "On"};
    // "on" matches the text On in another letter case and gives its index 1. "7" matches no text
    // but parses as a number, and "x" does neither, so it gives the default 9.
    const struct {
        const char* name;
        uint8_t expected;
    } enums[] = {{"E1", 1}, {"E2", 7}, {"E3", 9}};
    for (const auto& e : enums) {
        s.ReadByte(r, e.name, byte, 9, texts);
        EXPECT_EQ(byte, e.expected) << e.name;
    }

    // A colour needs the hash sign and six hexadecimal digits. #01020 is one digit short and
    // #0102GG has the right length but bad digits; both give the default, a different one per
    // call.
    TColor colour = 5;
    s.ReadColor(r, "C6", colour, 0x123456);
    EXPECT_EQ(colour, 0x123456u) << "six characters";
    s.ReadColor(r, "CX", colour, 0x654321);
    EXPECT_EQ(colour, 0x654321u);

    // Either separator is accepted, but not both in one text, so "1.000,5" is not taken as a
    // thousand and a half. INF counts in capitals only; "inf" gives the default.
    const struct {
        const char* name;
        double expected;
    } doubles[] = {{"Half1", 0.5}, {"Half2", 0.5}, {"Inf", std::numeric_limits<double>::infinity()},
                   {"Small", -1.0},  {"Both", -1.0}};
    for (const auto& f : doubles) {
        double value = 0;
        s.ReadDouble(r, f.name, value, -1.0);
        EXPECT_EQ(value, f.expected) << f.name;
    }

    std::string text;
    s.ReadString(r, "S", text, "");
    // Blanks at the ends are trimmed, the one between the words stays.
    EXPECT_EQ(text, "two words");
    s.ReadString(r, "Missing", text, "default");
    EXPECT_EQ(text, "default");

    // In "3;1;-2;3" the leading 3 is the count and the elements are 1, -2, 3. The array with two
    // places takes the first two. In "3;1;x;3" the 1 is stored, x ends the reading, and the later
    // places keep their 9.
    std::vector<int32_t> two{0, 0}, four{9, 9, 9, 9};
    s.ReadIntegerArray(r, "A", two, 2);
    EXPECT_EQ(two, (std::vector<int32_t>{1, -2})) << "never more than the array holds";
    s.ReadIntegerArray(r, "A2", four, 4);
    EXPECT_EQ(four, (std::vector<int32_t>{1, 9, 9, 9})) << "the first field that does not convert stops";
    // The size is the leading count of the text, not the number of fields.
    EXPECT_EQ(s.ReadArraySize(r, "A"), 3);
    EXPECT_EQ(s.ReadArraySize(r, "Missing"), 0);

    // The old entry must go. Two Item elements mean that indexes 0 and 1 are looked up; 1 does not
    // exist and adds no entry, so the result is shorter than the number of items.
    std::vector<std::string> list{"old"};
    s.ReadStringList(r, "L", list);
    EXPECT_EQ(list, (std::vector<std::string>{"a"})) << "index 0 and 2 of two items: index 2 is never asked for";

    TFont font;
    font.Name = "Courier";
    font.StrikeOut = true;
    // Doc turns Write on, and UpdateFont would then store the font instead of reading it.
    s.Write = false;
    s.UpdateFont(r, "F", font);
    // F holds just Size and Bold. Name and StrikeOut go to fixed defaults, not to what the caller
    // had set before.
    EXPECT_EQ(font.Name, "Arial");
    EXPECT_EQ(font.Size, 12);
    EXPECT_TRUE(font.Bold);
    EXPECT_FALSE(font.StrikeOut);

    // Starts as a non-zero GUID, so equality below shows that the unreadable text gave the default
    // instead of leaving the variable alone.
    com::GUID guid = com::Guid("{11111111-1111-1111-1111-111111111111}");
    s.ReadGUID(r, "G", guid, com::GUID());
    EXPECT_EQ(guid, com::GUID());
    TDateTime when = 0;
    s.ReadDateTime(r, "T", when);
    EXPECT_NEAR(when, 45657.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
    // ReadDateTime takes no default, unlike the other readers here. The value from the previous
    // read, about 45657.545, must still be there.
    s.ReadDateTime(r, "Missing", when);
    EXPECT_NEAR(when, 45657.5, 0.1) << "a missing element leaves the value";
    // Text in another date layout raises an exception, where the number readers quietly fall back
    // to their default.
    EXPECT_THROW(s.ReadDateTime(r, "TX", when), std::invalid_argument);
}

TEST(XMLSetupValues, ElementsFoundInOneWalkReadAsTheNamedReadersReadThem)
{
    Doc d("<B>TRUE</B><I>$1F</I><D>0,5</D><S> two words </S><N>x</N><X><Y/></X>");
    TXMLSetup& s = d.setup;
    const NodePtr r = d.Root();
    // The lower-case b has to find the element B. The results come back in the order of this
    // array, with an empty node for Missing.
    const std::string_view names[] = {"b", "I", "D", "S", "N", "Missing", "X"};
    NodePtr found[std::size(names)];
    s.FindNodes(r, names, found);
    // The last name, X, is left out because reading an element that holds elements as a string
    // throws; it is checked separately below.
    for (size_t i = 0; i + 1 < std::size(names); ++i) {
        const std::string name(names[i]);
        SCOPED_TRACE(name);
        // The two variables start with different values, so they agree only if both readers
        // assigned something. Each name is read as each of the four types, which also covers texts
        // that do not convert, such as "x" as an integer.
        bool flag = false, foundFlag = true;
        s.ReadBoolean(r, name, flag, false);
        s.ReadValue(found[i], foundFlag, false);
        EXPECT_EQ(foundFlag, flag);
        int32_t integer = 0, foundInteger = 1;
        s.ReadInteger(r, name, integer, -4);
        s.ReadValue(found[i], foundInteger, -4);
        EXPECT_EQ(foundInteger, integer);
        double number = 0, foundNumber = 1;
        s.ReadDouble(r, name, number, -1.5);
        s.ReadValue(found[i], foundNumber, -1.5);
        EXPECT_EQ(foundNumber, number);
        std::string text, foundText = "old";
        s.ReadString(r, name, text, "default");
        s.ReadValue(found[i], foundText, "default");
        EXPECT_EQ(foundText, text);
    }
    // The loop just compares two readers with each other. These fixed values catch both being
    // wrong in the same way.
    bool flag = false;
    s.ReadValue(found[0], flag, false);
    EXPECT_TRUE(flag);
    int32_t integer = 0;
    s.ReadValue(found[1], integer, 0);
    EXPECT_EQ(integer, 31);
    double number = 0;
    s.ReadValue(found[2], number, 0);
    EXPECT_EQ(number, 0.5);
    std::string text;
    s.ReadValue(found[3], text, "");
    EXPECT_EQ(text, "two words");
    s.ReadValue(found[5], text, "default");
    EXPECT_EQ(text, "default");
    EXPECT_THROW(s.ReadValue(found[6], text, ""), EXMLSetup) << "an element holding elements, as ReadString";

    // Filled with the root first: a search under no parent has to clear the places, not merely
    // leave them alone.
    NodePtr none[2] = {r, r};
    s.FindNodes(nullptr, std::span(names, 2), none);
    EXPECT_FALSE(none[0]);
    EXPECT_FALSE(none[1]);
    // Two places for seven names raises an error before a result could be written past the end of
    // the span.
    EXPECT_THROW(s.FindNodes(r, names, std::span(none, 2)), std::logic_error) << "fewer places than names";
}

TEST(XMLSetupValues, NumbersAreWrittenWithAPointUnderADecimalCommaLocaleAndReadWithEither)
{
    const bool ran = WithGermanNumbers([] {
        // Without this check the test would pass even if the locale had not taken effect, since a
        // point would then be the normal separator.
        ASSERT_EQ(platform::locale::decimalSeparator(), ',');
        Doc d("<A>0,5</A><B>0.5</B>");
        double a = 0, b = 0;
        d.setup.ReadDouble(d.Root(), "A", a, -1);
        d.setup.ReadDouble(d.Root(), "B", b, -1);
        EXPECT_EQ(a, 0.5);
        EXPECT_EQ(b, 0.5);
        d.setup.WriteDouble(d.Root(), "C", 0.25, 0);
        d.setup.WriteSingle(d.Root(), "D", 1.5f, 0);
        // The existing "0,5" keeps its comma because reading does not rewrite the text; new values
        // get a point whatever the locale says.
        EXPECT_EQ(d.Xml(), "<R><A>0,5</A><B>0.5</B><C>0.25</C><D>1.5</D></R>");
    });
    if (!ran)
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps.sh generates it)";
}

TEST(XMLSetupValues, EveryWrittenTextReadsBackToTheSameValue)
{
    // Both zeros, the smallest subnormal, the smallest normal and the largest double, values
    // around the switch to scientific notation, and fractions that 15 digits cannot hold exactly.
    const double doubles[] = {0.0, -0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -1e-5, 1e-5,
                              0.1, 1.0 / 3.0, 123456789012345.0, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (double value : doubles) {
        Doc d;
        // Without it, the zeros would equal the default and be left out, and the read would return
        // 42.
        d.setup.WriteDefault = true;
        d.setup.WriteDouble(d.Root(), "V", value, 0);
        // 42 is not among the values, so getting it back means that the text was missing or did
        // not parse. Infinities are compared by equality below because their difference is not a
        // number. For 5e-324 the tolerance itself underflows to 0, so that value has to return
        // exactly.
        double back = 42;
        d.setup.ReadDouble(d.Root(), "V", back, 42);
        // 15 significant digits: the text gives back the value to within its
        // last digit, and exactly where 15 digits hold it.
        if (std::isinf(value) || value == 0)
            EXPECT_EQ(back, value) << d.Xml();
        else
            EXPECT_NEAR(back, value, std::fabs(value) * 1e-14) << d.Xml();
    }
    {
        Doc d;
        d.setup.WriteDouble(d.Root(), "N", std::nan(""), 0);
        double back = 7;
        d.setup.ReadDouble(d.Root(), "N", back, 7);
        EXPECT_EQ(back, 7) << "NAN reads back as the default";
    }
    // Compared exactly, unlike the doubles: nine significant digits already identify a float, and
    // the text has up to 15.
    const float singles[] = {1e-38f, 3.4028235e38f, -0.1f, 0.333333343f};
    for (float value : singles) {
        Doc d;
        // 1e-38 lies within 1e-4 of the default 0 and would otherwise be left out.
        d.setup.WriteDefault = true;
        d.setup.WriteSingle(d.Root(), "V", value, 0);
        float back = 42;
        d.setup.ReadSingle(d.Root(), "V", back, 42);
        EXPECT_EQ(back, value) << d.Xml();
    }

    // One value of each type, extreme where the type has extremes.
    struct Values {
        int32_t i = 0, iMin = 0;
        int64_t l = 0;
        uint32_t c = 0;
        int16_t small = 0;
        uint16_t w = 0;
        uint8_t b = 0;
        char ch = 0;
        bool flag = false;
        TColor colour = 0;
        std::string empty = "z", utf8;
        com::GUID guid;
        TDateTime when = 0;
        TFont font;
        // Both vectors need their three places before the read, because array readers fill
        // existing places and do not grow the array.
        std::vector<double> array = std::vector<double>(3, 9.0);
        std::vector<bool> bits = std::vector<bool>(3, false);
        std::vector<std::string> list;
    };
    // The same function writes the sample and reads it back, with x.Write choosing the direction.
    // Element names and defaults therefore cannot differ between the two halves; a new field needs
    // its line here, a sample value and a comparison.
    const auto update = [](TXMLSetup& x, const NodePtr& r, Values& v) {
        x.UpdateInteger(r, "I", v.i, 0);
        x.UpdateInteger(r, "IMin", v.iMin, 0);
        x.UpdateInt64(r, "L", v.l, 0);
        x.UpdateCardinal(r, "C", v.c, 0);
        x.UpdateSmallInt(r, "SI", v.small, 0);
        x.UpdateWord(r, "W", v.w, 0);
        x.UpdateByte(r, "B", v.b, 0);
        x.UpdateChar(r, "Ch", v.ch, ' ');
        x.UpdateBoolean(r, "F", v.flag, false);
        x.UpdateColor(r, "Col", v.colour, 0);
        // The default is "x" while the stored text is empty: an element that is present but empty
        // must read as an empty string, not as the default.
        x.UpdateString(r, "Empty", v.empty, "x");
        x.UpdateString(r, "Utf8", v.utf8, "");
        x.UpdateGUID(r, "G", v.guid, com::GUID());
        x.UpdateDateTime(r, "T", v.when);
        x.UpdateFont(r, "Font", v.font);
        x.UpdateDoubleArray(r, "DA", v.array, 3);
        x.UpdateBoolArray(r, "BA", v.bits, 3);
        // The string list has separate write and read calls here, so the direction is chosen by
        // hand.
        if (x.Write)
            x.WriteStringList(r, "SL", v.list);
        else
            x.ReadStringList(r, "SL", v.list);
    };
    Values sample;
    sample.i = 2147483647;
    sample.iMin = std::numeric_limits<int32_t>::min();
    sample.l = std::numeric_limits<int64_t>::min();
    sample.c = 4294967295u;
    sample.small = -32768;
    sample.w = 65535;
    sample.b = 255;
    sample.ch = 'q';
    sample.flag = true;
    sample.colour = 0xFFFFFF;
    sample.empty = "";
    // The literal is split after \x9F because a hex escape takes as many hex digits as follow, and
    // the letter e is one. The text has two-byte and three-byte UTF-8 sequences and characters
    // that XML must escape.
    sample.utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC <&>";
    sample.guid = com::Guid("{8D34E682-B86D-467A-AD3E-5BF1A048DF66}");
    // One second past midnight, the smallest step the text can hold; a writer that took this for
    // midnight would drop the time.
    sample.when = 45657.0 + 1.0 / 86400.0;
    sample.font = TFont{"Liberation Sans", 0x0000FF, 11, true, false, true, false};
    sample.array = {-0.5, 1e100, 0};
    sample.bits = {true, false, true};
    // An empty entry and one with a semicolon, the separator of the array texts. Lists survive
    // both because each entry has its own element.
    sample.list = {"", "b;c"};

    Doc d;
    d.setup.WriteDefault = true;
    update(d.setup, d.Root(), sample);
    // A second object starts from the text alone, so nothing can leak over from the one that wrote
    // it. Its Write is off after loading, which makes update read.
    TXMLSetup back;
    back.LoadFromString(d.Xml());
    Values read;
    update(back, back.StartNode, read);
    EXPECT_EQ(read.i, sample.i);
    EXPECT_EQ(read.iMin, sample.iMin);
    EXPECT_EQ(read.l, sample.l);
    EXPECT_EQ(read.c, sample.c);
    EXPECT_EQ(read.small, sample.small);
    EXPECT_EQ(read.w, sample.w);
    EXPECT_EQ(read.b, sample.b);
    EXPECT_EQ(read.ch, sample.ch);
    EXPECT_EQ(read.flag, sample.flag);
    EXPECT_EQ(read.colour, sample.colour);
    EXPECT_EQ(read.empty, sample.empty);
    EXPECT_EQ(read.utf8, sample.utf8);
    EXPECT_EQ(read.guid, sample.guid);
    // The tolerance is in days: 1e-9 is less than a tenth of a millisecond, far below the one
    // second stored.
    EXPECT_NEAR(read.when, sample.when, 1e-9);
    EXPECT_EQ(read.font.Name, sample.font.Name);
    EXPECT_EQ(read.font.Color, sample.font.Color);
    EXPECT_EQ(read.font.Size, sample.font.Size);
    EXPECT_EQ(read.font.Underline, sample.font.Underline);
    EXPECT_EQ(read.array, sample.array);
    EXPECT_EQ(read.bits, sample.bits);
    EXPECT_EQ(read.list, sample.list);
}

TEST(FloatFormat, GeneralFormatSwitchesToScientificOutsideItsDigits)
{
    // Plain notation holds while the integer part fits the digits: 999999999999999 fits in 15,
    // 1e15 needs 16 and turns into 1E15. On the small side 0.00001 is still plain and 0.000001 is
    // not. exponentDigits is a minimum width, so 2 gives E-07. Rounding comes from digits: 0.1 +
    // 0.2 prints as 0.3, and 123.456 with 4 digits as 123.5.
    const struct {
        double value;
        int digits, exponentDigits;
        const char* text;
    } cases[] = {
        {0.0, 15, 1, "0"},          {1.0, 15, 1, "1"},        {-2.5, 15, 1, "-2.5"},     {0.00001, 15, 1, "0.00001"},
        {0.000001, 15, 1, "1E-6"},  {1.5e-7, 15, 2, "1.5E-07"}, {1e15, 15, 1, "1E15"},   {999999999999999.0, 15, 1, "999999999999999"},
        {100.0, 15, 1, "100"},      {0.1 + 0.2, 15, 1, "0.3"}, {123.456, 4, 1, "123.5"}, {1e20, 15, 1, "1E20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keld::FormatGeneral(c.value, c.digits, c.exponentDigits), c.text) << c.value;
}
