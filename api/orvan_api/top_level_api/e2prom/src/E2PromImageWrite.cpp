#include "E2PromCommands.h"

#include "ApiErrorCodes.h"
#include "E2PromAccess.h"
#include "E2PromMgr.h"
#include "FilePaths.h"
#include "I2C_SPI.h"
#include "XMLBase.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

ORVAN_SOURCE_TAG();

namespace fs = std::filesystem;

namespace {

constexpr int32_t kApiI2CNoAckSeen = 790;
constexpr int kWriteAttempts = 5;
constexpr uint32_t kBlockSize = 32;
constexpr uint32_t kBlockPauseMs = 10;
constexpr uint64_t kAckPollNs = 10'000'000;
// Writes that end below this offset are not checked against the size.
constexpr int64_t kSizeCheckStart = 2048;

constexpr int32_t kPackFailed = -201;
constexpr int32_t kZipSizeInvalid = -301;
constexpr int32_t kZipBufferFailed = -302;
constexpr int32_t kZipOpenFailed = -303;
constexpr int32_t kZipReadShort = -304;

void LogCode(const char* function, int32_t code)
{
    if (code != 0)
        ORVAN_LOG_ONCE(code < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, function, "", ErrorConstantToString(code));
}

// 256 without detected boards, 768 above the last one.
int32_t CheckBoard(int board)
{
    if (BoardCount <= 0)
        return ERR_BOARD_NOT_FOUND;
    if (board < 0 || board > BoardCount - 1)
        return ERR_INVALID_BOARD_NO;
    return ERR_NONE;
}

OrvanBoard* BoardObject(int board)
{
    if (!OrvanBoardMgr::Exists() || board < 0 || board > BoardCount - 1)
        return nullptr;
    return OrvanBoardMgr::Instance().getBoardAt(board);
}

std::string DocumentSerial(const XmlDocumentPtr& document)
{
    if (!document)
        return std::string();
    return xpugi::node_text(document->document_element().child("BoardInfo").child("SerialNumber"));
}

// A folder of this process's own below the temporary folder, removed with
// what it holds when the object goes.
class PrivateFolder {
public:
    PrivateFolder()
    {
        char temp[4096];
        if (!GetTempFolder(temp, sizeof temp))
            return;
        std::string pattern = std::string(temp) + "/orvan-e2prom-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            m_path = name.data();
    }
    ~PrivateFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return m_path; }

    // A new empty file "<stem>XXXX-XXXX-XXXX.xml" in the folder, made by
    // mkstemps; "" when none can be made.
    std::string MakeFile(const std::string& stem) const
    {
        if (m_path.empty())
            return std::string();
        std::string pattern = m_path + "/" + stem + "XXXXXX.xml";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemps(name.data(), 4);
        if (fd < 0)
            return std::string();
        close(fd);
        return name.data();
    }

private:
    std::string m_path;
};

// The XML file as the one entry of a new ZIP file, named after the XML file,
// deflated at level 9 and without extra fields: the entry's data begins
// right behind its name, as readers of the image expect.
bool PackFile(const std::string& xmlPath, const std::string& zipPath)
{
    std::error_code ec;
    if (xmlPath.empty() || zipPath.empty() || !fs::is_regular_file(xmlPath, ec))
        return false;
    std::ifstream in(xmlPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return false;
    E2PromBuffer archive;
    const std::string entry = fs::path(xmlPath).filename().string();
    if (text.size() >= UINT32_MAX ||
        !ZipSingleEntry(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), archive,
                        entry.c_str()))
        return false;
    std::ofstream out(zipPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive->Data()), archive->Size());
    out.close();
    return static_cast<bool>(out);
}

} // namespace

namespace e2prom_kind {
bool Describe(int32_t kind, uint32_t& clock, uint32_t& size)
{
    if (kind == E2PROM_TYPE_BASE) {
        clock = kBaseClock;
        size = kBaseSize;
        return true;
    }
    if (kind == E2PROM_TYPE_CON) {
        clock = kConClock;
        size = kConSize;
        return true;
    }
    return false;
}
} // namespace e2prom_kind

std::string SanitiseFileNamePart(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool dotRun = c == '.' && ((i + 1 < text.size() && text[i + 1] == '.') || (i > 0 && text[i - 1] == '.'));
        if (c == '/' || c == '\\' || !std::isprint(c) || dotRun)
            out.push_back('_');
        else
            out.push_back(static_cast<char>(c));
    }
    return out.empty() ? std::string("_") : out;
}

