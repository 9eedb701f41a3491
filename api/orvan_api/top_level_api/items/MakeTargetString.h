#pragma once
// Target texts for the library's own string calls.

#include <cstdint>
#include <string>

// "BoardId<b>/AI<c>" and its siblings for the channel types 0, 1, 2, 6, 8, 9
// and 10; "" for any other type. The channel number is printed as given.
std::string MakeTargetString(int nBoardNo, uint32_t nChannelType, int nChannelNo);

// "AI<c>", "CNT<c>", "Discret<c>", "BoardCNT<c>" or "CAN<c>" ("All" for
// 100000) for the types 0, 1, 2, 6 and 8; "" for any other type.
std::string MakeTargetStringChannel(uint32_t nChannelType, int nChannelNo);
