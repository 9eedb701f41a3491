// The host's questions answered from the board lists: the device name, the
// interface version, the largest buffer, the board count and a channel's
// location; and the bridge-type selections of an analog channel.

#include <algorithm>
#include <limits>

#include "OrvanDAQ.h"

using com::EComError;
using com::HRESULT;
using com::SafeCall;

namespace orvan {

// Answers the host's questions from the board lists and lets it pick a channel's bridge type and
// resistance. The methods returning an HRESULT through SafeCall raise their errors inside it,
// while the others throw straight to the caller. The two bridge selectors share helpers that find
// the channel's list and its current entry. They change only the selection and the change flags,
// so the board sees a new choice when the channel is next written.
HRESULT TOrvanDAQ::GetDeviceName(std::string* name)
{
    return SafeCall([&] {
        if (!name)
            throw EComError(com::E_POINTER);
        *name = boards_.UsedCount() < 2 ? boards_.UsedBoard(0)->BoardName
                                        : std::to_string(boards_.UsedCount()) + " Orvans";
    });
}

HRESULT TOrvanDAQ::GetInterfaceVersion(int32_t*) { return 7; }

HRESULT TOrvanDAQ::GetMaxBufferSamples(int32_t* samples)
{
    return SafeCall([&] {
        if (!samples)
            throw EComError(com::E_POINTER);
        // The product is formed in 64 bits because block size times block count can exceed
        // int32_t; the result is then capped at the int32_t maximum. With no used boards it stays
        // -1.
        int64_t largest = -1;
        for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
            const TBoard& b = *boards_.UsedBoard(i);
            largest = std::max(largest, int64_t{b.BlockSize} * int64_t{b.BlockCount});
        }
        *samples = static_cast<int32_t>(std::min<int64_t>(largest, std::numeric_limits<int32_t>::max()));
    });
}

int32_t TOrvanDAQ::GetBoardCount() const { return boards_.Count(); }

std::string TOrvanDAQ::GetChannelLocation(int32_t ch)
{
    // With no analog channels at all the answer is an empty text, while a bad index among existing
    // channels raises. Slot 3 and channel number 5 give "3/5".
    if (boards_.AIChannelCount() == 0)
        return std::string();
    const TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        throw EComError(com::E_INVALIDARG);
    return std::to_string(boards_.BoardOfAIChannel(ch)->SlotNo) + "/" + std::to_string(ai->Number);
}

namespace {

TTypeList& BridgeTypesOf(TBoards& boards, int32_t ch)
{
    TAIProps* ai = boards.AIChannel(ch);
    if (!ai || !ai->BridgeTypes())
        throw EComError(com::E_INVALIDARG);
    return *ai->BridgeTypes();
}

// Falls back to the list's own entry when nothing is selected, so callers can read a name and
// value without a null test. The reference points into the list.
const TTypeProps& Current(const TTypeList& list) { return list.Item(-1) ? *list.Item(-1) : list.Fallback; }

}  // namespace

// Selects the first entry with the given name. An unknown name changes nothing, so the caller must
// compare the returned name, which is the one in force.
std::string TOrvanDAQ::SelectBridgeType(int32_t ch, const std::string& name)
{
    TTypeList& list = BridgeTypesOf(boards_, ch);
    if (name != Current(list).Name)
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.Items[static_cast<size_t>(i)].Name == name) {
                list.Selected = i;
                boards_.AIChannel(ch)->Changed = boards_.AIChannel(ch)->Changed2 = true;
                break;
            }
    return Current(list).Name;
}

double TOrvanDAQ::SelectBridgeResistance(int32_t ch, double value)
{
    TTypeList& list = BridgeTypesOf(boards_, ch);
    if (!SameValue(value, Current(list).Value)) {
        const std::string name = Current(list).Name;
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TTypeProps& entry = list.Items[static_cast<size_t>(i)];
            // The name must match too, since several types can share a resistance. With entries A
            // 120, A 350 and B 350 and the first selected, asking for 350 picks the second.
            // Without a match the old value is returned.
            if (entry.Name == name && SameValue(entry.Value, value)) {
                list.Selected = i;
                boards_.AIChannel(ch)->Changed = boards_.AIChannel(ch)->Changed2 = true;
                break;
            }
        }
    }
    return Current(list).Value;
}

}  // namespace orvan
