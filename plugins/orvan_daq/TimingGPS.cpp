// The GPS receivers (their UART set-up and host text channels), the
// absolute-time channel and the absolute time of the acquisition.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "DaqLoggerLow.h"
#include "HardwareStartStop.h"
#include "VantPxiNet_Load.h"
#include "platform/host/daq_host.h"
#include "vantpxi_err.h"

namespace orvan {

namespace {

constexpr int32_t kNMEAColours[10] = {65280,    16776960, 255,   16711935, 16740352,
                                      8421376, 32896,    32768, 16744576, 16744703};
constexpr int32_t kAsyncGroup = 8;
constexpr int32_t kAbsTimeDataKind = 7;
constexpr int32_t kNMEATextLength = 200;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kMillisecondsPerDay = 86400000.0;

bool LeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// 1899-12-30 counted from 1970-01-01.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// A decimal integer text; raises for anything else.
int32_t ToInteger(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    return static_cast<int32_t>(v);
}

}  // namespace

double DateOfDay(int32_t year, int32_t dayOfYear)
{
    if (year < 1 || year > 9999 || dayOfYear < 1 || dayOfYear > (LeapYear(year) ? 366 : 365))
        throw std::invalid_argument("Invalid argument to date encode");
    return static_cast<double>(DaysFromCivil(year, 1, 1) - kEpochOffset + dayOfYear - 1);
}

double TimeOfDay(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds)
{
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || milliseconds < 0 ||
        milliseconds > 999)
        throw std::invalid_argument("Invalid argument to time encode");
    return (((hours * 60 + minutes) * 60 + seconds) * 1000.0 + milliseconds) / kMillisecondsPerDay;
}

int32_t GPSUpdateRateOf(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v <= 0 || v > INT32_MAX)
        return 1;
    return static_cast<int32_t>(v);
}

void THardwareControl::UpdateGPSUART()
{
    for (int32_t g : GPSBoards) {
        TBoard* b = UsedByNumber(g);
        if (!b)
            continue;
        b->GPSUpdateRate = GPSUpdateRateOf(b->GGA_UpdateRate);
        if (!b->GGA_UpdateRate.empty() && std::to_string(b->GPSUpdateRate) != b->GGA_UpdateRate)
            TDaqLogger::Log("TOrvanDAQ.UpdateGPSUART: " + b->Target + " GGA_UpdateRate \"" + b->GGA_UpdateRate +
                            "\" is no rate above 0; 1 is used");
        const std::string n = std::to_string(g);
        Check(NetApi().VantSetParam_i32 ? NetApi().VantSetParam_i32(g, VTPXI_CMD_UPDATE_PARAM_ACQ_TIMING, 0)
                                        : VTPXI_ERR_PARAM_INVALID,
              "TOrvanDAQ.UpdateGPSUART.VantSetParam_i32(" + n + ", CMD_UPDATE_PARAM_ACQ_TIMING, 0)");
        const std::string target = b->Target + "/UART0";
        const std::string rate = std::to_string(b->GPSUpdateRate);
        std::vector<std::pair<std::string, std::string>> items = {
            {"Mode", "NMEA"},
            {"Used", "True"},
            {"ZDA_MSG", "Enabled"},
            {"GGA_MSG", "Enabled"},
            {"GLL_MSG", "Disabled"},
            {"GSA_MSG", "Enabled"},
            {"GSV_MSG", SetupMode ? "Enabled" : "Disabled"},
            {"RMC_MSG", "Enabled"},
            {"VTG_MSG", "Enabled"},
            {"GGA_UpdateRate", rate},
            {"VTG_UpdateRate", rate},
            {"RMC_UpdateRate", rate},
        };
        if (!b->ReceiverDynamics.Items.empty())
            items.emplace_back("ReceiverDynamic", b->ReceiverDynamic);
        for (const auto& [item, value] : items)
            Check(VantSetParam_str(target, item, value, false),
                  "TOrvanDAQ.UpdateGPSUART.VantSetParam_str(" + target + ", " + item + ", " + value + ")");
        Check(NetApi().VantSetParam_i32 ? NetApi().VantSetParam_i32(g, VTPXI_CMD_UPDATE_PARAM_UART, 0)
                                        : VTPXI_ERR_PARAM_INVALID,
              "TOrvanDAQ.UpdateGPSUART.VantSetParam_i32(" + n + ", CMD_UPDATE_PARAM_UART, 0)");
        Check(NetApi().VantOpenDmaUart ? NetApi().VantOpenDmaUart(g) : VTPXI_ERR_PARAM_INVALID,
              "TOrvanDAQ.UpdateGPSUART.VantOpenDmaUart(" + n + ")");
        Check(NetApi().VantStartDmaUart ? NetApi().VantStartDmaUart(g, 0) : VTPXI_ERR_PARAM_INVALID,
              "TOrvanDAQ.UpdateGPSUART.VantStartDmaUart(" + n + ", 0)");
    }
}

