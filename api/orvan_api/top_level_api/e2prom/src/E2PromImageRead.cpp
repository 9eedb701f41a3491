/*
 * Reads the XML content of a board's base or connector EEPROM and repairs the EEPROM from a backup
 * file when that fails. DevReadEepromXmlFile checks the header, fetches the zipped stream 0 and
 * unzips it, taking the bytes from a given image or, with a null stream, from the chip. On failure
 * outside the simulation, _getEEPromXML looks for a backup by the serial the board object holds,
 * writes it back and returns its text as a document. The functions returning documents give an
 * empty one, not null, when there is no content.
 */
#include "E2PromCommands.h"

#include "ApiErrorCodes.h"
#include "E2PromAccess.h"
#include "E2PromMgr.h"
#include "FilePaths.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "platform/clock.h"
#include "source_tag.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

ORVAN_SOURCE_TAG();

namespace fs = std::filesystem;

namespace {

// These codes tell the caller of DevReadEepromXmlFile which step failed: header, data fetch,
// unzipping or the ZIP buffer.
constexpr int32_t kHeaderCheckFailed = -10;
constexpr int32_t kDataFetchFailed = -12;
constexpr int32_t kUnzipFailed = -15;
constexpr int32_t kZipBufferFailed = -1200;

void LogError(const char* function, const char* text) { ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", text); }

bool Detected(int board) { return BoardCount > 0 && board >= 0 && board <= BoardCount - 1; }

// Empty text fails as well, which is what the header parser leaves for a serial that is not
// hexadecimal.
bool IsHexSerial(const std::string& serial)
{
    return serial.size() == 8 &&
           std::all_of(serial.begin(), serial.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Largest ZIP stream 0 an EEPROM of this clock source can hold.
uint32_t StreamLimit(uint32_t clock)
{
    // Any clock source other than the connector's gets the base EEPROM's size.
    const uint32_t size = clock == e2prom_kind::kConClock ? e2prom_kind::kConSize : e2prom_kind::kBaseSize;
    return size - e2prom_format::kPrimaryHeaderSize;
}

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative char values,
    // which file names with non-ASCII letters can contain.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first: for a shorter text the subtraction would wrap and compare would
    // throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

xpugi::shared_document Parse(const E2PromBuffer& text)
{
    auto document = std::make_shared<pugi::xml_document>();
    if (!text || text->Size() == 0)
        return document;
    const char* chars = reinterpret_cast<const char*>(text->Data());
    // The text buffers end with a zero byte, like the one ImageOfDocumentFile appends; the parser
    // gets the text without it.
    if (!document->load_buffer(chars, text->Size() - 1)) {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" const char* xml_stream->CPtr() = '%s' (0x%p),", chars, static_cast<const void*>(chars));
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "_getEEPromXML", args.c_str(), "Failed to parse XML document");
        // pugixml keeps the nodes parsed before an error. The reset drops them, so callers see an
        // empty document and not half of one.
        document->reset();
    }
    return document;
}

} // namespace

// Looks only at the first kVersion1HeaderSize bytes, enough for the serial and the length of
// stream 0 in either header version. On failure the file size is 0 and serial keeps its former
// value.
int32_t DevCheckEepromHeader(int board, int* fileSize, uint32_t clock, const uint8_t* stream, size_t streamSize,
                             std::string& serial)
{
    if (!fileSize)
        return ERR_PARAM_INVALID;
    *fileSize = 0;
    const E2PromBuffer header = MakeE2PromBuffer(e2prom_format::kVersion1HeaderSize);
    if (!header)
        return ERR_INTERNAL_ERROR;
    if (stream) {
        if (streamSize < e2prom_format::kVersion1HeaderSize) {
            ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, "DevCheckEepromHeader", "", ErrorConstantToString(kHeaderCheckFailed));
            return kHeaderCheckFailed;
        }
        std::memcpy(header->Data(), stream, e2prom_format::kVersion1HeaderSize);
    } else {
        E2PromAccess_24LCXX accessor;
        uint32_t read = 0;
        if (!accessor.Init(static_cast<uint32_t>(board), e2prom_kind::kDeviceAddress, clock, 0) ||
            !accessor.Read(header, 0, e2prom_format::kVersion1HeaderSize, &read) ||
            read != e2prom_format::kVersion1HeaderSize) {
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "DevCheckEepromHeader", "", "E2Prom Header Read failed");
            return ERR_INTERNAL_ERROR;
        }
    }
    E2PromHeader parsed;
    if (!parsed.ProcessPrimaryBinStream(header) || parsed.GetFileCount() == 0)
        return ERR_INTERNAL_ERROR;
    // The size is handed out as an int, so larger values are refused: 0xFFFFFFFF would otherwise
    // turn into -1.
    const uint32_t size = parsed.GetFileInfo(0).size;
    if (size > static_cast<uint32_t>(INT32_MAX))
        return ERR_INTERNAL_ERROR;
    *fileSize = static_cast<int>(size);
    serial = parsed.GetSerial();
    return ERR_NONE;
}

