#pragma once
// Unit-test fixture of the calibration tests: board 0 detected and open with
// four voltage channels read from a small property document, and the
// board's EEPROM documents given as text. The base document starts from a
// nominal calibration (gains 1, offsets 0) that a test changes by path.

#include "CalAccess.h"
#include "ChannelPropSupport.h"
#include "KeywordTable.h"

#include "../../tests/ai_board_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class CalBoardTest : public AiBoardModelTest {
protected:
    static constexpr const char* kProperties = R"(<ChannelProperties><AI BlockCnt="4" BlockStart="0" Default="Voltage">
  <Mode Mode="Voltage">
    <range Unit="V" Default="0"><ID0>-10..10</ID0><ID1>-1..1</ID1></range>
    <InputType Default="0"><ID0>DIFF</ID0><ID1>SE</ID1></InputType>
  </Mode>
  <Mode Mode="IEPE">
    <range Unit="V" Default="0" AmplRangeMax="2" AmplRangeMaxUnit="V"><ID0>-10..10</ID0></range>
  </Mode>
  <Mode Mode="Resistance"><range Unit="Ohm" Default="0"><ID0>0..1000</ID0></range></Mode>
  <Mode Mode="Calibration"/>
  <Used><ID0>False</ID0><ID1>True</ID1></Used>
</AI></ChannelProperties>
<Variable><RangeDef><ID1>1</ID1><ID0>10</ID0></RangeDef></Variable>)";

    void SetUp() override
    {
        AiBoardModelTest::SetUp();
        LoadBoard(kProperties, "ORVAN-3120-LV", 4);
        BoardProps[0].AcqProp.SampleRate = 10000.0f;
        BoardProps[0].AcqProp.Oversampling = 0;
        for (int c = 0; c < 4; ++c)
            Voltage(c, -10.0f, 10.0f);
    }

    void TearDown() override
    {
        cal::SetCalAccessFactory(nullptr);
        AiBoardModelTest::TearDown();
    }

    static OrvanBoard* Board() { return OrvanBoardMgr::Instance().getBoardAt(0); }

    // A voltage channel whose amplifier covers min..max, its corrections
    // neutral.
    static void Voltage(int c, float min, float max)
    {
        BOARD_AI_CHANNEL_PROP& ai = Ai(c);
        ai.Used = 1;
        ai.Mode = 1;
        ai.RangeMin = min;
        ai.RangeMax = max;
        ai.RangeUnit = UNIT_VOLT;
        ai.HWRangeMin = min;
        ai.HWRangeMax = max;
        ai.AmplRange = std::max(-min, max);
        ai.ChannelFactor = 1.0f;
        ai.ChannelOffset = 0.0f;
        ai.InputOffset = MarkerFloat(KEYWORD_PARAM_NOT_USED);
        ai.HWInputOffset = 0.0f;
        ai.HPFilterVal = 0.0f;
        ai.InputType = 3;  // DIFF
        ai.AdcMode = kParamNotUsed;
    }

    static std::shared_ptr<pugi::xml_document> Document(const std::string& text)
    {
        auto document = std::make_shared<pugi::xml_document>();
        EXPECT_TRUE(document->load_string(text.c_str())) << text;
        return document;
    }

    // The nominal base document: one method with the hardware ranges 10 V
    // (ID0, default) and 1 V (ID1) and the rate points 1, 1 000, 10 000
    // (default) and 100 000 Hz, and for each channel a point of each.
    static std::string NominalBase(const std::string& ranges = "<ID1>1</ID1><ID0>10</ID0>")
    {
        std::string text = "<BaseEEPROM><CalMethod><AI_ADC><Range Default=\"0\">" + ranges +
                           "</Range><SampleRate Default=\"2\"><ID0>1</ID0><ID1>1000</ID1><ID2>10000</ID2>"
                           "<ID3>100000</ID3></SampleRate><Gain>";
        for (int r = 0; r < 4; ++r)
            text += "<CoeffSR_ID" + std::to_string(r) + "><ID0>0</ID0><ID1>0</ID1><ID2>0</ID2></CoeffSR_ID" +
                    std::to_string(r) + ">";
        text += "</Gain></AI_ADC></CalMethod><BaseCal>";
        for (int c = 0; c < 4; ++c) {
            text += "<AI" + std::to_string(c) + "><ADC><Range>";
            for (int r = 0; r < 2; ++r)
                text += "<ID" + std::to_string(r) + "><Gain>1</Gain><Offset>0</Offset><OffsetAC>0</OffsetAC></ID" +
                        std::to_string(r) + ">";
            text += "</Range><SampleRate>";
            for (int r = 0; r < 4; ++r)
                text += "<ID" + std::to_string(r) + "><Gain>1</Gain><Offset>0</Offset></ID" + std::to_string(r) + ">";
            text += "</SampleRate></ADC></AI" + std::to_string(c) + ">";
        }
        return text + "</BaseCal></BaseEEPROM>";
    }

    // The self-calibration document with a range element per channel and
    // hardware range of the nominal base document.
    static std::string NominalSelfCal()
    {
        std::string text = "<BaseEEPROM><SelfCal>";
        for (int c = 0; c < 4; ++c) {
            text += "<AI" + std::to_string(c) + "><ADC><Range>";
            for (int r = 0; r < 2; ++r)
                text += "<ID" + std::to_string(r) + "><Gain>1</Gain><Offset>0</Offset><OffsetAC>0</OffsetAC></ID" +
                        std::to_string(r) + ">";
            text += "</Range></ADC></AI" + std::to_string(c) + ">";
        }
        return text + "</SelfCal><BoardInfo><SelfCal><Date/><Time/><BaseBoardTemp/><ConPanelTemp/>"
                      "<FeatureSet>00000000</FeatureSet></SelfCal></BoardInfo></BaseEEPROM>";
    }

    void SetBase(const std::string& text) { Board()->setBaseE2PromXML(Document(text), E2PROM_SOURCE_DEFAULT); }
    void SetSelfCal(const std::string& text) { Board()->setSelfCalE2PromXML(Document(text), E2PROM_SOURCE_DEFAULT); }
    void SetCon(const std::string& text) { Board()->setConE2PromXML(Document(text), E2PROM_SOURCE_DEFAULT); }

    // Replaces the text of the element at path (below the root) of a held
    // document.
    static void Put(const std::shared_ptr<pugi::xml_document>& document, const std::string& path, const std::string& text)
    {
        const pugi::xml_node node = document->document_element().select_node(path.c_str()).node();
        ASSERT_TRUE(node) << path;
        node.text().set(text.c_str());
    }
    static void PutBase(const std::string& path, const std::string& text)
    {
        Put(Board()->getBaseE2PromXML().document, path, text);
    }
    static void PutSelfCal(const std::string& path, const std::string& text)
    {
        Put(Board()->getSelfCalE2PromXML().document, path, text);
    }
    static std::string SelfCalText(const std::string& path)
    {
        return Board()->getSelfCalE2PromXML().document->document_element().select_node(path.c_str()).node().text().get();
    }
};
