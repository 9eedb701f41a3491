// The readers of a board's property document: what each section and
// channel family puts into the property model and the board's records, the
// records they write, and where a failure stops the reading.

#include "PropertyXMLReaders.h"

#include "AcquisitionProp.h"
#include "KeywordTable.h"
#include "Scalar.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include "../../../tests/unit_support/memory_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using Prop::Attribute;
using testing::ElementsAre;

namespace {

// Channel types as the property model keys them. They are separate from the KIND_ values that
// index the count arrays, so a test looks a channel up with kAI but reads its count with KIND_AI.
constexpr int kAI = 0, kCNT = 1, kDI = 2, kBoardCNT = 6, kCAN = 8, kARef = 9, kUART = 10;

// Each test gets its own fixture object, so the document, the model and the error list start
// empty. The board records are global and have to be reset by hand.
class ReadersTest : public testing::Test {
protected:
    void SetUp() override
    {
        // BoardProps outlives a test. Without this reset a count left by one test would show up in
        // the next.
        for (BOARD_PROP& record : BoardProps)
            InitBoardProp(record);
        OrvanBoardMgr::CreateInstance();
    }
    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        for (BOARD_PROP& record : BoardProps)
            InitBoardProp(record);
    }

    // Reads a document (its root is the board's "Board" element) into the
    // model of board 0; the error records' texts are kept.
    int Read(const std::string& body)
    {
        // The capture covers this one read. The texts are appended to m_errors and the model is
        // not cleared, so a test that reads twice clears both itself.
        DevLogCapture log(LOG_DEVELOPER_DEBUG);
        // A parse failure is reported with the body's text but does not end the helper; the return
        // code then comes from whatever was loaded.
        EXPECT_TRUE(m_doc.load_string(("<Board>" + body + "</Board>").c_str())) << body;
        const int rc = ProcessBoardPropertyXML(m_doc.document_element(), &m_board);
        for (const auto& r : log.records())
            if (r.level == "*E*")
                m_errors.push_back(r.message);
        return rc;
    }

    // Gives the values as text, in list order. A null list and an empty list both give an empty
    // vector, so a test that must tell them apart checks the pointer itself.
    std::vector<std::string> Texts(const Prop::IDElementVec* list) const
    {
        std::vector<std::string> out;
        if (list)
            for (const auto& e : *list)
                out.push_back(e.value.toString());
        return out;
    }

    // The key is the item's name, followed by its attributes where the reader makes them part of
    // the key, as in "range Unit='V'".
    const Prop::IDElementVec* ModeValues(int channel, int type, const char* mode, const char* key) const
    {
        return Prop::getChannelModePropertyElements(&m_board, channel, type, mode, key);
    }

    std::string Default(int channel, int type) const
    {
        const Prop::ChannelProperties* c = Prop::findChannel(&m_board, channel, type);
        const Attribute* a = c ? Prop::getAttribute(&c->attributes, "Default") : nullptr;
        return a ? a->toString() : "<none>";
    }

    // Reads the global record of board 0, not the model, so it also shows what a read does to a
    // count from an earlier one.
    uint32_t Count(BoardChannelKind kind) const { return BoardProps[0].propChannelCount[kind]; }

    pugi::xml_document m_doc;
    Prop::Board m_board{0};
    std::vector<std::string> m_errors;
};

// ---------------------------------------------------------------------------
// The walk

TEST_F(ReadersTest, ChannelNumbersCountsAndAnUnnumberedNameAfterANumberedOne)
{
    // A count set beforehand shows that a channel section without such channels leaves this kind
    // alone.
    BoardProps[0].propChannelCount[KIND_FOURTH] = 7;
    // "ai1" is accepted in lower case, and "AI-1" is passed over without a record and without
    // stopping the walk. An unnumbered name takes the number of the last numbered one, here 5.
    EXPECT_EQ(Read("<ChannelProperties><AI0/><ai1/><AI5/><AI-1/><AI/><AI7/></ChannelProperties>"), -1);
    EXPECT_NE(Prop::findChannel(&m_board, 0, kAI), nullptr);
    EXPECT_NE(Prop::findChannel(&m_board, 1, kAI), nullptr);
    EXPECT_NE(Prop::findChannel(&m_board, 5, kAI), nullptr);
    // "AI" is channel 5 again: refused, and the section stops before AI7.
    EXPECT_EQ(Prop::findChannel(&m_board, 7, kAI), nullptr);
    EXPECT_EQ(m_board.channels.size(), 3u);
    // The count is the number of channels read, not the highest number plus one: 0, 1 and 5 give
    // 3. It is set even though the section ended with -1.
    EXPECT_EQ(Count(KIND_AI), 3u);
    EXPECT_EQ(Count(KIND_FOURTH), 7u);
    EXPECT_TRUE(m_errors.empty());

    // As the first channel element, "AI" is channel 0.
    Prop::Board other(0);
    pugi::xml_document doc;
    doc.load_string("<Board><ChannelProperties><AI/></ChannelProperties></Board>");
    // The remembered number does not carry over between calls: the read above ended at 5, yet "AI"
    // is 0 here.
    EXPECT_EQ(ProcessBoardPropertyXML(doc.document_element(), &other), 0);
    EXPECT_NE(Prop::findChannel(&other, 0, kAI), nullptr);
}

