#pragma once
// The injector of the boards' services: it forwards to the factories of the
// TEDS, calibration and GPS receiver accesses. Every board object takes it
// from the start (installed by InstallLibraryServices).

#include "orvan_board_backends.h"

class OrvanBackendsInjector : public IfOrvanBackendsInjector {
public:
    // CreateTEDSHWAccessForBoard.
    std::shared_ptr<teds::IfTEDSHWAccess> createTEDSHWAccess(int boardIndex) override;
    // gps::CreateGPSHWAccess once the board has its property model (the
    // receiver type is one of its settings); empty before.
    std::shared_ptr<gps::IfGPSHWAccess> createGPSHWAccess(int boardIndex, int channel) override;
    // cal::CreateCalAccess.
    std::shared_ptr<cal::IfCalAccess> createCalAccess(int boardIndex) override;
};
