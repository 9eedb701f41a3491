#pragma once
// Unit-test fixture: board 0 detected and open, with a property document
// given as text (the body of its "Board" element) read into its property
// model, and helpers on its first AI channels. The board manager, the
// records and the board count are put back afterwards.

#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

class AiBoardModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        OrvanBoardMgr::CreateInstance();
    }

    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        Reset();
    }

    static void Reset()
    {
        BoardCount = 0;
        for (BOARD_PROP& record : BoardProps)
            InitBoardProp(record);
    }

    // Reads the document into board 0 and makes the board detected and open
    // with the given name and AI channel count.
    void LoadBoard(const std::string& body, const char* name = "ORVAN-3120-LV", uint32_t aiChannels = 4)
    {
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(("<Board>" + body + "</Board>").c_str())) << body;
        auto model = std::make_shared<Prop::Board>(0);
        ProcessBoardPropertyXML(document->document_element(), model.get());
        BoardCount = 1;
        BOARD_PROP& record = BoardProps[0];
        record.open = 1;
        record.channelAvailability = 1;
        record.propChannelCount[KIND_AI] = aiChannels;
        std::strncpy(record.identity.boardName, name, sizeof record.identity.boardName - 1);
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
        board->setPropertiesXML(document);
        board->setPropBoard(model);
    }

    static BOARD_AI_CHANNEL_PROP& Ai(int channel) { return BoardProps[0].channels.ai[channel]; }
    static uint8_t& Changed(int channel) { return BoardProps[0].channelStates.ai[channel].Changed; }

    static int32_t Set(int channel, const std::string& item, const std::string& value)
    {
        return InternalSetParamStruct_str("BoardId0/AI" + std::to_string(channel), item, value);
    }

    static std::string Get(int channel, const std::string& item, int32_t& rc)
    {
        std::string result;
        rc = InternalGetParamStruct_str("BoardId0/AI" + std::to_string(channel), item, result);
        return result;
    }
};
