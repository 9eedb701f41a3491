#pragma once
// What the configuration file does at start: ReadApiConfig applies the
// file's logger settings, result verbosity and forced-update flags, merges
// its simulation settings with the configuration store (values already in
// the store take precedence) and describes the simulated enclosures and
// boards. The description readers also serve the virtual targets.

#include "XMLSupport.h"

#include <cstdint>
#include <string>

// Values of the last start, kept while the library is loaded.
struct ApiConfigData {
    static constexpr int kVirtualTargetDocuments = 5;

    int32_t resultTypeVerbose = 0;          // 1: result documents list every result
    uint8_t forceUpdateChannel[4] = {};     // AI, analog reference, counters, board counters
    uint8_t forceUpdateAcquisition[2] = {}; // acquisition, multiplexer
    // Documents of the virtual targets: four of board items, the fifth of
    // enclosure items. They exist from the loading of the library.
    xpugi::shared_document virtualTargetDocuments[kVirtualTargetDocuments];

    ApiConfigData();
};

ApiConfigData& GetApiConfigData();

// Peak of simulated AI signals as a fraction of full scale.
extern float simulatedAIScale;

// 0 when a configuration document was available, -1 when none was (nothing
// is applied then). Runs once per start, under the API mutex.
int32_t ReadApiConfig();

bool IsResultTypeVerbose();

// Empties the five virtual-target documents.
void ResetVirtualTargetDocuments();

// Describe simulated boards or enclosures from an XML text whose root
// element holds one "ID<n>" child per board or enclosure ("IDDEMO" is the
// virtual board 128 or enclosure 64). 0, or 260803 when the text is not a
// well-formed document. Without append the count starts again from 0 and
// the boards get their slots; with append neither happens. Numbers outside
// 0..128 (boards) or 0..64 (enclosures) are never used as indexes.
int32_t ApplySimulatedBoards(const std::string& text, bool append);
int32_t ApplySimulatedEnclosures(const std::string& text, bool append);

// Slots of the simulated boards 0 .. board count - 1 in their enclosures:
// described slots are kept unless already taken (slot 1 never), the others
// get the first free slot from 2.
void AssignSimulatedBoardSlots();