// Copies stream 0, which starts behind the primary header, into data; the caller must provide
// fileSize bytes. A size of 0 is valid and allows a null data pointer.
int32_t DevGetEepromData(int board, int fileSize, uint8_t* data, uint32_t clock, const uint8_t* stream,
                         size_t streamSize)
{
    if (fileSize < 0 || (fileSize > 0 && !data))
        return ERR_PARAM_INVALID;
    const uint32_t length = static_cast<uint32_t>(fileSize);
    if (stream) {
        // The image must hold the whole stream behind its header.
        if (streamSize < size_t{e2prom_format::kPrimaryHeaderSize} + length)
            return ERR_PARAM_INVALID;
        if (length)
            std::memcpy(data, stream + e2prom_format::kPrimaryHeaderSize, length);
        return ERR_NONE;
    }
    // The chip is read into a buffer of its own and copied only after a complete read, so a failed
    // transfer leaves the caller's data untouched.
    E2PromAccess_24LCXX accessor;
    const E2PromBuffer buffer = MakeE2PromBuffer(length);
    uint32_t read = 0;
    if (length > StreamLimit(clock) || !buffer ||
        !accessor.Init(static_cast<uint32_t>(board), e2prom_kind::kDeviceAddress, clock, 0) ||
        !accessor.Read(buffer, e2prom_format::kPrimaryHeaderSize, length, &read) || read != length) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "DevGetEepromData", "", "Read E2Prom failed");
        LogError("DevGetEepromData", ErrorConstantToString(ERR_INTERNAL_ERROR));
        return ERR_INTERNAL_ERROR;
    }
    if (length)
        std::memcpy(data, buffer->Data(), length);
    return ERR_NONE;
}

int32_t DevUnzipEepromXmlStream(const E2PromBuffer& zip, E2PromBuffer& output)
{
    if (!zip) {
        LogError("DevUnzipEepromXmlStream", ErrorConstantToString(ERR_INTERNAL_ERROR));
        return ERR_INTERNAL_ERROR;
    }
    // Unzipped into a local, so output keeps its former buffer when the stream is damaged.
    E2PromBuffer text;
    if (!UnzipSingleEntry(*zip, text))
        return ERR_INTERNAL_ERROR;
    output = text;
    return ERR_NONE;
}

int32_t DevReadEepromXmlFile(int board, int32_t kind, E2PromBuffer& output, uint32_t clock, const uint8_t* stream,
                             size_t streamSize)
{
    static const char* const kFunction = "DevReadEepromXmlFile";
    int zipLength = 0;
    std::string serial;
    const bool headerRead = DevCheckEepromHeader(board, &zipLength, clock, stream, streamSize, serial) == ERR_NONE;
    // The connector's header serial is the one its EEPROM holds now: an
    // erased EEPROM has none, so no backup is looked for it.
    if (kind == E2PROM_TYPE_CON && !stream && OrvanBoardMgr::Exists() && Detected(board) && !headerRead)
        OrvanBoardMgr::Instance().getBoardAt(board)->setConE2PromHeaderSerial(std::string());
    if (!headerRead) {
        LogError(kFunction, "Check EEPROM Header Error!");
        return kHeaderCheckFailed;
    }
    // Stored before the data is fetched, so that HaveEEPROMBackup can still find the connector's
    // backup when the fetch or the unzipping below fails. A serial that is not 8 hexadecimal
    // digits leaves the board's value alone.
    if (kind == E2PROM_TYPE_CON && OrvanBoardMgr::Exists() && IsHexSerial(serial) && Detected(board))
        OrvanBoardMgr::Instance().getBoardAt(board)->setConE2PromHeaderSerial(serial);
    // A length from the EEPROM is bounded by what its image can hold before
    // anything is allocated.
    const uint32_t limit = stream ? static_cast<uint32_t>(std::min<size_t>(streamSize, UINT32_MAX)) : StreamLimit(clock);
    // A length beyond the limit gives a null buffer and ends in the same error as a failed
    // allocation. For a given image the limit is its total size; DevGetEepromData then also
    // accounts for the header.
    const E2PromBuffer zip =
        static_cast<uint32_t>(zipLength) <= limit ? MakeE2PromBuffer(static_cast<uint32_t>(zipLength)) : nullptr;
    if (!zip || zip->Size() != static_cast<uint32_t>(zipLength)) {
        LogError(kFunction, "Memory Allocation Error!");
        return kZipBufferFailed;
    }
    if (DevGetEepromData(board, zipLength, zip->Data(), clock, stream, streamSize) != ERR_NONE) {
        LogError(kFunction, "Get EEPROM Data Error!");
        return kDataFetchFailed;
    }
    if (DevUnzipEepromXmlStream(zip, output) != ERR_NONE) {
        LogError(kFunction, "temp EEPROM.zip file UNZIP Error!");
        return kUnzipFailed;
    }
    return ERR_NONE;
}