TEST_F(ReadersTest, MissingModelAnswersMinusOne)
{
    m_doc.load_string("<Board><ChannelProperties><AI0/></ChannelProperties></Board>");
    EXPECT_EQ(ProcessBoardPropertyXML(m_doc.document_element(), nullptr), -1);
    // The section readers are also called directly, because each has to refuse a null model itself
    // and not rely on the board reader's check.
    EXPECT_EQ(ProcessChannelProperties(m_doc.document_element().first_child(), nullptr, 0, nullptr), -1);
    EXPECT_EQ(ProcessAcquisitionProperties(m_doc.document_element().first_child(), nullptr, 0, nullptr), -1);
}

// ---------------------------------------------------------------------------
// Analog inputs

TEST_F(ReadersTest, AnalogInputModesDefaultsAndItems)
{
    EXPECT_EQ(Read(R"(<ChannelProperties>
        <AI0 Default="VOLTAGE">
          <Mode Mode="Volts"><range/></Mode>
          <Mode Mode="Voltage">
            <range Unit="V"><ID0>-10..10</ID0></range>
            <range Unit="  V " InputType="DIFF"><ID0>1</ID0></range>
            <Excitation Unit="mA"><ID0>1</ID0></Excitation>
            <excitation><ID0>2</ID0></excitation>
            <lpfilter_type><ID0>Bessel</ID0><ID1>butterworth</ID1></lpfilter_type>
            <lpfilter_val><ID0>Off</ID0><ID1>1000</ID1></lpfilter_val>
            <ChannelFeatures Kind="x"><ID0> TEDS </ID0></ChannelFeatures>
            <Used><ID0>True</ID0></Used>
          </Mode>
          <Mode Mode="current"/>
          <lpfilter_order><ID0>4</ID0></lpfilter_order>
          <Used><ID0>False</ID0><ID1>True</ID1></Used>
        </AI0></ChannelProperties>)"),
              0);
    EXPECT_EQ(Count(KIND_AI), 1u);
    // An unknown mode is passed over with its record; the channel counts.
    ASSERT_EQ(m_errors.size(), 1u);
    // The comparison ends at "(0x", so what follows it in the record is not pinned down.
    EXPECT_THAT(m_errors[0], testing::StartsWith("Unmapable Value within XML:  const char* (pModeNode.value()) = 'Volts' (0x"));
    const Prop::ChannelProperties* channel = Prop::findChannel(&m_board, 0, kAI);
    ASSERT_NE(channel, nullptr);
    std::vector<std::string> modes;
    for (const auto& [name, mode] : channel->modes)
        modes.push_back(name);
    // Modes keep the document's spelling: "current" stays in lower case.
    EXPECT_THAT(modes, ElementsAre("Voltage", "current"));
    // The default was written "VOLTAGE". It is matched to a mode without regard to case and stored
    // in that mode's spelling.
    EXPECT_EQ(Default(0, kAI), "Voltage");

    // Of a span only the upper end is kept: "-10..10" is stored as 10.
    EXPECT_THAT(Texts(ModeValues(0, kAI, "Voltage", "range Unit='V'")), ElementsAre("10"));
    // The key takes the trimmed unit, the unit code the text as written.
    EXPECT_THAT(Texts(ModeValues(0, kAI, "Voltage", "range Unit='V' InputType='DIFF'")), ElementsAre("1"));
    // "RangeUnit" is not in the document. The reader adds it to the mode, with one element for
    // each range in document order, so two ranges give two units.
    const Prop::IDElementVec* units = ModeValues(0, kAI, "Voltage", "RangeUnit");
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->size(), 2u);
    EXPECT_EQ((*units)[0].value, Attribute(static_cast<uint32_t>(UnitCodeFromCStr("V"))));
    EXPECT_EQ((*units)[1].value, Attribute(static_cast<uint32_t>(UnitCodeFromCStr("  V "))));
    EXPECT_NE((*units)[0].value, (*units)[1].value);

    // The unit is part of the key, so the two excitations do not collide. The one written in lower
    // case without a unit is found under the plain name "Excitation".
    EXPECT_THAT(Texts(ModeValues(0, kAI, "Voltage", "Excitation Unit='mA'")), ElementsAre("1"));
    EXPECT_THAT(Texts(ModeValues(0, kAI, "Voltage", "Excitation")), ElementsAre("2"));
    // Filter words are stored as numbers and matched without regard to case: "Bessel" gives 0 and
    // "butterworth" gives 1.
    EXPECT_THAT(Texts(ModeValues(0, kAI, "Voltage", "lpfilter_type")), ElementsAre("0", "1"));
    // A list may mix words and numbers. "Off" becomes KEYWORD_OFF as a float, and the expected
    // text is made through the same conversion so that the formatting agrees.
    EXPECT_THAT(Texts(ModeValues(0, kAI, "Voltage", "lpfilter_val")),
                ElementsAre(Attribute(static_cast<float>(KEYWORD_OFF)).toString(), "1000"));
    EXPECT_THAT(Texts(ModeValues(0, kAI, "Voltage", "ChannelFeatures")), ElementsAre("TEDS"));
    // The Kind attribute in the document is not kept, in contrast to the attributes of a range.
    EXPECT_TRUE(Prop::getChannelModePropertyAttributes(&m_board, 0, kAI, "Voltage", "ChannelFeatures")->empty());
    // Items in the wrong level are passed over.
    EXPECT_EQ(ModeValues(0, kAI, "Voltage", "Used"), nullptr);
    EXPECT_EQ(Prop::findChannelProperty(&m_board, 0, kAI, "lpfilter_order"), nullptr);
    const Prop::Property* used = Prop::findChannelProperty(&m_board, 0, kAI, "Used");
    ASSERT_NE(used, nullptr);
    EXPECT_THAT(Texts(&used->elements), ElementsAre("0", "1"));
    // A mode without items is there, empty.
    EXPECT_TRUE(Prop::getChannelModeProperties(&m_board, 0, kAI, "current")->empty());
}

