// Fuzz target of EEPROM images: the input is the content of a base EEPROM
// (at most 16,384 bytes; the rest reads as zeros). It is read as the board
// reads it: primary header of either format version, the extended block,
// the ZIP streams unzipped and the content documents built from them; and
// as the command layer reads an image in memory (header check, ZIP stream 0,
// unzip, the document).

#include "fuzz_support.h"

#include "E2PromCommands.h"
#include "E2PromMgr.h"
#include "E2PromXMLDataMgr.h"
#include "orvan_board_prop.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// An EEPROM that holds the input.
class MemoryE2Prom : public IfE2PromAccess {
public:
    explicit MemoryE2Prom(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    bool Init(uint32_t, uint32_t, uint32_t, uint32_t size) override
    {
        m_bytes.resize(size);
        return true;
    }
    bool Read(const E2PromBuffer& buffer, uint32_t offset, uint32_t length, uint32_t* read) override
    {
        if (!read || uint64_t{offset} + length > m_bytes.size() || (length && (!buffer || buffer->Size() < length)))
            return false;
        if (length)
            std::memcpy(buffer->Data(), m_bytes.data() + offset, length);
        *read = length;
        return true;
    }
    bool Write(const E2PromBuffer&, uint32_t, uint32_t, uint32_t*) override { return false; }
    bool HasSize() const override { return !m_bytes.empty(); }
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t GetRetryCount() const override { return 0; }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvan_fuzz::SetUpPrivateFolders();
    // One detected board without board manager: nothing is stored and no
    // backup is looked for.
    BoardCount = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > E2PromMgrBaseE2Prom::kSize)
        return 0;
    // The board's path: the whole image through the image manager.
    auto manager = std::make_shared<E2PromMgrBaseE2Prom>();
    if (!manager->Init(0, std::make_shared<MemoryE2Prom>(std::vector<uint8_t>(data, data + size))))
        std::abort();
    if (manager->ReadE2Prom() && manager->UnzipRawStreams()) {
        E2PromXMLDataMgrBaseE2Prom content;
        if (content.Init(manager) && content.Load()) {
            if (!content.GetBoardDocument())
                std::abort();
        }
    }

    // The command layer's path: an image in memory.
    E2PromBuffer text;
    if (DevReadEepromXmlFile(0, E2PROM_TYPE_BASE, text, 0, data, size) == 0) {
        // The text ends with its terminating zero.
        if (!text || text->Size() == 0 || text->Data()[text->Size() - 1] != 0)
            std::abort();
    }
    _getEEPromXML(0, E2PROM_TYPE_CON, data, static_cast<uint32_t>(size));
    return 0;
}
