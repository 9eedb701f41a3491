#pragma once
// Default EEPROM contents for a board whose EEPROM holds none, built from
// the board listing's "BaseEEPromDefault" entries.

#include "XMLSupport.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>

class OrvanBoard;

class DefaultE2PromLoader {
public:
    // Resolves the imports below root with the contexts "Variable" (the
    // root's child, may be empty) and "GlobalUsedListing" (of the board
    // listing). The listing's import resolver is installed from the start;
    // a null resolver puts it back.
    using ImportResolver = void (*)(pugi::xml_node root, pugi::xml_node variables, pugi::xml_node globalUsed);
    static void SetImportResolver(ImportResolver resolver);

    // SelectBaseEEPromDefault with the board's base model ("%08X") and base
    // version ("%05X").
    static bool FindDefault(const OrvanBoard& board, bool matchVersion, pugi::xml_node destination);

    // Gives the board a default base and self-calibration document (source
    // "Simulation" with the simulation flag, else "Default"): 0; 100010
    // when it already has a base document, 220001 when none can be built.
    static int32_t LoadDefault(OrvanBoard& board, bool simulation, bool matchVersion);

    // The same with the board features imported from the listing's
    // "BoardFeatures/AllSafe" (source "SafeDefault").
    static int32_t LoadSafeDefaults(OrvanBoard& board);

    // The self-calibration document of the board's default content (the
    // listing's entry of its base model, any version; the feature set of
    // the record for a simulated board, as LoadDefault); null when none can
    // be built.
    static xpugi::shared_document DefaultSelfCal(const OrvanBoard& board, bool simulation);

    // Appends a copy of the entry "./BaseEEPROM[BoardInfo/BaseModel='<model>']"
    // whose BoardInfo/BaseVersion equals version (hexadecimal after "0x",
    // else decimal) under destination; without matchVersion, and no equal
    // version, the first entry of the highest version. False when the
    // listing, the section, the version or an entry is missing.
    static bool SelectBaseEEPromDefault(const std::string& model, const std::string& version, bool matchVersion,
                                        pugi::xml_node destination);

    // The selection of SelectBaseEEPromDefault among the entries of section.
    static bool SelectFrom(const pugi::xml_node& section, const std::string& model, const std::string& version,
                           bool matchVersion, pugi::xml_node destination);

    // LoadDefault (safe false) or LoadSafeDefaults (safe true) with the
    // entries of the given board listing.
    static int32_t LoadFrom(const pugi::xml_document* listing, OrvanBoard& board, bool simulation, bool matchVersion,
                            bool safe);

    // ResolveImports with the listing's "GlobalUsedListing" node.
    static bool ResolveImportsWith(pugi::xml_document& document, const pugi::xml_node& globalUsed);

    // Points the "ImportFrom" child of root's "BoardFeatures" (moved to its
    // end) at "GlobalUsedListing:BoardFeatures/AllSafe"; false without one.
    static bool UseSafeFeatures(pugi::xml_node root);

    // Resolves the imports of a default document: true once the resolver
    // ran; false for an empty document, and without a resolver while an
    // "ImportFrom" element is left.
    static bool ResolveImports(pugi::xml_document& document);

    // The default content document split into the board document and the
    // self-calibration document (its root-level "SelfCal" elements and a
    // copy of "BoardInfo/SelfCal").
    static bool Split(const pugi::xml_document& content, pugi::xml_document& board, pugi::xml_document& selfCal);
};
