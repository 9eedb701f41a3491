#pragma once
// The injector of the boards' services: it forwards to the factories of the
// TEDS and calibration accesses. Every board object takes it from the
// start (installed by InstallLibraryServices).

#include "orvan_board_backends.h"

class OrvanBackendsInjector : public IfOrvanBackendsInjector {
public:
    // CreateTEDSHWAccessForBoard.
    std::shared_ptr<teds::IfTEDSHWAccess> createTEDSHWAccess(int boardIndex) override;
    // The GPS receiver access is not in this build: always empty.
    std::shared_ptr<gps::IfGPSHWAccess> createGPSHWAccess(int boardIndex, int channel) override;
    // cal::CreateCalAccess.
    std::shared_ptr<cal::IfCalAccess> createCalAccess(int boardIndex) override;
};
