#pragma once
// Owner of the TEDS template parser; created at start, its templates are
// loaded once by Init.

#include "uni_singleton.h"

class OrvanTEDSParserMgr : public uni::Singleton<OrvanTEDSParserMgr> {
public:
    OrvanTEDSParserMgr() = default;

    // Loads the template files "default.tdl", "vantsoft.tdl", "legacy.tdl"
    // and "power.tdl" from the listing archive; a file that fails is logged
    // and skipped.
    void Init();
};
