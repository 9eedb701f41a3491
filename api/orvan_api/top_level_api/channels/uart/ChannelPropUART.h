#pragma once
// UART channels (BoardId<n>/uart<c>, 19 items). Each setter checks its value
// against the board's property model: "Used" against the channel's list,
// the others against the property of the item's name under the channel's
// current mode; a value the property does not list is refused, one it lists
// is stored. A field that holds PARAM_NOT_USED is not set (the item's
// not-used code). Setting "Mode" loads the mode's defaults. UART channels
// keep no change flag: their update writes whole channels. The seven NMEA
// sentence items and the seven update-rate items share one setter and one
// getter per group, which tell the sentence by the item name.

#include "ApiStrCommands.h"
#include "KeywordTable.h"
#include "vtpxi_api.h"

#include <cstdint>
#include <string>
#include <vector>

extern const ItemTableEntry UartItemTable[];

extern const KeywordTableEntry UartValueTable[];

const char* ChannelPropUARTValueName(uint32_t value, int32_t category);
int32_t ChannelPropUARTValueId(const char* name, int32_t category);

// 256 for a board outside 0..128; 100000 every UART channel; the group index
// 100011 (no channel); an index beyond the board's count 140012.
int32_t ExpandChannelListUART(std::vector<int>* list, int board, int channel);

// The record setters read only their own field of the record they are
// given. 256 for a board outside 0..128, 140012 for a channel outside the
// records, 100010 when the property is missing from the model.
//
// 281112 when the model lists no mode of that name; otherwise the mode is
// stored, its defaults loaded and the answer is 0.
int32_t SetChannelPropUARTMode(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP ChnProp);
int32_t SetChannelPropUARTUsed(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP ChnProp);
// Channel 0 only (769 for another).
int32_t SetChannelPropUARTBaudRate(int board_no, int channel_no, uint32_t baud_rate);
int32_t SetChannelPropUARTSyncCounter(int nBoardNo, int nChannelNo, int sync_counter);
int32_t SetChannelPropUARTReceiverDynamic(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP UartChnProp);
// sTarget, an item name such as "gga_msg" or "zda_updaterate", selects the
// field; 100008 for a name of neither group.
int32_t SetChannelPropUARTNMEMsg(int nBoardNo, int nTargetNo, std::string sTarget, BOARD_UART_CHANNEL_PROP ChnProp);
int32_t SetChannelPropUARTNMEMsgUpdateRate(int nBoardNo, int nTargetNo, std::string sTarget,
                                           BOARD_UART_CHANNEL_PROP ChnProp);
// The defaults of the mode ChnProp.Mode names: baud rate, sync counter,
// receiver dynamics and the fourteen sentence fields take the mode's default
// elements (PARAM_NOT_USED where there is none); -1 when the model lists no
// such mode.
int32_t SetChannelPropUARTDefault(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP ChnProp);
