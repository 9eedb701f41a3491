#pragma once
// The hardware-dependent services of one board: its TEDS access, the GPS
// receiver access of its UART and its calibration-data access. The board
// does not make them itself; it asks an injector, which the layer that
// knows the services installs with the library's services
// (InstallLibraryServices, top level).

#include <memory>

namespace teds {
class IfTEDSHWAccess;
}
namespace gps {
class IfGPSHWAccess;
}
namespace cal {
class IfCalAccess;
}

class IfOrvanBackendsInjector {
public:
    virtual ~IfOrvanBackendsInjector() = default;
    virtual std::shared_ptr<teds::IfTEDSHWAccess> createTEDSHWAccess(int boardIndex) = 0;
    virtual std::shared_ptr<gps::IfGPSHWAccess> createGPSHWAccess(int boardIndex, int channel) = 0;
    virtual std::shared_ptr<cal::IfCalAccess> createCalAccess(int boardIndex) = 0;
};

class OrvanBoardBackends {
public:
    // Without an injector every service stays empty.
    explicit OrvanBoardBackends(std::shared_ptr<IfOrvanBackendsInjector> injector);

    // Asks the injector for the board's services, in this order: TEDS
    // access, calibration access, GPS access of UART channel 0; they
    // replace the ones held.
    void bind(int boardIndex);
    // Asks the injector again for the GPS access of UART channel 0 when
    // wanted; drops it otherwise.
    void bindGps(int boardIndex, bool wanted);
    // Drops the TEDS and GPS accesses; the calibration access and the board
    // index stay until the next bind.
    void reset();

    int getBoardIndex() const { return m_boardIndex; }
    std::shared_ptr<teds::IfTEDSHWAccess> getTedsAccess() const { return m_tedsAccess; }
    std::shared_ptr<gps::IfGPSHWAccess> getGpsAccess() const { return m_gpsAccess; }
    std::shared_ptr<cal::IfCalAccess> getCalAccess() const { return m_calAccess; }
    const std::shared_ptr<IfOrvanBackendsInjector>& getInjector() const { return m_injector; }

    // The injector that new board objects take (none until installed).
    static void setDefaultInjector(std::shared_ptr<IfOrvanBackendsInjector> injector);
    static std::shared_ptr<IfOrvanBackendsInjector> defaultInjector();

private:
    std::shared_ptr<IfOrvanBackendsInjector> m_injector;
    int m_boardIndex = -1;
    std::shared_ptr<teds::IfTEDSHWAccess> m_tedsAccess;
    std::shared_ptr<gps::IfGPSHWAccess> m_gpsAccess;
    std::shared_ptr<cal::IfCalAccess> m_calAccess;
};