std::string BaseSerialNumber(int board)
{
    const OrvanBoard* object = BoardObject(board);
    return object ? DocumentSerial(object->getBaseE2PromXML().document) : std::string();
}

std::string ConSerialNumber(int board)
{
    const OrvanBoard* object = BoardObject(board);
    return object ? DocumentSerial(object->getConE2PromXML().document) : std::string();
}

// --- Building images -------------------------------------------------------------

namespace {

std::string BoardSerialNumber(int board, int32_t kind)
{
    if (kind == E2PROM_TYPE_BASE)
        return BaseSerialNumber(board);
    if (kind == E2PROM_TYPE_CON)
        return ConSerialNumber(board);
    return std::string();
}

// The image around a ZIP file, its header carrying serial.
int32_t ImageAroundZip(const std::string& zipFile, const std::string& serial, E2PromBuffer& output)
{
    if (zipFile.empty())
        return ERR_PARAM_INVALID;
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "_generateBinStreamFromZip", "", "API : DevWriteBaseEepromZipFile");
    std::error_code ec;
    uintmax_t size = fs::is_regular_file(zipFile, ec) ? fs::file_size(zipFile, ec) : 0;
    if (ec)
        size = 0;
    if (size == 0 || size > UINT32_MAX - e2prom_format::kPrimaryHeaderSize) {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_ON_ERROR))
            args.AppendFormat(" int nZipFileSize = %d,", static_cast<int>(size));
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "_generateBinStreamFromZip", args.c_str(),
                       "API : DevWriteBaseEepromZipFile<> : Invalid Zip File Size!");
        return kZipSizeInvalid;
    }
    const uint32_t zipSize = static_cast<uint32_t>(size);

    uint8_t header[e2prom_format::kPrimaryHeaderSize] = {};
    std::memcpy(header, e2prom_format::kTag, e2prom_format::kTagLength);
    e2prom_format::WriteBE32(header + 12, zipSize);
    std::memcpy(header + 16, serial.data(), std::min<size_t>(serial.size(), 8));

    const E2PromBuffer read = MakeE2PromBuffer(zipSize);
    if (!read || read->Size() != zipSize)
        return kZipBufferFailed;
    std::ifstream in(zipFile, std::ios::binary);
    if (!in)
        return kZipOpenFailed;
    in.read(reinterpret_cast<char*>(read->Data()), zipSize);
    if (static_cast<uint64_t>(in.gcount()) != zipSize)
        return kZipReadShort;

    const E2PromBuffer image = MakeE2PromBuffer(zipSize + e2prom_format::kPrimaryHeaderSize);
    if (!image || image->Size() != zipSize + e2prom_format::kPrimaryHeaderSize)
        return kZipReadShort;
    std::memcpy(image->Data(), header, sizeof header);
    std::memcpy(image->Data() + sizeof header, read->Data(), zipSize);
    output = image;
    return ERR_NONE;
}

// The image of a document, its header carrying serial.
int32_t ImageOfDocument(int board, const pugi::xml_document& document, const std::string& serial,
                        E2PromBuffer& output)
{
    if (const int32_t rc = CheckBoard(board))
        return rc;
    std::string name = "ORVAN_UNKNOWN";
    if (const OrvanBoard* object = BoardObject(board))
        name = object->getBoardName();

    pugi::xml_document copy;
    copy.reset(document);
    if (pugi::xml_node source = copy.document_element().child("Source"))
        copy.document_element().remove_child(source);

    // The files live in a private folder under names mkstemps made, so
    // nothing else can have placed or replaced them.
    const PrivateFolder folder;
    const std::string xmlPath = folder.MakeFile(SanitiseFileNamePart(name));
    // A document that cannot be written gives no image, and the caller is
    // told so.
    if (xmlPath.empty() || !SaveXML(copy, xmlPath)) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "_generateBinStreamFromXML", "", ErrorConstantToString(ERR_INTERNAL_ERROR));
        return ERR_INTERNAL_ERROR;
    }
    const std::string zipPath = fs::path(xmlPath).replace_extension(".zip").string();
    std::error_code ec;
    if (!PackFile(xmlPath, zipPath)) {
        fs::remove(xmlPath, ec);
        fs::remove(zipPath, ec);
        return kPackFailed;
    }
    fs::remove(xmlPath, ec);
    const int32_t rc = ImageAroundZip(zipPath, serial, output);
    fs::remove(zipPath, ec);
    return rc;
}

} // namespace

