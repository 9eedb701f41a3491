#pragma once
// Unit-test helper: a board's property model read from a small property
// document (the text of its sections, e.g. "<ChannelProperties>...").

#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>
#include <string>

// Reads the sections into a model and gives it to the board; the board
// manager must exist.
inline void GiveBoardModel(int board, const char* sections)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string((std::string("<Board>") + sections + "</Board>").c_str()));
    auto model = std::make_unique<Prop::Board>(board);
    ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
    OrvanBoardMgr::Instance().getBoard(board)->setPropBoard(std::move(model));
}
