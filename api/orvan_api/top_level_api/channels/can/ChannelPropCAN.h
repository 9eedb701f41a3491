#pragma once
// CAN ports (BoardId<n>/CAN<c>, 7 items) and the family target
// BoardId<n>/CAN. A setter checks its value against the board's property
// model under the port's mode (the "Used" item against the port's own
// property) and raises the port's change flag when the value changes;
// setting the mode loads all defaults of that mode.

#include "ApiStrCommands.h"
#include "KeywordTable.h"
#include "vtpxi_api.h"

#include <cstdint>
#include <vector>

extern const ItemTableEntry CanItemTable[];
extern const ItemTableEntry CanFeaturesItemTable[];

extern const KeywordTableEntry CanValueTable[];

const char* ChannelPropCANValueName(uint32_t value, int32_t category);
int32_t ChannelPropCANValueId(const char* name, int32_t category);

// 256 for a board outside 0..128; 100000 every CAN port; any other index,
// the group index too, beyond the board's count 140012.
int32_t ExpandChannelListCAN(std::vector<int>* list, int board, int channel);

// The record setters: each reads only its own field of CanChnProp. 256 for
// a board outside 0..128, 140012 for a port outside the record's four, the
// item's not-used code while the stored field holds PARAM_NOT_USED ("Used"
// has none), 100010 when the property model lacks the item's property, the
// item's not-valid code for a value not on its list; 0 when stored.
int32_t SetChannelPropCANUsed(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);
int32_t SetChannelPropCANBaudRate(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);
int32_t SetChannelPropCANListenOnly(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);
int32_t SetChannelPropCANTermination(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);
int32_t SetChannelPropCANPhyLayer(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);
int32_t SetChannelPropCANSyncCounter(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);

// Stores the mode and loads its defaults; 141112 when the board's model has
// no such mode for the port (nothing changes), else 0.
int32_t SetChannelPropCANMode(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);

// The defaults of the mode CanChnProp.Mode names into the port's Used,
// BaudRate, ListenOnly, Termination and SyncCounter (PARAM_NOT_USED where the
// mode gives none) and the change flag raised; -1 when the mode is missing.
int32_t SetChannelPropCANDefault(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);