int32_t _generateBinStreamFromXML(int board, int32_t kind, const pugi::xml_document& document, E2PromBuffer& output)
{
    return ImageOfDocument(board, document, BoardSerialNumber(board, kind), output);
}

int32_t ImageOfBackupDocument(int board, const pugi::xml_document& document, E2PromBuffer& output)
{
    const std::string serial =
        xpugi::node_text(document.document_element().child("BoardInfo").child("SerialNumber"));
    return ImageOfDocument(board, document, serial, output);
}

int32_t _generateBinStreamFromZip(int board, int32_t kind, const std::string& zipFile, E2PromBuffer& output)
{
    return ImageAroundZip(zipFile, BoardSerialNumber(board, kind), output);
}

// --- Writing ---------------------------------------------------------------------

int32_t WriteEEPromStream(int board, int32_t kind, const E2PromBuffer& buffer)
{
    if (const int32_t rc = CheckBoard(board))
        return rc;
    if (!buffer)
        return ERR_PARAM_INVALID;
    uint32_t clock = 0;
    uint32_t size = 0;
    if (!e2prom_kind::Describe(kind, clock, size))
        return -1;
    return DevWriteEEPromStream(board, clock, buffer);
}

int32_t WriteBaseEEPromStream(int board, const E2PromBuffer& buffer)
{
    if (!buffer)
        return ERR_PARAM_INVALID;
    return WriteEEPromStream(board, E2PROM_TYPE_BASE, buffer);
}

int32_t WriteConEEPromStream(int board, const E2PromBuffer& buffer)
{
    return WriteEEPromStream(board, E2PROM_TYPE_CON, buffer);
}

int32_t DevWriteEEPromStream(int board, uint32_t clock, const E2PromBuffer& buffer)
{
    if (BoardCount <= 0)
        return ERR_BOARD_NO_NOT_VALID;
    if (board < 0 || board > BoardCount - 1)
        return ERR_BOARD_NOT_FOUND;
    if (SimulationActive)
        return ERR_NONE;
    if (!buffer)
        return ERR_PARAM_INVALID;
    int32_t rc = ERR_NONE;
    for (int retry = kWriteAttempts; retry > 0; --retry) {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" int retry = %d,", retry);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "DevWriteEEPromStream", args.c_str(), "E2Prom-write retires left: ");
        int written = 0;
        rc = _writeE2Prom(board, clock, e2prom_kind::kWriteAddressByte, 0, buffer->Data(),
                          static_cast<int>(buffer->Size()), &written);
        if (rc == ERR_NONE)
            return static_cast<uint32_t>(written) == buffer->Size() ? static_cast<int32_t>(ERR_NONE)
                                                                    : static_cast<int32_t>(ERR_INTERNAL_ERROR);
        LogCode("DevWriteEEPromStream", rc);
    }
    return rc;
}

int32_t _writeE2Prom(int board, uint32_t clock, uint32_t deviceAddress, int offset, const void* data, int length,
                     int* written)
{
    if (written)
        *written = 0;
    if (!data)
        return ERR_PARAM_INVALID;
    if (board < 0 || board >= 129 || board > BoardCount - 1)
        return ERR_INVALID_BOARD_NO;
    if (offset < 0 || length < 0)
        return ERR_PARAM_INVALID;
    const int64_t end = int64_t{offset} + length;
    if (end >= kSizeCheckStart) {
        uint32_t size = 0;
        if (clock == e2prom_kind::kBaseClock)
            size = e2prom_kind::kBaseSize;
        else if (clock == e2prom_kind::kConClock)
            size = e2prom_kind::kConSize;
        else
            return ERR_INTERNAL_ERROR;
        E2PromAccess_24LCXX accessor;
        if (!accessor.Init(static_cast<uint32_t>(board), e2prom_kind::kDeviceAddress, clock, size) ||
            end > int64_t{accessor.GetSize()})
            return ERROR_E2PROM_SIZE;
    }
    return _writeE2PromLow(board, clock, deviceAddress, offset, data, length, written);
}

