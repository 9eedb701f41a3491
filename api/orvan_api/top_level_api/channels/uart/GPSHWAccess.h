#pragma once
// Command texts of the GPS receivers that sit on a board's UART channel. One
// builder per receiver family (Navsync, Topcon, NV08C) makes the exact texts
// that ask the receiver for its serial rate, recognise its answer, switch
// its rate, set its dynamics and select its NMEA sentences, from the UART
// channel's settings in the board record. The builders only make texts;
// sending them and reading the answers is the UART update's business.

#include <cstdint>
#include <memory>
#include <string>

namespace gps {

// The "ReceiverType" of a UART channel; 0 when no receiver is known.
enum ReceiverType : int {
    kReceiverNone = 0,
    kReceiverNavsync = 1, // "ns"
    kReceiverTopcon20 = 2, // "tc20"
    kReceiverTopcon100 = 3, // "tc100"
    kReceiverNV08C = 4, // "nv08c"
};

class IfGPSHWAccess {
public:
    explicit IfGPSHWAccess(int receiverType) : m_receiverType(receiverType) {}
    virtual ~IfGPSHWAccess() = default;

    // The text that asks the receiver for its serial rate.
    virtual std::string getQueryCommand(int nBoardNo, int nChannelNo) = 0;
    // True when reply answers the query and, where the family reports its
    // rate, confirms baud.
    virtual bool checkCommTestAnswer(int nBoardNo, int nChannelNo, const std::string& reply, uint32_t baud) = 0;
    // The text that switches the receiver's port to baud.
    virtual std::string getBaudCommand(int nBoardNo, int nChannelNo, uint32_t baud) = 0;
    // The dynamics of the channel's ReceiverDynamic; "" when there is nothing
    // to send.
    virtual std::string getDynamicsCommand(int nBoardNo, int nChannelNo) = 0;
    // The sentence selection of the channel's seven NMEA sentences.
    virtual std::string getNMEACommand(int nBoardNo, int nChannelNo) = 0;
    // text made ready for sending.
    virtual std::string frameCommand(const std::string& text) = 0;

    int receiverType() const { return m_receiverType; }

private:
    int m_receiverType;
};

class GPSHWAccess_Navsync : public IfGPSHWAccess {
public:
    GPSHWAccess_Navsync() : IfGPSHWAccess(kReceiverNavsync) {}
    std::string getQueryCommand(int nBoardNo, int nChannelNo) override;
    bool checkCommTestAnswer(int nBoardNo, int nChannelNo, const std::string& reply, uint32_t baud) override;
    std::string getBaudCommand(int nBoardNo, int nChannelNo, uint32_t baud) override;
    std::string getDynamicsCommand(int nBoardNo, int nChannelNo) override;
    std::string getNMEACommand(int nBoardNo, int nChannelNo) override;
    std::string frameCommand(const std::string& text) override;
};

// Receiver types 2 ("tc20") and 3 ("tc100") differ in their message
// intervals only.
class GPSHWAccess_Topcon : public IfGPSHWAccess {
public:
    explicit GPSHWAccess_Topcon(int receiverType) : IfGPSHWAccess(receiverType) {}
    std::string getQueryCommand(int nBoardNo, int nChannelNo) override;
    bool checkCommTestAnswer(int nBoardNo, int nChannelNo, const std::string& reply, uint32_t baud) override;
    std::string getBaudCommand(int nBoardNo, int nChannelNo, uint32_t baud) override;
    std::string getDynamicsCommand(int nBoardNo, int nChannelNo) override;
    std::string getNMEACommand(int nBoardNo, int nChannelNo) override;
    std::string frameCommand(const std::string& text) override;
};

class GPSHWAccess_NV08C : public IfGPSHWAccess {
public:
    GPSHWAccess_NV08C() : IfGPSHWAccess(kReceiverNV08C) {}
    std::string getQueryCommand(int nBoardNo, int nChannelNo) override;
    bool checkCommTestAnswer(int nBoardNo, int nChannelNo, const std::string& reply, uint32_t baud) override;
    std::string getBaudCommand(int nBoardNo, int nChannelNo, uint32_t baud) override;
    std::string getDynamicsCommand(int nBoardNo, int nChannelNo) override;
    std::string getNMEACommand(int nBoardNo, int nChannelNo) override;
    std::string frameCommand(const std::string& text) override;
};

// The NMEA checksum framing of the NV08C receivers: the XOR of the
// characters after the leading '$', line feeds and carriage returns up to
// the first '*' (appended when missing), as two upper-case hexadecimal
// digits, then "\r\n". A text of nothing but those leading characters gets
// only "\r\n".
std::string FrameNMEASentence(const std::string& text);

// The builder of the channel's receiver type: Navsync for 1, Topcon for 2
// and 3, NV08C for 4; empty for any other type (no receiver).
std::shared_ptr<IfGPSHWAccess> CreateGPSHWAccess(int boardno, int chn_no);

} // namespace gps

// The "ReceiverType" of UART channel chn_no in the board's property model:
// 1 to 4, else 0 (also when the property is missing).
int getReceiverType(int boardno, int chn_no);
