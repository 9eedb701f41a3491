#include "QOBConstUnit.h"

#include <iterator>

namespace keld {

namespace {

constexpr const char* kSampleRateNames[16] = {"Off",    "Sync",  "0.01 Hz", "0.02 Hz", "0.05 Hz", "0.1 Hz",
                                              "0.2 Hz", "0.5 Hz", "1 Hz",   "2 Hz",    "5 Hz",    "10 Hz",
                                              "20 Hz",  "50 Hz", "100 Hz",  "Max"};

constexpr const char* kModelNames[14] = {"Unknown", "QOB-V8",   "QOB-VTH",   "QOB-TH8",  "QOB-RTD3",
                                         "QOB-AO1", "QOB-CNT",  "QOB-DI8",   "QOB-DO7",  "QOB-V8-P",
                                         "KELD2-TH8", "KELD2-V8", "KELD3-TH8", "KELD3-V8"};

constexpr TRangeRow kCode1[] = {
    {8, "+/- 10 V", "V", -10, 10},       {9, "+/- 5 V", "V", -5, 5},          {10, "+/- 1 V", "V", -1, 1},
    {11, "+/- 500 mV", "mV", -500, 500}, {12, "+/- 150 mV", "mV", -150, 150}, {13, "+/- 20 mA", "mA", -20, 20},
};

#define KELD_CODE3_ROWS                                                                                     \
    {14, "TC J: -210..760 \u00B0C", "\u00B0C", -210, 760}, {15, "TC K: -270..1372 \u00B0C", "\u00B0C", -270, 1372}, \
        {16, "TC T: -270..400 \u00B0C", "\u00B0C", -270, 400},                                              \
        {17, "TC E: -270..1000 \u00B0C", "\u00B0C", -270, 1000}, {18, "TC R: 0..1768 \u00B0C", "\u00B0C", 0, 1768}, \
        {19, "TC S: 0..1768 \u00B0C", "\u00B0C", 0, 1768}, {20, "TC B: 0..1832 \u00B0C", "\u00B0C", 0, 1820},  \
        {21, "TC N: -270..1300 \u00B0C", "\u00B0C", -270, 1300}, {22, "TC C: 0..2320 \u00B0C", "\u00B0C", 0, 2320}

constexpr TRangeRow kCode2[] = {
    {0, "+/- 15 mV", "mV", -15, 15},     {1, "+/- 50 mV", "mV", -50, 50}, {2, "+/- 100 mV", "mV", -100, 100},
    {3, "+/- 500 mV", "mV", -500, 500}, {4, "+/- 1 V", "V", -1, 1},      {5, "+/-2.5 V", "V", -2.5, 2.5},
    {6, "+/- 20 mA", "mA", -20, 20},     KELD_CODE3_ROWS,
};

constexpr TRangeRow kCode3[] = {KELD_CODE3_ROWS};
#undef KELD_CODE3_ROWS

constexpr TRangeRow kCode4[] = {
    {32, "Pt100(385): -100..100 \u00B0C", "\u00B0C", -100, 100}, {33, "Pt100(385): 0..100 \u00B0C", "\u00B0C", 0, 100},
    {34, "Pt100(385): 0..200 \u00B0C", "\u00B0C", 0, 200},       {35, "Pt100(385): 0..600 \u00B0C", "\u00B0C", 0, 600},
    {36, "Pt100(3916): -100..100 \u00B0C", "\u00B0C", -100, 100}, {37, "Pt100(3916): 0..100 \u00B0C", "\u00B0C", 0, 100},
    {38, "Pt100(3916): 0..200 \u00B0C", "\u00B0C", 0, 200},      {39, "Pt100(3916): 0..600 \u00B0C", "\u00B0C", 0, 600},
    {40, "Ni100: 0..100 \u00B0C", "\u00B0C", 0, 100},             {41, "Ni120: 0..100 \u00B0C", "\u00B0C", 0, 100},
};

constexpr TRangeRow kCode5[] = {
    {48, "0..20 mA", "mA", 0, 20}, {49, "4..20 mA", "mA", 4, 20}, {50, "0..10 V", "V", 0, 10}};

constexpr TRangeRow kCode6[] = {{80, "Counter", "-", 0, 65535}, {81, "Frequency", "Hz", 1, 100000}};
constexpr TRangeRow kCode7[] = {{64, "-", "-", 0, 1}};
constexpr TRangeRow kCode8[] = {{64, "-", "-", 0, 0}};

constexpr TRangeRow kCode9[] = {
    {2, "+/- 100mV", "mV", -100, 100},       {3, "+/- 500 mV", "mV", -500, 500},     {4, "+/- 1 V", "mV", -1000, 1000},
    {5, "+/- 2.5 V", "mV", -2500, 2500},     {8, "+/- 10 V", "mV", -10000, 10000},  {9, "+/- 5 V", "mV", -5000, 5000},
    {10, "+/- 1 V", "mV", -1000, 1000},      {11, "+/- 500 mV", "mV", -500, 500},   {12, "+/- 150 mV", "mV", -150, 150},
    {48, "-150 mV..1.5 V", "mV", -150, 1500}, {50, "+/- 80 V", "V", -80, 80},
};

constexpr TRangeRow kCode10[] = {
    {0, "+/- 15 mV", "mV", -15, 15},
    {1, "+/- 50 mV", "mV", -50, 50},
    {2, "+/- 100 mV", "mV", -100, 100},
    {12, "+/- 150 mV", "mV", -150, 150},
    {14, "TC J: -210..1200 \u00B0C", "\u00B0C", -210, 1200},
    {15, "TC K: -270..1372 \u00B0C", "\u00B0C", -270, 1372},
    {16, "TC T: -270..400 \u00B0C", "\u00B0C", -270, 400},
    {48, "-150mV..1.5V", "mV", -150, 1500},
    {49, "+/- 1500mV", "mV", -1500, 1500},
    {72, "VantLin1", "\u00B0C", -300, 1700},
    {73, "VantLin2", "\u00B0C", -300, 1700},
    {80, "CustomLin1", "\u00B0C", -300, 1700},
    {81, "CustomLin2", "\u00B0C", -300, 1700},
    {17, "TC E: -270..1000 \u00B0C", "\u00B0C", -270, 1000},
    {18, "TC R: -50..1760 \u00B0C", "\u00B0C", -50, 1760},
    {19, "TC S: -50..1760 \u00B0C", "\u00B0C", -50, 1760},
    {20, "TC B: 0..1820 \u00B0C", "\u00B0C", 0, 1820},
    {21, "TC N: -270..1300 \u00B0C", "\u00B0C", -270, 1300},
    {22, "TC C: 0..2300 \u00B0C", "\u00B0C", 0, 2300},
    {23, "TC L: 0..900 \u00B0C", "\u00B0C", 0, 900},
    {24, "TC M: -200..100 \u00B0C", "\u00B0C", -200, 100},
};

constexpr TRangeRow kCode11[] = {
    {2, "+/- 100mV", "mV", -100, 100}, {3, "+/- 500 mV", "mV", -500, 500}, {10, "+/- 1 V", "V", -1, 1},
    {5, "+/- 2.5 V", "V", -2.5, 2.5},  {9, "+/- 5 V", "V", -5, 5},          {8, "+/- 10 V", "V", -10, 10},
    {50, "+/- 50 V", "V", -50, 50},
};

constexpr TRangeRow kLA[] = {{6, "20mA", "mA", 0, 20}, {13, "+-20mA", "mA", -20, 20}, {52, "+-30mA", "mA", -30, 30}};

#define KELD_RTD_FIRST5                                                                                \
    {112, "QOB-Ohm", "Ohm", 0, 1000}, {113, "PT100(385)", "\u00B0C", -200, 800},                      \
        {114, "PT200(385)", "\u00B0C", -200, 800}, {115, "PT500(385)", "\u00B0C", -200, 250},         \
        {116, "PT100(3916)", "\u00B0C", -200, 630}
#define KELD_TC_FIRST10                                                                                         \
    {14, "TC J: -210..1200 \u00B0C", "\u00B0C", -210, 1200}, {15, "TC K: -270..1372 \u00B0C", "\u00B0C", -270, 1372}, \
        {16, "TC T: -270..400 \u00B0C", "\u00B0C", -270, 400},                                                  \
        {17, "TC E: -270..1000 \u00B0C", "\u00B0C", -270, 1000},                                                \
        {18, "TC R: -50..1760 \u00B0C", "\u00B0C", -50, 1760}, {19, "TC S: -50..1760 \u00B0C", "\u00B0C", -50, 1760}, \
        {20, "TC B: 0..1820 \u00B0C", "\u00B0C", 0, 1820}, {21, "TC N: -270..1300 \u00B0C", "\u00B0C", -270, 1300},    \
        {22, "TC C: 0..2300 \u00B0C", "\u00B0C", 0, 2300}, {25, "TC U: -200..600 \u00B0C", "\u00B0C", -200, 600}

constexpr TRangeRow kBlock0[] = {KELD_RTD_FIRST5, {117, "NI120", "\u00B0C", -80, 260}};
constexpr TRangeRow kBlock1[] = {KELD_RTD_FIRST5, {121, "PT2000(385)", "\u00B0C", -200, 800}};
constexpr TRangeRow kBlock2[] = {{112, "QOB-Ohm", "Ohm", 0, 1000},
                                 {113, "PT100(385)", "\u00B0C", -200, 800},
                                 {116, "PT100(3916)", "\u00B0C", -200, 630},
                                 {119, "PT1000(385)", "\u00B0C", -200, 650},
                                 {121, "PT2000(385)", "\u00B0C", -200, 800}};
constexpr TRangeRow kBlock3[] = {KELD_RTD_FIRST5, {119, "PT1000(385)", "\u00B0C", -200, 650},
                                 {121, "PT2000(385)", "\u00B0C", -200, 800}};
constexpr TRangeRow kBlock4[] = {KELD_TC_FIRST10, {49, "Voltage: -1.5V..1.5V", "mV", -1500, 1500}};
constexpr TRangeRow kBlock5[] = {KELD_TC_FIRST10, {12, "Voltage: -150mV..150mV", "mV", -150, 150}};
#undef KELD_RTD_FIRST5
#undef KELD_TC_FIRST10

template <size_t N>
constexpr TRangeTable Table(const TRangeRow (&rows)[N])
{
    return {rows, static_cast<int>(N)};
}

}  // namespace

const char* SampleRateName(int code)
{
    if (code < 0)
        return kSampleRateNames[0];
    return code > 14 ? "Max" : kSampleRateNames[code];
}

const char* ModelName(int code)
{
    if (code < 0 || code >= static_cast<int>(std::size(kModelNames)))
        return "Unknown";
    return kModelNames[code];
}

TRangeTable ModuleRangeTable(int moduleCode)
{
    switch (moduleCode) {
    case 1: return Table(kCode1);
    case 2: return Table(kCode2);
    case 3: return Table(kCode3);
    case 4: return Table(kCode4);
    case 5: return Table(kCode5);
    case 6: return Table(kCode6);
    case 7: return Table(kCode7);
    case 8: return Table(kCode8);
    case 9: return Table(kCode9);
    case 10:
    case 12: return Table(kCode10);
    case 11:
    case 13: return Table(kCode11);
    default: return {};
    }
}

TRangeTable BlockRangeTable(int rtdIndex)
{
    switch (rtdIndex) {
    case 0: return Table(kBlock0);
    case 1: return Table(kBlock1);
    case 2: return Table(kBlock2);
    case 3: return Table(kBlock3);
    case 4: return Table(kBlock4);
    case 5: return Table(kBlock5);
    default: return {};
    }
}

TRangeTable LARangeTable() { return Table(kLA); }

}  // namespace keld
