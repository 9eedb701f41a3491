#pragma once
// Default EEPROM contents for a board whose EEPROM holds none, built from
// the board listing's base defaults.

#include <pugixml.hpp>

#include <cstdint>
#include <string>

class OrvanBoard;

class DefaultE2PromLoader {
public:
    // Gives the board a default base and self-calibration document: 100010
    // when it already has a base document, 220001 when none can be built.
    static int32_t LoadDefault(OrvanBoard& board, bool simulation, bool matchVersion);

    // The same with the listing's safe feature set: 100010 when the board
    // already has content, 220001 when none can be built.
    static int32_t LoadSafeDefaults(OrvanBoard& board);

    // Copies the entry "./BaseEEPROM[BoardInfo/BaseModel='<model>']" of the
    // board listing's BaseEEPromDefault section into output, preferring the
    // one whose BoardInfo/BaseVersion is version; false when the listing,
    // the section or an entry is missing.
    static bool SelectBaseEEPromDefault(const std::string& model, const std::string& version, bool flag,
                                        pugi::xml_document& output);

    // Resolves the ImportFrom references of a default document; true when
    // nothing is left unresolved.
    static bool ResolveImports(pugi::xml_document& document);
};