namespace {

constexpr char kGetEEPromXMLSignature[] =
    "class boost::shared_ptr<class pugi::xml_document> __cdecl _getEEPromXML(int,enum _eEEPromType,const unsigned "
    "char *,unsigned int)";

// The repair's record: a command-log line as a call of _getEEPromXML with
// 240001 and the board's message, and the short text at the unconditional
// level.
void LogRepair(int board, const char* name, const char* outcome)
{
    const std::string message = "Board" + std::to_string(board) + " " + name + " " + outcome;
    if (LogApiCallPossible() && LogApiCallTraced(ERROR_E2PROM_I2C_ERROR))
        LogApiCall(ERROR_E2PROM_I2C_ERROR, platform::MonotonicMilliseconds(), kGetEEPromXMLSignature, board, 0, 0,
                   message.c_str(), "", "");
    ORVAN_LOG_ONCE(LOG_LEVEL_ALWAYS, "_getEEPromXML", "", outcome);
}

} // namespace

// The result is never null: callers tell failure by the missing root element. An undetected board
// or unknown kind returns before anything is read.
xpugi::shared_document _getEEPromXML(int board, int32_t kind, const uint8_t* stream, uint32_t size)
{
    uint32_t clock = 0;
    uint32_t eepromSize = 0;
    if (!Detected(board) || !e2prom_kind::Describe(kind, clock, eepromSize))
        return std::make_shared<pugi::xml_document>();
    E2PromBuffer text;
    if (DevReadEepromXmlFile(board, kind, text, clock, stream, size) == ERR_NONE)
        return Parse(text);
    // No repair in the simulation: an unreadable EEPROM just gives an empty document, and no
    // backup is searched for or written.
    if (SimulationActive)
        return std::make_shared<pugi::xml_document>();

    const char* name = kind == E2PROM_TYPE_BASE ? "base" : "con";
    std::string path;
    if (!HaveEEPROMBackup(board, kind, path)) {
        LogRepair(board, name, "Eprom Zip file corrupted but no backup found");
        return std::make_shared<pugi::xml_document>();
    }
    E2PromBuffer restored;
    // On success the text comes from the backup itself; the EEPROM is not read a second time.
    if (RestoreEEPROMBackup(board, kind, path, restored)) {
        LogRepair(board, name, "Eprom Zip file corrupted but restored successfully");
        return Parse(restored);
    }
    LogRepair(board, name, "Eprom Zip file corrupted and could not be restord");
    // A valid backup whose write failed still gives its document.
    return restored ? Parse(restored) : std::make_shared<pugi::xml_document>();
}

xpugi::shared_document GetConEEPromXML(int board)
{
    if (!Detected(board))
        return std::make_shared<pugi::xml_document>();
    return _getEEPromXML(board, E2PROM_TYPE_CON, nullptr, 0);
}

