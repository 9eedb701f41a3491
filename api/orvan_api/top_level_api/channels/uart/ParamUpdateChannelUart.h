#pragma once
// Brings the UART channel settings of the board record to the UART and to
// the GPS receiver on it: the bit rate (dLV boards: the stored rate; other
// boards: the receiver's rate is tested, searched when it is not the one
// last found, and receiver and UART are switched to the wanted rate), in
// NMEA mode the receiver's sentence selection and dynamics, then the sync
// counter. Texts go to the receiver through the board item "WriteUart";
// answers are read line by line (readUARTLine). Every step that opens the
// UART closes it again, unless its caller had started it.
//
// The search runs under the API mutex: up to 2 s per distinct candidate
// rate plus a flush of up to 1 s, polling the ring with a 1 ms pause after
// every empty poll (IfUartClock).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct BOARD_UART_CHANNEL_PROP;
namespace gps {
class IfGPSHWAccess;
}

// One channel (0..3) or 100000 for all of the board's channels (at most
// the first four): the merged results of UpdateUart. 256 for a board
// outside 0..128.
int32_t ParamUpdateChannelUART(int nBoardNo, int nChannelNo);
// The baud step, the NMEA texts in NMEA mode and the sync counter of one
// channel (0..3; 769 for another, 256 for a board outside 0..128); a
// failed step does not stop the others. 100010 for a step that raised.
int32_t UpdateUart(int nBoardNo, int nChannelNo);

// dLV boards: the stored rate to the UART; 100010 for a rate the UART does
// not have or a refusal.
int32_t SetUartBaudFromRecord(const BOARD_UART_CHANNEL_PROP& record, int nBoardNo, int nChannelNo);
// Other boards: 0 at once in simulation. Tests the receiver at the rate
// last found when it is the wanted one (250 ms); otherwise searches the
// UART's current rate, the wanted rate and the "OptionGPSUart" rates of the
// property model, and switches receiver and UART from the rate found to the
// wanted one. LastBaudrate ends at the rate the receiver answers at, 0 when
// none answered (100010).
int32_t setGPSUARTBaudRate(int nBoardNo, int chn_no, uint32_t BaudRate, uint32_t* LastBaudrate);
// Tests each distinct rate in order (2 s each) on the UART opened and
// started once for all; foundBaudRate is the first that answered, 0 when
// none did (still 0 answered).
int32_t doAutoBaud(int nBoardNo, int chn_no, const std::vector<uint32_t>& vBaudRates, uint32_t& foundBaudRate);
// Sets the UART to baud_rate without time counter, flushes it, sends the
// receiver's query and reads lines for total_to_ms: 0 when a line begins
// with "$GP" or "$PO" or is the receiver's answer, else 100010. Opens,
// starts, stops and closes the UART itself unless CallerStart.
int32_t testBaudrate(const std::shared_ptr<gps::IfGPSHWAccess>& access, int nBoardNo, int chn_no, uint32_t baud_rate,
                     uint32_t total_to_ms, bool CallerStart);
// Sends the receiver its command to change to BaudRate.
int32_t setBaudRateToReceiver(const std::shared_ptr<gps::IfGPSHWAccess>& access, int nBoardNo, int chn_no,
                              uint32_t BaudRate);
// The UART's rate (100010 for a rate the UART does not have or a refusal)
// and its counter switched off (100010 on refusal).
int32_t setUARTBdRateToHW(int nBoardNo, int chn_no, int BaudRate);
int32_t setUART_FreeRunning(int nBoardNo, int chn_no);
// The UART's current rate snapped down to the "OptionGPSUart" rates;
// throws std::exception when it cannot be read or snapped.
uint32_t QueryUartBaudRate(int nBoardNo);

// The receiver's sentence selection and dynamics texts; "noconfig" dynamics
// and an empty dynamics text send nothing (0). 100010 without a receiver
// command builder.
int32_t UpdateNMEAMessages(int boardno, int chn_no);
int32_t UpdateReceiverDynamics(int boardno, int chn_no);
