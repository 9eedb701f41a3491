// The network client's announcement readers over a document from the
// network: the NetBase and the Node reader. Neither may throw; a NetBase
// announcement that reads is written again with the log server's writer,
// and that must read back with the same numbers.

#include "orvanet_announcement.h"

#include "uni_ipv4.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_orvanet_documents: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pugi::xml_document document;
    if (!document.load_buffer(data, size))
        return 0;
    orvanet_api::NodeFields node;
    orvanet_api::readNode(document, node);

    orvanet_api::NetBaseFields fields;
    if (!orvanet_api::readNetBase(document, fields))
        return 0;
    pugi::xml_document reply;
    const orvanet_api::PortRecord ports{static_cast<uint16_t>(fields.ctrlPort), static_cast<uint16_t>(fields.dataPort),
                                        9242};
    check(orvanet_api::writeNetBase(reply, fields.cmdVersion, fields.swVersion, fields.address,
                                    uni::ipv4::toAddress(fields.netMask), ports, fields.clientAddress, fields.mode) !=
              pugi::xml_node(),
          "the writer gave no element");
    orvanet_api::NetBaseFields again;
    check(orvanet_api::readNetBase(reply, again), "a written announcement does not read");
    check(again.cmdVersion == fields.cmdVersion && again.mode == fields.mode && again.ctrlPort == ports.ctrl_port &&
              again.dataPort == ports.data_port,
          "the numbers changed on the way");
    return 0;
}
