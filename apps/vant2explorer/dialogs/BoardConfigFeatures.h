#pragma once
// The feature model of a board: the optional features its properties
// document lists ("Properties/BoardInfo/FeatureList/FeatureItem"), the bits
// of the 32-bit feature set each one occupies, the values it can take, and
// the board's current feature set. A value object without Qt; the board
// configuration dialog edits a copy and writes the set back.

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct BoardConfigFeatureValue {
    uint32_t mask = 0;   // the feature's bits
    uint32_t value = 0;  // the pattern that selects this value
    std::string name = "unused feature";

    // True when the feature's bits of featureSet hold this value.
    bool isSetIn(uint32_t featureSet) const { return (featureSet & mask) == value; }
};

struct BoardConfigFeature {
    std::string name;
    uint32_t mask = 0;
    std::vector<BoardConfigFeatureValue> values;  // in document order

    std::vector<BoardConfigFeatureValue> getValues() const { return values; }
};

class BoardConfigFeatures {
public:
    explicit BoardConfigFeatures(bool showHidden = false) : m_showHidden(showHidden) {}
    BoardConfigFeatures(const pugi::xml_document& properties, bool showHidden);

    // The attribute "BoardID" of "Properties" (decimal, or hexadecimal after
    // 0x); 0 when missing.
    void readBoardId(const pugi::xml_document& properties);
    // The feature set and the features; hidden items and values are left out
    // unless showHidden.
    void readFeatures(const pugi::xml_document& properties);
    // Sets the value's bits in the feature set; a value with bits outside
    // its mask changes nothing.
    void applyValue(const BoardConfigFeatureValue& value);

    uint32_t getBoardId() const { return m_boardId; }
    uint32_t getFeatureSet() const { return m_featureSet; }
    bool hasFeatures() const { return m_hasFeatures; }
    bool showHidden() const { return m_showHidden; }
    std::vector<BoardConfigFeature> getFeatures() const { return m_features; }

    // Hexadecimal digits after an optional 0x, up to the first other
    // character; 0 without digits.
    static uint32_t parseHex(const std::string& text);

private:
    bool m_hasFeatures = false;
    bool m_showHidden = false;
    std::vector<BoardConfigFeature> m_features;
    uint32_t m_featureSet = 0;
    uint32_t m_boardId = 0;
};