TEST_F(ReadersTest, RepeatedKeysAndModesStopTheChannelUncounted)
{
    // Each case makes AI0 fail in a different way, and the AI1 added behind it shows whether the
    // walk went on. A repeated mode fails without an error record, which the empty text stands
    // for.
    const struct {
        const char* channel;
        const char* record;  // the error record's beginning, or "" for none
    } cases[] = {
        {"<AI0><Mode Mode='Voltage'><range/><range/></Mode></AI0>", "Key already exists :  const char* Key = 'range'"},
        {"<AI0><Used/><Used/></AI0>", "Key already exists :  const char* channelpropai::aiused = 'Used'"},
        {"<AI0><Mode Mode='Voltage'/><Mode Mode='Voltage'/></AI0>", ""},
        {"<AI0><Mode/></AI0>", "Attribute 'Mode' not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        // The global count is not reset between the cases. It stays 0 because no channel is ever
        // finished.
        m_board.clear();
        m_errors.clear();
        EXPECT_EQ(Read(std::string("<ChannelProperties>") + c.channel + "<AI1/></ChannelProperties>"), -1);
        EXPECT_NE(Prop::findChannel(&m_board, 0, kAI), nullptr);  // stays, uncounted
        EXPECT_EQ(Prop::findChannel(&m_board, 1, kAI), nullptr);  // not read
        EXPECT_EQ(Count(KIND_AI), 0u);
        if (*c.record) {
            ASSERT_EQ(m_errors.size(), 1u);
            EXPECT_THAT(m_errors[0], testing::StartsWith(c.record));
        } else {
            EXPECT_TRUE(m_errors.empty());
        }
    }
    // The first range's unit element stays alone.
    m_board.clear();
    // The refused second range adds no unit of its own, so the units stay in step with the ranges
    // that were accepted.
    Read("<ChannelProperties><AI0><Mode Mode='Voltage'><range/><range/></Mode></AI0></ChannelProperties>");
    EXPECT_EQ(ModeValues(0, kAI, "Voltage", "RangeUnit")->size(), 1u);
}

// ---------------------------------------------------------------------------
// CAN, UART

TEST_F(ReadersTest, CanChannelsTheirRecordsAndModeWords)
{
    EXPECT_EQ(Read(R"(<ChannelProperties>
        <CAN0 Default="HIGHSPEED"><Mode Mode="HighSpeed">
            <BaudRate><ID0>500000</ID0><ID1>1000000</ID1></BaudRate>
            <ListenOnly><ID0>True</ID0></ListenOnly><SyncCounter><ID0>10 MHzCount</ID0></SyncCounter>
          </Mode><BaudRate/><Used><ID0>True</ID0></Used></CAN0>
        <CAN1><Mode Mode="highspeed"><BaudRate><ID0>125000</ID0></BaudRate></Mode></CAN1>
      </ChannelProperties>)"),
              0);
    EXPECT_EQ(Count(KIND_CAN), 2u);
    // These markers are written at error level although the read succeeds, so an error record
    // alone does not mean a failure. The total of 4 below shows that the misplaced BaudRate is
    // passed over without a record.
    EXPECT_EQ(std::count(m_errors.begin(), m_errors.end(), "Inside ProcessChannelPropCAN"), 4);
    EXPECT_EQ(m_errors.size(), 4u);
    EXPECT_EQ(Default(0, kCAN), "HighSpeed");
    EXPECT_THAT(Texts(ModeValues(0, kCAN, "HighSpeed", "BaudRate")), ElementsAre("500000", "1000000"));
    EXPECT_THAT(Texts(ModeValues(0, kCAN, "HighSpeed", "ListenOnly")), ElementsAre("1"));
    // The whole text, with its inner space, is looked up as one word: "10 MHzCount" gives 2.
    EXPECT_THAT(Texts(ModeValues(0, kCAN, "HighSpeed", "SyncCounter")), ElementsAre("2"));
    // The mode name is kept for each channel as written, so CAN1's mode is found as "highspeed"
    // while CAN0's is "HighSpeed".
    EXPECT_THAT(Texts(ModeValues(1, kCAN, "highspeed", "BaudRate")), ElementsAre("125000"));
    EXPECT_THAT(Texts(&Prop::findChannelProperty(&m_board, 0, kCAN, "Used")->elements), ElementsAre("1"));
    // BaudRate belongs to a mode. Directly under the channel it is passed over.
    EXPECT_EQ(Prop::findChannelProperty(&m_board, 0, kCAN, "BaudRate"), nullptr);

    // The special words pass the mode check, "PARAM_NOT_KNOWN" does not.
    m_board.clear();
    m_errors.clear();
    // An unknown mode does not fail the channel: it costs one record and the next mode is read. Of
    // the three modes only "Off" is kept.
    EXPECT_EQ(Read("<ChannelProperties><CAN0><Mode Mode='Off'/><Mode Mode='PARAM_NOT_KNOWN'/><Mode Mode='LowSpeed'/>"
                   "</CAN0></ChannelProperties>"),
              0);
    EXPECT_NE(m_board.findChannelMode(0, kCAN, "Off"), nullptr);
    EXPECT_EQ(m_board.findChannel(0, kCAN)->modes.size(), 1u);
    EXPECT_EQ(std::count_if(m_errors.begin(), m_errors.end(),
                            [](const std::string& m) { return m.starts_with("Unmapable Value within XML: "); }),
              2);
    // The first read left a count of 2. The second sets it to 1 and does not add to it.
    EXPECT_EQ(Count(KIND_CAN), 1u);
}

TEST_F(ReadersTest, UartReceiverSettingsAndTrimmedModeNames)
{
    // The default is written with blanks around it and in lower case, and still has to find the
    // mode "NMEA".
    EXPECT_EQ(Read(R"(<ChannelProperties><UART0 Default=" nmea ">
          <ReceiverType><ID0>nv08c</ID0></ReceiverType><Used><ID0>True</ID0></Used>
          <Mode Mode="NMEA">
            <gga_msg><ID0>enabled</ID0><ID1>noconfig</ID1></gga_msg>
            <GGA_UpdateRate><ID0>1</ID0><ID1>noconfig</ID1></GGA_UpdateRate>
            <receiverdynamic><ID0>automotive</ID0></receiverdynamic>
            <BaudRate><ID0>115200</ID0><ID1>fast</ID1></BaudRate>
            <ReceiverType><ID0>ns</ID0></ReceiverType>
          </Mode>
          <Mode Mode="Text"/><BaudRate/>
        </UART0></ChannelProperties>)"),
              0);
    EXPECT_EQ(Count(KIND_UART), 1u);
    EXPECT_EQ(Default(0, kUART), "NMEA");
    // ReceiverType is a channel item and its word becomes a number: "nv08c" gives 4. The same item
    // inside the mode is passed over, as checked below.
    EXPECT_THAT(Texts(&Prop::findChannelProperty(&m_board, 0, kUART, "ReceiverType")->elements), ElementsAre("4"));
    EXPECT_THAT(Texts(&Prop::findChannelProperty(&m_board, 0, kUART, "Used")->elements), ElementsAre("1"));
    // "noconfig" is stored as 65535, the largest 16-bit value, next to 1 for "enabled".
    EXPECT_THAT(Texts(ModeValues(0, kUART, "NMEA", "gga_msg")), ElementsAre("1", "65535"));
    // An update rate takes plain numbers and also the word "noconfig", unlike the baud rate below.
    EXPECT_THAT(Texts(ModeValues(0, kUART, "NMEA", "gga_updaterate")), ElementsAre("1", "65535"));
    EXPECT_THAT(Texts(ModeValues(0, kUART, "NMEA", "receiverdynamic")), ElementsAre("2"));
    // Numbers only: a word is not looked up and is left out.
    EXPECT_THAT(Texts(ModeValues(0, kUART, "NMEA", "BaudRate")), ElementsAre("115200"));
    EXPECT_EQ(ModeValues(0, kUART, "NMEA", "ReceiverType"), nullptr);
    // "Text" is not a mode of this channel family, so only "NMEA" remains, and the channel still
    // counts.
    EXPECT_EQ(m_board.findChannel(0, kUART)->modes.size(), 1u);
}

// ---------------------------------------------------------------------------
// Counters and board counters

TEST_F(ReadersTest, LoneBoardCounterTakesItsFeatureCount)
{
    BoardProps[0].hwChannelCount[KIND_BOARDCNT] = UINT32_MAX;  // not set yet
    // The feature section gives a count of 1 and the only channel is number 3, so the number of a
    // channel and the count of channels can be told apart.
    EXPECT_EQ(Read(R"(<BoardFeatures><BoardCNT><Channels>1</Channels></BoardCNT></BoardFeatures>
        <ChannelProperties><BoardCNT3 Default="events">
          <Mode Mode="Events">
            <Threshold A="1"><ID0>1</ID0></Threshold><Threshold B="2"><ID0>2</ID0><ID1>3</ID1></Threshold>
            <source_a><ID0>1</ID0></source_a>
          </Mode>
          <Mode Mode="Ticks"/>
          <SignalSource>AI0</SignalSource><UsedSub><ID0>True</ID0></UsedSub>
        </BoardCNT3></ChannelProperties>)"),
              0);
    EXPECT_EQ(GetBoardFeatures(0)->channelFeatures[82 - kFirstChannelFeature], 1u);
    // The feature count has replaced the UINT32_MAX set above.
    EXPECT_EQ(BoardProps[0].hwChannelCount[KIND_BOARDCNT], 1u);
    EXPECT_EQ(Count(KIND_BOARDCNT), 1u);
    EXPECT_NE(Prop::findChannel(&m_board, 3, kBoardCNT), nullptr);
    EXPECT_EQ(Default(3, kBoardCNT), "Events");
    // The second threshold replaces the first, without a record.
    const Prop::Property* threshold = Prop::findChannelModeProperty(&m_board, 3, kBoardCNT, "Events", "Threshold");
    ASSERT_NE(threshold, nullptr);
    // The whole property is replaced, attributes included: A is gone along with its value.
    // Attributes are not part of the key here, otherwise A and B would have kept the two
    // thresholds apart.
    EXPECT_THAT(Texts(&threshold->elements), ElementsAre("2", "3"));
    EXPECT_EQ(Prop::getAttribute(&threshold->attributes, "A"), nullptr);
    EXPECT_NE(ModeValues(3, kBoardCNT, "Events", "Source_A"), nullptr);
    // A board counter does not store SignalSource, while a plain counter does, as the next test
    // shows.
    EXPECT_EQ(Prop::findChannelProperty(&m_board, 3, kBoardCNT, "SignalSource"), nullptr);
    EXPECT_NE(Prop::findChannelProperty(&m_board, 3, kBoardCNT, "UsedSub"), nullptr);
    // The second record is for the unknown mode "Ticks". Neither of the two makes the read fail.
    EXPECT_THAT(m_errors, ElementsAre("Inside ProcessChannelPropBoardCNT",
                                      testing::StartsWith("Unmapable Value within XML: ")));
}

TEST_F(ReadersTest, CounterSignalSourceAndRepeatedItems)
{
    // CNT0 is read in full, CNT1 fails on a repeated item, and CNT2 shows that nothing after the
    // failure is read.
    EXPECT_EQ(Read(R"(<ChannelProperties>
        <CNT0><SignalSource Kind="x">  AI 3  </SignalSource><Mode Mode="Period"/></CNT0>
        <CNT1><SignalSource/><Mode Mode="Events"><Source_A><ID0>1</ID0></Source_A><SOURCE_A><ID0>2</ID0></SOURCE_A></Mode></CNT1>
        <CNT2/></ChannelProperties>)"),
              -1);
    const Prop::Property* source = Prop::findChannelProperty(&m_board, 0, kCNT, "SignalSource");
    ASSERT_NE(source, nullptr);
    // SignalSource keeps only its text. The Kind attribute is dropped, the outer blanks are cut
    // and the inner one stays: "  AI 3  " gives "AI 3".
    EXPECT_TRUE(source->attributes.empty());
    EXPECT_THAT(Texts(&source->elements), ElementsAre("AI 3"));
    // An empty element still gives one value, the empty text, and not an empty list.
    EXPECT_THAT(Texts(&Prop::findChannelProperty(&m_board, 1, kCNT, "SignalSource")->elements), ElementsAre(""));
    // The two names differ only in case and count as the same key. For plain counters this is a
    // failure, where a board counter's repeated threshold just replaces the earlier one.
    EXPECT_THAT(m_errors, ElementsAre(testing::StartsWith("Key already exists :  const char* Key = 'Source_A'")));
    // Only CNT0 counts. CNT1 is in the model, as the line above its check shows, but did not
    // finish.
    EXPECT_EQ(Count(KIND_CNT), 1u);
    EXPECT_EQ(Prop::findChannel(&m_board, 2, kCNT), nullptr);
}

// ---------------------------------------------------------------------------
// Digital channels, analog references

TEST_F(ReadersTest, DigitalAndReferenceChannels)
{
    // The repeated threshold must not fail the digital channel, and the three Value elements must
    // not collide, because their units differ or are missing.
    EXPECT_EQ(Read(R"(<ChannelProperties>
        <Discret0 Default="DIO"><Mode Mode="dio">
            <Direction><ID0>input</ID0><ID1>InputOutput</ID1></Direction>
            <threshold><ID0>1</ID0></threshold><THRESHOLD><ID0>2.5</ID0><ID1>Auto</ID1></THRESHOLD>
          </Mode><Used><ID0>True</ID0><ID1>False</ID1></Used></Discret0>
        <ARef0><Mode Mode="refpos">
            <Value Unit="V"><ID0>2.5</ID0><ID1>RefPos</ID1></Value><Value Unit="m V"><ID0>1</ID0></Value>
            <Value><ID0>0</ID0></Value>
          </Mode></ARef0>
      </ChannelProperties>)"),
              0);
    EXPECT_EQ(Count(KIND_DI), 1u);
    EXPECT_EQ(Count(KIND_AREF), 1u);
    // The mode is written "dio" and the default "DIO". The default takes over the mode's spelling.
    EXPECT_EQ(Default(0, kDI), "dio");
    EXPECT_THAT(Texts(ModeValues(0, kDI, "dio", "direction")), ElementsAre("1", "3"));
    // The second threshold has replaced the first, so 1 is gone and the list is 2.5 followed by
    // the keyword as a float.
    EXPECT_THAT(Texts(ModeValues(0, kDI, "dio", "threshold")),
                ElementsAre("2.5", Attribute(static_cast<float>(KEYWORD_AUTO)).toString()));
    EXPECT_THAT(Texts(&Prop::findChannelProperty(&m_board, 0, kDI, "Used")->elements), ElementsAre("1", "0"));
    // Only numbers are taken here. "RefPos" is left out and the list is shorter than the
    // document's.
    EXPECT_THAT(Texts(ModeValues(0, kARef, "refpos", "Value Unit='V'")), ElementsAre("2.5"));
    // The blank inside the unit is kept in the key.
    EXPECT_THAT(Texts(ModeValues(0, kARef, "refpos", "Value Unit='m V'")), ElementsAre("1"));
    EXPECT_THAT(Texts(ModeValues(0, kARef, "refpos", "Value")), ElementsAre("0"));

    m_board.clear();
    m_errors.clear();
    // Without units both elements have the key "Value", so the second is refused.
    EXPECT_EQ(Read("<ChannelProperties><ARef0><Mode Mode='RefPos'><Value/><Value/></Mode></ARef0></ChannelProperties>"),
              -1);
    EXPECT_THAT(m_errors, ElementsAre(testing::StartsWith("Key already exists :  const char* Key = 'Value'")));
    // The first read left 1 here. A failed section does not keep the old count: it is set to the
    // channels finished this time, which is none.
    EXPECT_EQ(Count(KIND_AREF), 0u);
}

// ---------------------------------------------------------------------------
// Acquisition properties

TEST_F(ReadersTest, AcquisitionGroupsTimingAndSignals)
{
    // This one document covers plain items, words whose codes depend on the item, the nested
    // timing block, and groups whose names differ only in their digits.
    EXPECT_EQ(Read(R"(<AcquisitionProperties>
        <acqprop Unit="x">
          <systemclk><ID0>80000000</ID0></systemclk>
          <ExtTrigger><ID0>False</ID0><ID1>PosEdge</ID1></ExtTrigger>
          <ExtClk><ID0>False</ID0></ExtClk>
          <OverSampling><ID0>Off</ID0><ID1>Auto</ID1></OverSampling>
          <Timing Kind="t">
            <TimeSource><ID0>GPS</ID0></TimeSource><TimeSource/><Enable><ID0>True</ID0></Enable>
          </Timing>
          <SampleRate><ID0>1000</ID0></SampleRate>
        </acqprop>
        <TRIG0><Source><ID0>LBL3</ID0><ID1>TRIG3</ID1><ID2>Disable</ID2></Source></TRIG0>
        <TRIG00><Inverted><ID0>True</ID0></Inverted></TRIG00>
        <IntSig1><DivHigh><ID0>4</ID0></DivHigh></IntSig1>
      </AcquisitionProperties>)"),
              0);
    // Names keep the document's case.
    EXPECT_THAT(Texts(Prop::getGroupPropertyElements(&m_board, "acqprop", "systemclk")), ElementsAre("80000000"));
    EXPECT_EQ(Prop::findGroupProperty(&m_board, "acqprop", "SystemClk"), nullptr);
    // The code of a word depends on the item: "False" is 15 for ExtTrigger but 0 for ExtClk below.
    EXPECT_THAT(Texts(Prop::getGroupPropertyElements(&m_board, "acqprop", "ExtTrigger")), ElementsAre("15", "1"));
    EXPECT_THAT(Texts(Prop::getGroupPropertyElements(&m_board, "acqprop", "ExtClk")), ElementsAre("0"));
    EXPECT_THAT(Texts(Prop::getGroupPropertyElements(&m_board, "acqprop", "OverSampling")), ElementsAre("0", "1"));
    // A repeated timing item ends the timing walk only.
    EXPECT_NE(Prop::findGroupProperty(&m_board, "acqprop", "SampleRate"), nullptr);
    // Timing is not stored as a property of the group. Its items are reached through the
    // sub-property calls below, under "AcqProp" although the document writes "acqprop".
    EXPECT_EQ(Prop::findGroupProperty(&m_board, "acqprop", "Timing"), nullptr);
    EXPECT_THAT(Texts(Prop::getGroupSubPropertyElements(&m_board, "AcqProp", "Timing", "TimeSource")),
                ElementsAre("1"));
    // Enable comes after the repeated TimeSource and is therefore never reached, although the read
    // as a whole returns 0.
    EXPECT_EQ(Prop::findGroupSubProperty(&m_board, "AcqProp", "Timing", "Enable"), nullptr);
    EXPECT_THAT(m_errors, ElementsAre(testing::StartsWith("Key already exists :  const char* sName = 'TimeSource'")));
    // Different words may share a code: "LBL3" and "TRIG3" are both 3. "Disable" is 255.
    EXPECT_THAT(Texts(Prop::getGroupPropertyElements(&m_board, "TRIG0", "Source")), ElementsAre("3", "3", "255"));
    // Groups go by their written name, so "TRIG00" is a group of its own and does not clash with
    // "TRIG0".
    EXPECT_NE(Prop::findGroup(&m_board, "TRIG00"), nullptr);
    EXPECT_THAT(Texts(Prop::getGroupPropertyElements(&m_board, "IntSig1", "DivHigh")), ElementsAre("4"));

    // A second "Timing" stops the group and the section.
    m_board.clear();
    m_errors.clear();
    // A repeated item inside Timing is tolerated, but a repeated Timing block is not: SampleRate
    // in the same group and the next group TRIG1 are both left unread.
    EXPECT_EQ(Read("<AcquisitionProperties><AcqProp><Timing/><Timing/><SampleRate/></AcqProp><TRIG1/>"
                   "</AcquisitionProperties>"),
              -1);
    EXPECT_THAT(m_errors, ElementsAre(testing::StartsWith("Key already exists :  const char* \"Timing\" = 'Timing'")));
    EXPECT_EQ(Prop::findGroupProperty(&m_board, "AcqProp", "SampleRate"), nullptr);
    EXPECT_EQ(Prop::findGroup(&m_board, "TRIG1"), nullptr);
}

TEST_F(ReadersTest, DefaultAcquisitionControl)
{
    // Here values are plain texts under named elements, without ID elements. The document holds
    // two Default elements, two modes without attributes, and a repeated TRIG0 for the slave.
    EXPECT_EQ(Read(R"(<AcquisitionProperties><DefaultAcqCtrl>
        <master>
          <Default A="1"><TRIG0><Source>IntSig0</Source><Divider>4</Divider><Inverted>True</Inverted></TRIG0></Default>
          <Default A="2" B="3"/>
          <Mode ExtTrigger="PosEdge" ExtClk="False"><AcqClk><Source>PLL_CLK</Source></AcqClk></Mode>
          <Mode><STAR6/></Mode>
          <Mode><STAR5/></Mode>
        </master>
        <Slave><Default><TRIG0/><TRIG0/></Default></Slave>
      </DefaultAcqCtrl><AcqProp/></AcquisitionProperties>)"),
              0);
    const Prop::PropertyGroup* defaults = Prop::getDefaultAcqCtrl(&m_board, kBoardRoleMaster);
    // The two Default elements are merged: the second overwrites A, adds B and leaves TRIG0 from
    // the first in place.
    EXPECT_EQ(Prop::getAttribute(&defaults->attributes, "A")->toString(), "2");
    EXPECT_EQ(Prop::getAttribute(&defaults->attributes, "B")->toString(), "3");
    const Prop::Property* trig = Prop::PropertyGroup::findProperty(defaults, "TRIG0");
    ASSERT_NE(trig, nullptr);
    // "Divider" takes only False and True: the number is left out.
    ASSERT_EQ(trig->namedElements.size(), 2u);
    // "IntSig0" becomes 16, stored as an unsigned number.
    EXPECT_EQ(trig->namedElements.at("Source").value, Attribute(16u));
    EXPECT_EQ(trig->namedElements.at("Inverted").value, Attribute(1u));
    std::vector<std::string> modes;
    for (const auto& [name, mode] : *Prop::getDefaultAcqCtrlModes(&m_board, kBoardRoleMaster))
        modes.push_back(name);
    // A mode's key is its ExtTrigger and ExtClk joined by "|". A mode without either gets just
    // "|", so the third mode repeats the second one's key and its STAR5 is refused.
    EXPECT_THAT(modes, ElementsAre("PosEdge|False", "|"));
    EXPECT_EQ(Prop::PropertyGroup::findProperty(&Prop::getDefaultAcqCtrlModes(&m_board, kBoardRoleMaster)->at("|"),
                                                "STAR5"),
              nullptr);
    EXPECT_NE(Prop::findGroup(&m_board, "AcqProp"), nullptr);  // read after the failures
    // One record is for the repeated mode key, the other for the slave's repeated TRIG0. Neither
    // changes the return code of 0.
    EXPECT_EQ(std::count_if(m_errors.begin(), m_errors.end(),
                            [](const std::string& m) { return m.starts_with("Key already exists : "); }),
              2);
}

// ---------------------------------------------------------------------------
// Board features

TEST_F(ReadersTest, BoardFeatureCounts)
{
    // The channel section comes first and counts one AI, so the checks show which count wins when
    // the feature section follows.
    EXPECT_EQ(Read(R"(<ChannelProperties><AI0/></ChannelProperties>
        <BoardFeatures>
          <AI><Channels> 16 </Channels></AI><CNT><Channels>2</Channels><Channels>3</Channels></CNT>
          <CAN><Channels>900</Channels></CAN>
          <discrete><Channels>8</Channels><DIO>4</DIO></discrete>
        </BoardFeatures>)"),
              0);
    const BoardFeatures* features = GetBoardFeatures(0);
    // The array begins at kFirstChannelFeature, so the subtraction turns a feature number into an
    // index. The tests use 78 for AI, 79 for CNT, 81 for CAN and 82 for BoardCNT.
    EXPECT_EQ(features->channelFeatures[78 - kFirstChannelFeature], 16u);
    // The feature count of 16 replaces the 1 counted from the channel elements.
    EXPECT_EQ(Count(KIND_AI), 16u);
    // With two Channels elements the last one holds.
    EXPECT_EQ(features->channelFeatures[79 - kFirstChannelFeature], 3u);
    EXPECT_EQ(Count(KIND_CNT), 3u);
    // Counts never exceed the channels the record holds.
    EXPECT_EQ(features->channelFeatures[81 - kFirstChannelFeature], static_cast<uint32_t>(kCanChannels));
    EXPECT_EQ(Count(KIND_CAN), static_cast<uint32_t>(kCanChannels));
    // The 8 under discrete does not reach KIND_DI. The DIO value 4 goes to KIND_FOURTH.
    EXPECT_EQ(Count(KIND_DI), 0u);
    EXPECT_EQ(Count(KIND_FOURTH), 4u);

    // The last text is too large for 32 bits. Unlike 900 above, which is a valid number and gets
    // capped, such texts are refused.
    for (const char* text : {"", "x", "-1", "99999999999"}) {
        SCOPED_TRACE(text);
        m_errors.clear();
        EXPECT_EQ(Read(std::string("<BoardFeatures><AI><Channels>") + text + "</Channels></AI></BoardFeatures>"), -1);
        EXPECT_THAT(m_errors, ElementsAre(testing::StartsWith("Invalid channel count: ")));
        // A refused text leaves the earlier count of 16 in place.
        EXPECT_EQ(Count(KIND_AI), 16u);
    }
}

// ---------------------------------------------------------------------------
// Several boards at once

std::string Dump(const Prop::PropertyMap& map);

// The Dump functions turn a model into one text, so that two models can be compared and a
// difference can be read in the failure message.
std::string Dump(const Prop::AttributeList& list)
{
    std::string out;
    for (const auto& [name, value] : list)
        out += name + "=" + value.toString() + ";";
    return out;
}

// Children are again a property map, so this function and the one for maps call each other, which
// is why the latter is declared ahead. The recursion ends at properties without children.
std::string Dump(const Prop::Property& p)
{
    std::string out = "{" + Dump(p.attributes) + "[";
    for (const auto& e : p.elements)
        out += e.value.toString() + "(" + Dump(e.attributes) + "),";
    for (const auto& [name, e] : p.namedElements)
        out += name + ":" + e.value.toString() + ",";
    return out + "]" + Dump(p.children) + "}";
}

std::string Dump(const Prop::PropertyMap& map)
{
    std::string out;
    for (const auto& [key, p] : map)
        out += key + Dump(p);
    return out;
}

// The board's number is not part of the text, otherwise the models of different boards could never
// compare equal. The text follows the containers' order, so equal texts need the same order as
// well as the same content.
std::string Dump(const Prop::Board& board)
{
    std::string out;
    for (const auto& [key, c] : board.channels) {
        out += std::to_string(key) + Dump(c.attributes) + Dump(c.properties);
        for (const auto& [name, mode] : c.modes)
            out += name + Dump(mode.attributes) + Dump(mode.properties);
    }
    for (const auto& [name, g] : board.groups)
        out += name + Dump(g.attributes) + Dump(g.properties);
    for (const auto& [role, d] : board.defaultAcqCtrl) {
        out += std::to_string(role) + Dump(d.defaults.properties);
        for (const auto& [name, mode] : d.modes)
            out += name + Dump(mode.properties);
    }
    return out;
}

// Each channel family and acquisition block is present once, so that the readers' shared tables
// and records are used by all threads at the same time.
TEST_F(ReadersTest, EightBoardsOnEightThreadsGiveTheSameModel)
{
    const std::string text = R"(<Board><AcquisitionProperties>
        <AcqProp><ExtClk><ID0>PosEdge</ID0></ExtClk><Timing><Enable><ID0>True</ID0></Enable></Timing></AcqProp>
        <Star3><Source><ID0>TRIG1</ID0></Source></Star3>
        <DefaultAcqCtrl><Timing><Mode ExtTrigger="NegEdge"><AUX><Source>High</Source></AUX></Mode></Timing></DefaultAcqCtrl>
      </AcquisitionProperties><ChannelProperties>
        <AI0 Default="Voltage"><Mode Mode="Voltage"><range Unit="V"><ID0>10</ID0></range></Mode></AI0>
        <CNT0><Mode Mode="Events"><Reset><ID0>OnSignal</ID0></Reset></Mode></CNT0>
        <Discret0><Mode Mode="DI"><filter><ID0>1e-3</ID0></filter></Mode></Discret0>
        <CAN0><Mode Mode="HighSpeed"><Termination><ID0>True</ID0></Termination></Mode></CAN0>
        <ARef0><Mode Mode="RefNeg"><Value Unit="V"><ID0>-5</ID0></Value></Mode></ARef0>
        <UART0><Mode Mode="Raw"><SyncCounter><ID0>none</ID0></SyncCounter></Mode></UART0>
      </ChannelProperties></Board>)";
    // All threads walk this one parsed document, so the readers must not change it.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    // All boards are created before the first thread starts. Growing the vector later could move
    // the boards whose addresses the threads hold.
    std::vector<Prop::Board> boards;
    for (int b = 0; b < 8; ++b)
        boards.emplace_back(b);
    // 99 is neither 0 nor -1, so a slot that was never written would be noticed. Each thread
    // writes only its own slot, which needs no lock.
    std::vector<int> results(8, 99);
    std::vector<std::thread> threads;
    // b is captured by value because the loop changes it while threads are running. The rest may
    // go by reference, since the threads are joined before those objects end.
    for (int b = 0; b < 8; ++b)
        threads.emplace_back([&, b] { results[b] = ProcessBoardPropertyXML(doc.document_element(), &boards[b]); });
    // Joining first makes the results, models and records complete before they are read below.
    for (auto& t : threads)
        t.join();
    const std::string first = Dump(boards[0]);
    // Eight empty models would also be equal. Finding a CAN item in the text shows that the first
    // one was really filled.
    EXPECT_NE(first.find("Termination"), std::string::npos);
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(results[b], 0) << b;
        EXPECT_EQ(Dump(boards[b]), first) << b;
        // Each board number has its own global record, so every one must show exactly one UART.
        EXPECT_EQ(BoardProps[b].propChannelCount[KIND_UART], 1u) << b;
    }
}

} // namespace