namespace {

com::ComPtr<host::IAsyncGroup> AsyncGroup(host::IApp& app)
{
    com::ComPtr<host::IData> data;
    com::Check(app.Get_Data(data.Put()), "IApp.Get_Data");
    com::ComPtr<host::IChannelGroups> groups;
    com::Check(data->Get_Groups(groups.Put()), "IData.Get_Groups");
    com::ComPtr<com::IUnknown> group;
    com::Check(groups->Get_Item(kAsyncGroup, group.Put()), "IChannelGroups.Get_Item(8)");
    auto async = com::QueryAs<host::IAsyncGroup>(group.Get());
    if (!async)
        throw com::EComError(com::E_NOINTERFACE, "IChannelGroups.Get_Item(8) is no IAsyncGroup");
    return async;
}

com::ComPtr<host::IChannel> CreateKeyedChannel(host::IAsyncGroup& group, const std::string& classId, int32_t key)
{
    com::ComPtr<host::IChannel> channel;
    com::Check(group.CreateChannel(classId, 1, com::Variant(std::vector<int32_t>{key}), -1, channel.Put()),
               "IAsyncGroup.CreateChannel");
    if (!channel)
        throw com::EComError(com::E_POINTER, "IAsyncGroup.CreateChannel gave no channel");
    return channel;
}

}  // namespace

void THardwareControl::MountNMEAChannels()
{
    NMEAChannels.clear();
    if (!App || GPSBoards.empty())
        return;
    const auto group = AsyncGroup(*App);
    for (size_t i = 0; i < GPSBoards.size(); ++i) {
        auto channel = CreateKeyedChannel(*group, ClassId, static_cast<int32_t>(i));
        com::Check(channel->Set_Async(com::WordTrue), "IChannel.Async");
        com::Check(channel->Set_MaxTextLength(kNMEATextLength), "IChannel.MaxTextLength");
        com::Check(channel->Set_Used(com::WordTrue), "IChannel.Used");
        com::Check(channel->Set_Stored(com::WordFalse), "IChannel.Stored");
        com::Check(channel->Set_Color(kNMEAColours[i % 10]), "IChannel.Color");
        com::Check(channel->Set_Name("Orvan.DAQ NMEA " + std::to_string(GPSBoards[i])), "IChannel.Name");
        NMEAChannels.push_back(channel);
    }
}

void THardwareControl::MountAbsTimeChannel()
{
    AbsTimeChannel = nullptr;
    if (!App || !MountsTimeChannel || boards_.UsedCount() == 0)
        return;
    const std::string& in = boards_.UsedBoard(-1)->SyncOptions.SyncInSignal;
    bool timeSource = false;
    for (const char* s : {"IrigA_DC", "IrigA_AC", "IrigA_TTL", "IrigB_DC", "IrigB_AC", "IrigB_TTL", "GPS"})
        timeSource = timeSource || in == s;
    if (!timeSource)
        return;
    auto channel = CreateKeyedChannel(*AsyncGroup(*App), ClassId, static_cast<int32_t>(NMEAChannels.size()));
    com::Check(channel->Set_Async(com::WordTrue), "IChannel.Async");
    com::Check(channel->Set_DataKind(kAbsTimeDataKind), "IChannel.DataKind");
    com::Check(channel->Set_Used(com::WordTrue), "IChannel.Used");
    com::Check(channel->Set_Stored(com::WordFalse), "IChannel.Stored");
    com::Check(channel->Set_Name("Orvan.DAQ ABSTime"), "IChannel.Name");
    AbsTimeChannel = channel;
}

