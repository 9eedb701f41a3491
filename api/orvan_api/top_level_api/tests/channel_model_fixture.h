#pragma once
// Unit-test fixture: one open board with a property model read from a
// property-document text and, when given, a base-EEPROM document; the string
// interface reaches its channels as a client's would.

#include "../../tests/unit_support/board_records.h"

#include "Board.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>

class ModelBoardTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        OrvanBoardMgr::CreateInstance();
    }

    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }

    // Board 0 with the channel counts and the model the text describes
    // ("<Board><ChannelProperties>...").
    static void GiveModel(std::initializer_list<std::pair<BoardChannelKind, uint32_t>> channels, const char* text)
    {
        SetBoards(1, channels);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(text));
        auto model = std::make_shared<Prop::Board>(0);
        ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
        // The readers count the channels they read; the test's counts hold.
        for (const auto& [kind, n] : channels)
            BoardProps[0].propChannelCount[kind] = n;
        OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(model);
        GivenModelSlot() = model;
    }

    // The model GiveModel gave last, for a test that changes it in place
    // (the board holds it read-only).
    static Prop::Board* GivenModel() { return GivenModelSlot().get(); }
    static std::shared_ptr<Prop::Board>& GivenModelSlot()
    {
        static std::shared_ptr<Prop::Board> s_model;
        return s_model;
    }

    static void GiveBaseEEProm(const char* text)
    {
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(text));
        OrvanBoardMgr::Instance().getBoard(0)->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    }
};