namespace {

// One attempt of the page-write routine.
int32_t WriteAttempt(int board, uint32_t clock, uint8_t deviceAddress, int offset, const uint8_t* data, int length,
                     int* written, IfE2PromClock& timer)
{
    static const char* const kFunction = "_writeE2PromLow";
    if (written)
        *written = 0;
    const int32_t bus = I2C_SetChnClkSource(board, clock);
    if (bus != ERR_NONE) {
        LogCode(kFunction, bus);
        return bus;
    }
    const uint32_t handle = BoardProps[board].handle;
    auto fail = [] {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, "", ErrorConstantToString(ERROR_E2PROM_I2C_ERROR));
        return static_cast<int32_t>(ERROR_E2PROM_I2C_ERROR);
    };
    uint16_t address = static_cast<uint16_t>(offset);
    bool pending = false;
    for (int i = 0; i < length; ++i) {
        if (i % static_cast<int>(kBlockSize) == 0) {
            if (i > 0)
                address = static_cast<uint16_t>(address + kBlockSize);
            const uint64_t deadline = timer.SteadyNs() + kAckPollNs;
            for (;;) {
                const int32_t status = DevWriteByteI2C(handle, deviceAddress, true, false);
                if (status == ApiSuccess)
                    break;
                if (status != kApiI2CNoAckSeen || !pending || timer.SteadyNs() > deadline)
                    return fail();
            }
            pending = false;
            if (DevWriteByteI2C(handle, static_cast<uint8_t>(address >> 8), false, false) != ApiSuccess ||
                DevWriteByteI2C(handle, static_cast<uint8_t>(address), false, false) != ApiSuccess)
                return fail();
        }
        const bool blockEnd = i % static_cast<int>(kBlockSize) == static_cast<int>(kBlockSize) - 1 || i + 1 == length;
        if (DevWriteByteI2C(handle, data[i], false, blockEnd) != ApiSuccess)
            return fail();
        if (blockEnd) {
            timer.SettleMs(board, kBlockPauseMs);
            pending = true;
        }
        if (written)
            ++*written;
    }
    return ERR_NONE;
}

} // namespace

int32_t _writeE2PromLow(int board, uint32_t clock, uint32_t deviceAddress, int offset, const void* data, int length,
                        int* written)
{
    if (!data)
        return ERR_PARAM_INVALID;
    if (board < 0 || board >= 129 || board > BoardCount - 1)
        return ERR_INVALID_BOARD_NO;
    const std::shared_ptr<IfE2PromClock> timer = DefaultE2PromClock();
    int32_t rc = ERR_NONE;
    for (int retry = kWriteAttempts; retry > 0; --retry) {
        if (retry != kWriteAttempts)
            timer->SettleMs(board, kBlockPauseMs);
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" int retry = %d,", retry);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "_writeE2PromLow", args.c_str(), "E2Prom-write retires left: ");
        rc = WriteAttempt(board, clock, static_cast<uint8_t>(deviceAddress), offset,
                          static_cast<const uint8_t*>(data), length, written, *timer);
        if (rc == ERR_NONE)
            return rc;
    }
    return rc;
}

namespace {

// Zeros over length bytes from offset of the kind's EEPROM.
int32_t WriteZeros(int board, int32_t kind, int offset, uint32_t length)
{
    if (const int32_t rc = CheckBoard(board))
        return rc;
    uint32_t clock = 0;
    uint32_t size = 0;
    if (!e2prom_kind::Describe(kind, clock, size))
        return ERROR_EEPROM_ERASE_FAILED;
    E2PromAccess_24LCXX accessor;
    if (!accessor.Init(static_cast<uint32_t>(board), e2prom_kind::kDeviceAddress, clock, size) ||
        accessor.GetSize() == 0)
        return ERROR_EEPROM_ERASE_FAILED;
    if (length == 0)
        length = accessor.GetSize();
    const std::vector<uint8_t> zeros(length, 0);
    return _writeE2PromLow(board, clock, e2prom_kind::kWriteAddressByte, offset, zeros.data(),
                           static_cast<int>(length), nullptr);
}

constexpr int kDestroyOffset = 64;
constexpr uint32_t kDestroyLength = 20;

} // namespace

int32_t EraseEEProm(int board, int32_t kind) { return WriteZeros(board, kind, 0, 0); }

int32_t destroyEEPROM(int board, int32_t kind)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "destroyEEPROM", "", "");
    return WriteZeros(board, kind, kDestroyOffset, kDestroyLength);
}
