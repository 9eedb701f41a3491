#pragma once
// Writes the counter channel settings of the board record to the hardware:
// per counter n the input selection (CNT_SEL, BAR 1 0x4000 + 4n) and the
// counting mode (CNT_MODE, BAR 1 0x4040 + 4n), then the counter's level
// DACs (CntThresHold.h). The board counter (ParamUpdateChannelBdCnt.h) has
// a register pair of the same layout with its own input and mode codes.
//
// Register words:
//   DataSel   bit 27 sub-counter used, bit 26 counter used, bits 23..16 the
//             input code of A, 15..8 of Z, 7..0 of B;
//   DataMode  bit 0 count up, bit 1 up/down, bits 5..2 mode code, bits 8..6
//             encoder reset on signal with its B and A levels, bits 12..9
//             sub-counter mode and input (sub-counter used only), bit 13
//             reset on restart, bit 14 reset, bits 18..16 / 21..19 / 24..22
//             the filter codes of B, Z and A.

#include "ChannelPropSupport.h"
#include "logging.h"
#include "orvan_board_prop.h"

#include <cstdint>
#include <vector>

// One counter, 100000 every counter, 100001 the board's counter group. A
// counter is written when its change flag is raised or the configuration
// forces channel updates; the change flags stay as they are. When one was
// written, the used counters and sub-counters go to the board's buffer
// configuration. 256 for a board outside 0..128; the last failing counter's
// code, or the buffer configuration's.
int32_t ParamUpdateChannelCNT(int board, int channel);

// Writes one counter's register pair and its level DACs. While the board
// acquires, the used bits are kept as CNT_SEL holds them (100010, nothing
// written, when it cannot be read). 256 / 130012 for bad indices.
int32_t UpdateCntRegister(int board, int channel);

// The register words of both counter kinds.
enum class CntRegisterKind { Counter, BoardCounter };

constexpr uint32_t kCntUsedBit = 1u << 26;
constexpr uint32_t kCntUsedSubBit = 1u << 27;

// The input-select code of a source with its inversion: the kind's base
// code, with the inversion bits unless the source is fixed.
uint32_t CntInputSelectCode(CntRegisterKind kind, uint32_t source, uint32_t inverted);
// The code of an input filter value (0.1 .. 100; 0 for anything else).
uint32_t CntFilterCode(float filter);
// DataSel with the given used bits (26, 27) and the three input codes; the
// sub-counter in period-and-edge mode takes Z unless Z resets the count.
uint32_t BuildCntDataSel(CntRegisterKind kind, const BOARD_CNT_CHANNEL_PROP& record, uint32_t usedBits);
uint32_t BuildCntDataMode(CntRegisterKind kind, const BOARD_CNT_CHANNEL_PROP& record);
// The used bits from the record's Used and UsedSub.
uint32_t CntUsedBits(const BOARD_CNT_CHANNEL_PROP& record);

// The channel selection of the channel updates: the channel itself, every
// channel (100000), or a member of the stored group (100001).
bool IsUpdateChannelSelected(int index, int channel, const std::vector<int32_t>& group);

// Counts the records whose Used / UsedSub is 1 into {count, 4}; 100007 for
// a null output.
int32_t CountUsedCounterRecords(const BOARD_CNT_CHANNEL_PROP* records, int count, BOARD_CHANNEL_CONFIG* main,
                                BOARD_CHANNEL_CONFIG* sub);

// The used bits of a counter kind's register while the board acquires
// (read from the register: false when it cannot be read), else from the
// record.
bool CntUsedBitsForWrite(int board, uint32_t selOffset, const BOARD_CNT_CHANNEL_PROP& record, uint32_t* bits);

// Logs the register offsets and words under the caller's scope and writes
// DataSel, then DataMode (the write results are not checked).
void WriteCntRegisterPair(LogScope& scope, int board, const char* selName, uint32_t selOffset, uint32_t dataSel,
                          const char* modeName, uint32_t modeOffset, uint32_t dataMode);

// Counts the used records and their sub-counters and stores them as the
// channel type's buffer configuration (UpdateChannelConfig); a failure is
// logged under the caller's scope and answered.
int32_t UpdateCounterBufferConfig(LogScope& scope, int board, uint32_t channelType,
                                  const BOARD_CNT_CHANNEL_PROP* records, int count);
