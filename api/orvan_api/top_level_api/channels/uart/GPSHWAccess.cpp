/*
 * Builds the serial command texts for three families of GPS receivers and finds out which family a
 * UART channel has. The factory reads the receiver type from the board's property model and
 * returns the matching builder, or an empty pointer. The NMEA builders, and the dynamics builders
 * of Navsync and Topcon, read the channel's record in BoardProps at the time of the call, so the
 * settings must be stored there first. The builders change no shared state and open no UART; the
 * caller sends the text.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "GPSHWAccess.h"

#include "Board.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_prop.h"

#include <cstdio>

namespace {

// The UART channel record the builders read; a channel outside the board
// records reads as a channel that configures nothing.
const BOARD_UART_CHANNEL_PROP& ChannelRecord(int board, int channel)
{
    // 0xFFFF is neither 0 nor 1, so no sentence is switched on or off. Zeroed fields alone would
    // read as disabled and would put GLL=0, GSA=0 and others into the command. The record is
    // static because a reference to it is returned.
    static const BOARD_UART_CHANNEL_PROP kNothing = [] {
        BOARD_UART_CHANNEL_PROP record{};
        record.ReceiverDynamic = 0xFFFF;
        for (int32_t* message : {&record.ZdaMsg, &record.GgaMsg, &record.GllMsg, &record.GsaMsg, &record.GsvMsg,
                                 &record.RmcMsg, &record.VtgMsg})
            *message = 0xFFFF;
        return record;
    }();
    if (!IsBoardRecordIndex(board) || channel < 0 || channel >= kUartChannels)
        return kNothing;
    return BoardProps[board].channels.uart[channel];
}

// The seven sentences in the order in which the receivers are told about
// them, with their fields, and whether a "disabled" sentence is switched off
// explicitly (GGA and RMC are only ever switched on).
struct Sentence {
    const char* name;
    int32_t BOARD_UART_CHANNEL_PROP::*message;
    uint32_t BOARD_UART_CHANNEL_PROP::*rate;
    bool disables;
};

constexpr Sentence kSentences[] = {
    {"GGA", &BOARD_UART_CHANNEL_PROP::GgaMsg, &BOARD_UART_CHANNEL_PROP::GgaUpdateRate, false},
    {"GLL", &BOARD_UART_CHANNEL_PROP::GllMsg, &BOARD_UART_CHANNEL_PROP::GllUpdateRate, true},
    {"GSA", &BOARD_UART_CHANNEL_PROP::GsaMsg, &BOARD_UART_CHANNEL_PROP::GsaUpdateRate, true},
    {"GSV", &BOARD_UART_CHANNEL_PROP::GsvMsg, &BOARD_UART_CHANNEL_PROP::GsvUpdateRate, true},
    {"RMC", &BOARD_UART_CHANNEL_PROP::RmcMsg, &BOARD_UART_CHANNEL_PROP::RmcUpdateRate, false},
    {"VTG", &BOARD_UART_CHANNEL_PROP::VtgMsg, &BOARD_UART_CHANNEL_PROP::VtgUpdateRate, true},
    {"ZDA", &BOARD_UART_CHANNEL_PROP::ZdaMsg, &BOARD_UART_CHANNEL_PROP::ZdaUpdateRate, true},
};

constexpr int32_t kMessageDisabled = 0;
constexpr int32_t kMessageEnabled = 1;
// The Topcon rate that asks for the receiver's own period.
constexpr uint32_t kTopconOwnPeriod = 65535;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

namespace gps {

// The checksum covers what lies between the leading characters and the star. For "$POVER" the XOR
// of P, O, V, E and R is 5E, so the result is "$POVER*5E" and the line end.
std::string FrameNMEASentence(const std::string& text)
{
    const size_t begin = text.find_first_not_of("$\n\r");
    if (begin == std::string::npos)
        return text + "\r\n";
    uint8_t sum = 0;
    size_t end = begin;
    for (; end < text.size() && text[end] != '*'; ++end)
        sum ^= static_cast<uint8_t>(text[end]);
    std::string framed = text;
    if (end == text.size())
        framed += '*';
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return framed + digits + "\r\n";
}

// --- Navsync --------------------------------------------------------------

std::string GPSHWAccess_Navsync::getQueryCommand(int, int) { return "\n\r$PRTHQ,U1CM\n\r"; }

bool GPSHWAccess_Navsync::checkCommTestAnswer(int, int, const std::string& reply, uint32_t baud)
{
    // The comma closes the number, so a test for 9600 is not met by a reply that says 96000.
    return Contains(reply, "$PRTHQ,U1CM,") && Contains(reply, std::to_string(baud) + ",");
}

std::string GPSHWAccess_Navsync::getBaudCommand(int, int, uint32_t baud)
{
    const std::string rate = std::to_string(baud);
    return "\n\r$PRTHS,U1CM," + rate + "," + rate + ",N,1\n\r";
}

// Only dynamics 1 and 2 have a text here. The values 3 to 5, which the Topcon builder uses, give
// an empty string, and the dynamics update then sends nothing.
std::string GPSHWAccess_Navsync::getDynamicsCommand(int nBoardNo, int nChannelNo)
{
    switch (ChannelRecord(nBoardNo, nChannelNo).ReceiverDynamic) {
    case 1: // stationary
        return "\n\r$PRTHS,DYNA,0";
    case 2: // automotive
        return "\n\r$PRTHS,DYNA,3";
    default:
        return "";
    }
}

// With GGA enabled, GLL and RMC disabled and the rest at 0xFFFF the items are ",GGA=1,GLL=0": RMC
// has no off form. The update rates are not used.
std::string GPSHWAccess_Navsync::getNMEACommand(int nBoardNo, int nChannelNo)
{
    const BOARD_UART_CHANNEL_PROP& record = ChannelRecord(nBoardNo, nChannelNo);
    std::string text = "\n\r$PRTHS,U1OP";
    for (const Sentence& sentence : kSentences) {
        const int32_t message = record.*sentence.message;
        if (message == kMessageEnabled)
            text += std::string(",") + sentence.name + "=1";
        else if (message == kMessageDisabled && sentence.disables)
            text += std::string(",") + sentence.name + "=0";
    }
    return text + "\n\r";
}

std::string GPSHWAccess_Navsync::frameCommand(const std::string& text) { return text + "\n\r"; }

// --- Topcon ---------------------------------------------------------------

std::string GPSHWAccess_Topcon::getQueryCommand(int, int) { return "\n\r%%print,/par/dev/ser/d/rate\n\r"; }

bool GPSHWAccess_Topcon::checkCommTestAnswer(int, int, const std::string& reply, uint32_t baud)
{
    return Contains(reply, "RE00") && Contains(reply, "%% " + std::to_string(baud));
}

std::string GPSHWAccess_Topcon::getBaudCommand(int, int, uint32_t baud)
{
    return "\n\r%%set,/par/dev/ser/d/rate," + std::to_string(baud) + "\n\r";
}

std::string GPSHWAccess_Topcon::getDynamicsCommand(int nBoardNo, int nChannelNo)
{
    const char* band = nullptr;
    switch (ChannelRecord(nBoardNo, nChannelNo).ReceiverDynamic) {
    case 3: // normal
        band = "1";
        break;
    case 4: // high
        band = "5";
        break;
    case 5: // highest
        band = "10";
        break;
    default:
        return "";
    }
    return std::string("\n\r%%set,raw/dopp/band,") + band + "\n\r%%set,raw/dopp/smsm,off\n\r";
}

std::string GPSHWAccess_Topcon::getNMEACommand(int nBoardNo, int nChannelNo)
{
    const BOARD_UART_CHANNEL_PROP& record = ChannelRecord(nBoardNo, nChannelNo);
    const char* interval = receiverType() == kReceiverTopcon100 ? "10" : "50";
    std::string text = std::string("set,/par/raw/msint,") + interval + "\n\rset,/par/pos/msint," + interval + "\n\r";
    for (const Sentence& sentence : kSentences) {
        const int32_t message = record.*sentence.message;
        if (message == kMessageEnabled) {
            text += std::string("em,,/msg/nmea/") + sentence.name;
            // A rate of 0 has no period: like 65535, the receiver keeps its own.
            const uint32_t rate = record.*sentence.rate;
            if (rate != kTopconOwnPeriod && rate != 0) {
                char period[40];
                // The rate is turned into a period: 2 gives ":0.5" and 1 gives ":1". With 17
                // significant digits a period that has no exact binary form shows its rounding, so
                // 5 gives ":0.20000000000000001".
                std::snprintf(period, sizeof period, "%.*g", 17, 1.0 / rate);
                text += std::string(":") + period;
            }
            text += "\n\r";
        } else if (message == kMessageDisabled && sentence.disables) {
            text += std::string("dm,,/msg/nmea/") + sentence.name + "\n\r";
        }
    }
    return text + "set,nmea/gp,on\n\r";
}

std::string GPSHWAccess_Topcon::frameCommand(const std::string& text) { return text + "\n\r"; }

// --- NV08C ----------------------------------------------------------------

std::string GPSHWAccess_NV08C::getQueryCommand(int, int) { return FrameNMEASentence("$POVER"); }

// The rate is left unnamed because the answer is not searched for it. Being able to read "$ALVER,"
// at the UART's present rate is the whole test.
bool GPSHWAccess_NV08C::checkCommTestAnswer(int, int, const std::string& reply, uint32_t)
{
    return Contains(reply, "$ALVER,");
}

std::string GPSHWAccess_NV08C::getBaudCommand(int, int, uint32_t baud)
{
    return FrameNMEASentence("$PORZA,1," + std::to_string(baud) + ",1");
}

std::string GPSHWAccess_NV08C::getDynamicsCommand(int, int) { return ""; }

// A sentence is left off by being absent from the list, so the disables flag plays no part here.
// The text is two framed sentences, a bare $PORZB followed by the selection; with nothing selected
// both are the same.
std::string GPSHWAccess_NV08C::getNMEACommand(int nBoardNo, int nChannelNo)
{
    const BOARD_UART_CHANNEL_PROP& record = ChannelRecord(nBoardNo, nChannelNo);
    std::string selection = "$PORZB";
    for (const Sentence& sentence : kSentences) {
        const uint32_t rate = record.*sentence.rate;
        // A sentence without a rate has no period to ask for and stays off.
        if (record.*sentence.message != kMessageEnabled || rate == 0)
            continue;
        // Integer division of 10 by the rate: 1 gives 10, 5 gives 2 and 3 gives 3. The test above
        // keeps a rate of 0 from reaching it.
        selection += std::string(",") + sentence.name + "," + std::to_string(10u / rate);
    }
    return FrameNMEASentence("$PORZB") + FrameNMEASentence(selection);
}

std::string GPSHWAccess_NV08C::frameCommand(const std::string& text) { return FrameNMEASentence(text); }

// The type goes on to the Topcon builder because it decides the message intervals there. The
// pointer is empty when there is no known receiver, so callers test it before use.
std::shared_ptr<IfGPSHWAccess> CreateGPSHWAccess(int boardno, int chn_no)
{
    switch (const int type = getReceiverType(boardno, chn_no)) {
    case kReceiverNavsync:
        return std::make_shared<GPSHWAccess_Navsync>();
    case kReceiverTopcon20:
    case kReceiverTopcon100:
        return std::make_shared<GPSHWAccess_Topcon>(type);
    case kReceiverNV08C:
        return std::make_shared<GPSHWAccess_NV08C>();
    default:
        return nullptr;
    }
}

} // namespace gps

int getReceiverType(int boardno, int chn_no)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int chn_no = %d,", chn_no);
    }
    ORVAN_LOG_SCOPE("getReceiverType", args.c_str());
    const Prop::Property* property =
        Prop::findChannelProperty(GetBoardModel(boardno), chn_no, CHANNEL_TYPE_UART, "ReceiverType");
    if (!property) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Unable to deduce Receiver-Type");
        return gps::kReceiverNone;
    }
    // The channel's receiver is the property's default value, or its only one.
    const Prop::Attribute* attribute = nullptr;
    // "Default" is a position in the element list, not a type: with the elements 1 and 4 a default
    // of 1 selects the second one, type 4. A position outside the list gives no receiver and does
    // not fall back to the first element.
    if (const Prop::Attribute* index = Prop::findAttributeNoCase(property->attributes, "Default")) {
        const int32_t position = index->toInt();
        if (position >= 0 && static_cast<size_t>(position) < property->elements.size())
            attribute = &property->elements[position].value;
    } else if (!property->elements.empty()) {
        attribute = &property->elements.front().value;
    }
    const int type = attribute ? attribute->toInt() : gps::kReceiverNone;
    // The range test relies on the enum values running from 1 to 4 without a gap; a new type must
    // lie within the bounds or move them.
    return type >= gps::kReceiverNavsync && type <= gps::kReceiverNV08C ? type : gps::kReceiverNone;
}
