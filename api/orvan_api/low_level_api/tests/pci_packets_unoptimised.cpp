// The control-request senders of orvan_pci_ioctl.cpp, built without
// optimisation (tests/unoptimised_packets.cmake compiles this program and
// that one source with clang++ -O0): every request is sent over a stack
// filled with garbage first, and every packet must be exactly its 32 bytes.
// An unoptimised build keeps the temporaries the source writes, so a sender
// that copies a temporary into the packet, padding and all, hands stack
// bytes to the driver here, where an optimised build happens not to.
//
// The program stands alone: it supplies the one transport function the
// senders call and writes down each packet as it is sent.

#include "orvan_dev_transport.h"
#include "pci_ioctl_cases.h"

#include <cstdio>
#include <vector>

namespace {

struct Sent {
    uint32_t code;
    orvan_ioctl_packet packet;
};
std::vector<Sent> g_sent;

const DevTransport kRecording = {
    .name = "recording",
    .countDevices = [] { return 0; },
    .open = [](int32_t, int*) { return kInvalidDevHandle; },
    .close = [](uint32_t) { return false; },
    .send = [](uint32_t, uint32_t code, orvan_ioctl_packet* packet, uint32_t* returned, int*) {
        g_sent.push_back({code, *packet});
        packet->status = ApiSuccess;
        *returned = sizeof *packet;
        return true;
    },
};

// Leaves 16 KiB of the stack below the caller full of 0xA5.
[[gnu::noinline]] void FillStack()
{
    volatile uint8_t bytes[16384];
    for (volatile uint8_t& byte : bytes)
        byte = 0xA5;
}

} // namespace

const DevTransport& DevActiveTransport() { return kRecording; }

int main()
{
    int failed = 0;
    for (const pci_cases::RequestCase& c : pci_cases::AllRequests()) {
        g_sent.clear();
        FillStack();
        c.send(100);
        if (g_sent.size() != 1 || g_sent[0].code != c.code) {
            std::printf("%s: %zu requests sent\n", c.name, g_sent.size());
            ++failed;
            continue;
        }
        const pci_cases::Bytes sent = pci_cases::Image(g_sent[0].packet);
        if (sent == c.expected)
            continue;
        ++failed;
        std::printf("%s: bytes", c.name);
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i] != c.expected[i])
                std::printf(" %zu=0x%02X (0x%02X)", i, sent[i], c.expected[i]);
        std::printf("\n");
    }
    std::printf("%d of %zu requests sent other bytes than their own\n", failed, pci_cases::AllRequests().size());
    return failed == 0 ? 0 : 1;
}
