// A scripted UART receive ring of the fake device API:
//
//   <Uart board="0" frames="12000" batch="5000"/>
//
// The board's ring holds frames raw frames (character "$" and a running
// time mark). A raw-frame read lends the frames at the front, at most batch
// of them (every waiting one without batch); freeing n frames consumes n of
// the lent ones from the front, and the next read lends what is left.

#include "fake_uart.h"

#include <algorithm>
#include <map>
#include <vector>

namespace fake_uart {
namespace {

struct Ring {
    int waiting = 0;
    int batch = 0;
    std::vector<UartRawFrame> lent;
};

std::map<int, Ring>& Rings()
{
    static std::map<int, Ring> rings;
    return rings;
}

} // namespace

void Load(const pugi::xml_node& scenario)
{
    Rings().clear();
    for (const pugi::xml_node& n : scenario.children("Uart")) {
        Ring& ring = Rings()[n.attribute("board").as_int()];
        ring.waiting = std::max(0, n.attribute("frames").as_int(0));
        ring.batch = std::max(0, n.attribute("batch").as_int(0));
    }
}

bool Read(int board, UartRawFrame** frames, int* count, int& result)
{
    auto it = Rings().find(board);
    if (it == Rings().end())
        return false;
    Ring& ring = it->second;
    const int n = ring.batch > 0 ? std::min(ring.waiting, ring.batch) : ring.waiting;
    ring.lent.assign(static_cast<size_t>(n), UartRawFrame{});
    for (int i = 0; i < n; ++i)
        ring.lent[static_cast<size_t>(i)].Word0 = static_cast<uint32_t>('$') | (static_cast<uint32_t>(i) << 8);
    if (frames)
        *frames = n > 0 ? ring.lent.data() : nullptr;
    if (count)
        *count = n;
    result = 0;
    return true;
}

bool Free(int board, int count, int& result)
{
    auto it = Rings().find(board);
    if (it == Rings().end())
        return false;
    Ring& ring = it->second;
    const int n = std::clamp(count, 0, static_cast<int>(ring.lent.size()));
    ring.waiting -= n;
    ring.lent.clear();
    result = count == n ? 0 : 100007;
    return true;
}

} // namespace fake_uart
