#pragma once
// The feature model of a board as the board configuration dialog edits it,
// built from the board's property document and a show-hidden flag.
//
// The dialog is not built yet: the model answers "not valid" for every
// board, so no menu offers a board configuration. The dialog's builder
// replaces makeBoardConfigFeatures.

#include <pugixml.hpp>

struct BoardConfigFeatures {
    bool valid = false;
};

inline BoardConfigFeatures makeBoardConfigFeatures(const pugi::xml_document& /*properties*/, bool /*showHidden*/)
{
    return BoardConfigFeatures{};
}