// Looks for an .xml file whose name ends in the kind and the header serial, ignoring case. For a
// base EEPROM with serial 0012AB34, "x_Base_0012ab34.XML" matches and "x_con_0012AB34.xml" does
// not. The first match in directory order is taken, and that order is unspecified. Path is set
// only when a file is found.
bool HaveEEPROMBackup(int board, int32_t kind, std::string& path)
{
    if (!OrvanBoardMgr::Exists() || !Detected(board))
        return false;
    const OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    std::string serial;
    std::string pattern;
    if (kind == E2PROM_TYPE_BASE) {
        serial = object->getBaseE2PromHeaderSerial();
        pattern = "_base_" + serial;
    } else if (kind == E2PROM_TYPE_CON) {
        serial = object->getConE2PromHeaderSerial();
        pattern = "_con_" + serial;
    }
    // An unknown kind ends here too. Going on without a serial would leave the bare pattern
    // "_base_" or "_con_", which does not identify an EEPROM.
    if (serial.empty()) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "HaveEEPROMBackup", "", "Failed because no serial number in EEPROM Header");
        return false;
    }
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" std::string ser_no = '%s',", serial.c_str());
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "HaveEEPROMBackup", args.c_str(), "Looking for backup for serial number: ");

    std::string folder;
    if (GetBackupFolder(folder) != ERR_NONE)
        return false;
    pattern = Lower(pattern);
    std::error_code ec;
    // The error_code overloads make an unreadable folder end the search instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be determined is skipped and the loop
        // goes on.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const fs::path file = it->path().filename();
        if (Lower(file.extension().string()) == ".xml" && EndsWith(Lower(file.stem().string()), pattern)) {
            path = it->path().string();
            return true;
        }
    }
    return false;
}

namespace {

// Backup documents hold the uncompressed text of an EEPROM's content: far
// more than the EEPROM, but bounded before anything is read.
constexpr std::streamoff kBackupDocumentLimit = 16 * 1024 * 1024;

// Tests the leading tag only; whether the rest of the image is usable shows when
// DevReadEepromXmlFile reads it.
bool IsImage(const E2PromBuffer& bytes)
{
    return bytes->Size() >= e2prom_format::kTagLength &&
           std::memcmp(bytes->Data(), e2prom_format::kTag, e2prom_format::kTagLength) == 0;
}

// The image of a backup document and its text, when the file is a document
// with the content's BoardInfo.
bool ImageOfDocumentFile(int board, const E2PromBuffer& bytes, E2PromBuffer& image, E2PromBuffer& text)
{
    // The BoardInfo check keeps an unrelated XML file, which would parse just as well, from being
    // turned into an image.
    pugi::xml_document document;
    if (!document.load_buffer(bytes->Data(), bytes->Size()) || !document.document_element().child("BoardInfo"))
        return false;
    if (ImageOfBackupDocument(board, document, image) != ERR_NONE || !image)
        return false;
    // One byte more for the closing zero, because Parse leaves out the last byte of the buffer.
    // The sum cannot wrap, as the file is limited to kBackupDocumentLimit.
    text = MakeE2PromBuffer(bytes->Size() + 1);
    if (!text || text->Size() != bytes->Size() + 1)
        return false;
    std::memcpy(text->Data(), bytes->Data(), bytes->Size());
    text->Data()[bytes->Size()] = 0;
    return true;
}

} // namespace

// Returns true only when the backup was also written to the EEPROM. Output is filled before the
// write, so after false it may hold valid text, which _getEEPromXML still uses.
bool RestoreEEPROMBackup(int board, int32_t kind, const std::string& path, E2PromBuffer& output)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff length = in.tellg();
    // The upper bound also makes the cast to uint32_t below lossless, and a failed tellg, which
    // gives -1, is caught by the lower one.
    if (length <= 0 || length > kBackupDocumentLimit)
        return false;
    const E2PromBuffer bytes = MakeE2PromBuffer(static_cast<uint32_t>(length));
    if (!bytes || bytes->Size() != static_cast<uint32_t>(length))
        return false;
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes->Data()), length);
    if (in.gcount() != length)
        return false;
    // An image is written as it stands; a backup document (what the backups
    // of this library are) as the image of its content.
    E2PromBuffer image;
    if (IsImage(bytes)) {
        // Reading the image through the normal path does two things: it fills output, and it
        // proves that stream 0 unzips before the EEPROM is overwritten. The clock of 0 has no
        // effect, since the bytes come from the given stream.
        if (length > static_cast<std::streamoff>(e2prom_kind::kBaseSize) ||
            DevReadEepromXmlFile(board, kind, output, 0, bytes->Data(), bytes->Size()) != ERR_NONE)
            return false;
        image = bytes;
    } else if (!ImageOfDocumentFile(board, bytes, image, output)) {
        return false;
    }
    // The kind selects the EEPROM to write, while the image was built the same way for both.
    int32_t rc = ERR_NONE;
    if (kind == E2PROM_TYPE_BASE)
        rc = WriteBaseEEPromStream(board, image);
    else if (kind == E2PROM_TYPE_CON)
        rc = WriteConEEPromStream(board, image);
    if (rc != ERR_NONE) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "RestoreEEPROMBackup", "", "unable to re-persist file");
        // The failed write is reported; output keeps the backup's text.
        return false;
    }
    return true;
}