void THardwareControl::ReleaseChannels()
{
    NMEAChannels.clear();
    AbsTimeChannel = nullptr;
}

double THardwareControl::Timing_GetAbsTime()
{
    if (boards_.Count() == 0)
        return 0;
    TBoard& master = *boards_.UsedBoard(-1);
    if (!master.TimingDevice && !SetupMode)
        return 0;
    try {
        int latched = 0;
        const int rc = NetApi().VantGetParam_i32 ? NetApi().VantGetParam_i32(master.BoardID, VTPXI_CMD_TIMING_TIME, &latched)
                                                 : VTPXI_ERR_PARAM_INVALID;
        if (Check(rc, "TOrvanDAQ.Timing_GetAbsTime.AllBoards.VantGetParam_i32(" + std::to_string(master.BoardID) +
                          ", CMD_TIMING_TIME)"))
            return 0;
        const std::string target = master.Target + "/AcqProp/Timing/SystemTime";
        const auto read = [&](const char* item) {
            std::string text;
            const int rc = VantGetParam_str(target, item, text);
            Check(rc, "VantGetParam_str( " + target + ", " + item + ", " + text + ")");
            return text;
        };
        const std::string yearText = read("Year"), dayText = read("Day"), secText = read("Sec"),
                          subText = read("SubSec");
        const int32_t year = ToInteger(yearText), day = ToInteger(dayText), sec = ToInteger(secText),
                      sub = ToInteger(subText);
        const std::time_t now = std::chrono::system_clock::to_time_t(Wall->Now());
        std::tm local{};
        localtime_r(&now, &local);
        const int32_t localYear = local.tm_year + 1900, localDay = local.tm_yday + 1;
        const int32_t channelYear = TimeChannelUsesTSYear ? year : localYear;
        const int32_t channelDay = TimeChannelUsesTSYear ? day : localDay;
        const int32_t resultYear = TimesourceYearToVantSoft ? year : localYear;
        const int32_t resultDay = TimesourceYearToVantSoft ? day : localDay;
        const double time = TimeOfDay(sec / 3600, (sec % 3600) / 60, sec % 60, sub);
        double result = 0;
        if (resultDay > 0)
            result = DateOfDay(resultYear, resultDay) + time;
        if (channelDay > 0 && AbsTimeChannel) {
            double value = (DateOfDay(channelYear, channelDay) + time) * kSecondsPerDay;
            // Negative marks a time the source has not (or no longer) locked.
            if (!(master.TimingState == 2 && !master.ResyncPending))
                value = -value;
            double rateForTime = 0;
            if (App) {
                com::ComPtr<host::IData> data;
                com::Check(App->Get_Data(data.Put()), "IApp.Get_Data");
                com::Check(data->Get_RateForTime(&rateForTime), "IData.Get_RateForTime");
            }
            const double position = Position ? static_cast<double>(Position()) : 0.0;
            com::Check(AbsTimeChannel->AddAsyncDoubleSample(value, rateForTime != 0 ? position / rateForTime : 0.0),
                       "IChannel.AddAsyncDoubleSample");
        }
        return result;
    } catch (const std::exception& e) {
        PostHostEvent(std::string("Exception on get Time: ") + e.what());
        return 0;
    }
}

bool THardwareControl::AskedForRestart()
{
    bool asked = false;
    for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
        const TBoard& b = *boards_.UsedBoard(i);
        asked = asked || (b.TimingDevice && b.Resynced);
    }
    if (asked)
        PostHostEvent("Asked for Restart 1");
    TDaqLogger::Log(std::string("Asked for Restart ") + (asked ? "1" : "0"));
    return asked;
}

}  // namespace orvan
