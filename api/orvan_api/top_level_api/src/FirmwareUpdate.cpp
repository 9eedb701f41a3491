#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "FirmwareUpdate.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ApiSupport.h"
#include "ChannelPropSupport.h"
#include "FilePaths.h"
#include "HardwareChecks.h"
#include "XMLSupport.h"
#include "orvan_board_prop.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <strings.h>
#include <system_error>

namespace {

xpugi::shared_document FirmwareListing()
{
    std::string path;
    return LoadListingXML("FirmwareListing.xml", path);
}

int32_t CheckBoard(int board) { return board < 0 || board >= kBoardRecordCount ? ERR_BOARD_NOT_FOUND : ERR_NONE; }

// The History of the firmware to write for the board's part: 260009 without
// the listing.
int32_t FindFirmwareFile(int board, const std::string&, uint32_t, bool, bool, std::string& fileName)
{
    fileName.clear();
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    if (!FirmwareListing())
        return ERROR_LISTING_FILE_NOT_FOUND;
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

// The flash updater writes the file into the board's configuration flash.
int32_t RunFirmwareUpdate(int, const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return WARNING_FIRMWARE_PATH_NOT_FOUND;
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

// A revision in hexadecimal at the start of the text ("%X"); none when no
// digit starts it or the number leaves 32 bits.
std::optional<uint32_t> LeadingHex(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return std::nullopt;
    if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0)
        at += 2;
    uint64_t value = 0;
    const size_t first = at;
    for (; at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 16 + static_cast<uint64_t>(std::stoi(text.substr(at, 1), nullptr, 16));
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    if (at == first)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

int32_t SetFWUpdate_Str(const TARGETINFO& target, const TARGETINFO& part, const char*, const char* text)
{
    const int board = target.index;
    int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    if (BoardProps[board].acqRunning)
        return ERR_BOARD_ALREADY_STARTED;
    if (!text)
        return ERR_PARAM_INVALID;
    const std::string value(text);
    std::string fileName;
    if (value.empty() || strcasecmp(value.c_str(), "force") == 0) {
        rc = FindFirmwareFile(board, part.word, 0, false, !value.empty(), fileName);
        return rc != ERR_NONE || fileName.empty() ? rc : ERR_FUNCTION_NOT_IMPLEMENTED;
    }
    // A listing file name (the listing names them with a folder) is looked up
    // among the listing's histories; without the listing it is a path.
    const std::filesystem::path path(value);
    if (path.has_extension() && path.has_stem()) {
        if (path.has_root_path() && path.has_parent_path())
            return RunFirmwareUpdate(board, path);
        if (!path.has_root_path() && !path.has_parent_path()) {
            char module[4096];
            if (!GetApiModuleFileName(module, sizeof module))
                return WARNING_FIRMWARE_PATH_NOT_FOUND;
            return RunFirmwareUpdate(board, std::filesystem::path(module).parent_path() / path);
        }
        return ERR_PARAM_INVALID;
    }
    const auto wanted = LeadingHex(value);
    if (!wanted)
        return ERR_PARAM_INVALID;
    return FindFirmwareFile(board, part.word, *wanted, true, false, fileName);
}

int32_t GetFWCheck_Str(const TARGETINFO& target, const TARGETINFO& part, const char*, std::string& result)
{
    return AddFirmwareVersionInfo(target.index, part.index, part.word, result);
}

int32_t GetFWRevision_Str(const TARGETINFO& target, const TARGETINFO&, const char*, std::string&)
{
    const int32_t rc = CheckBoard(target.index);
    if (rc != ERR_NONE)
        return rc;
    if (!FirmwareListing())
        return ERROR_LISTING_FILE_NOT_FOUND;
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

int32_t GetFirmwareFileListing_Str(int, int, std::string& result)
{
    const xpugi::shared_document listing = FirmwareListing();
    if (!listing) {
        LogResultCode(ERR_INTERNAL_ERROR, s_SourceTag, "GetFirmwareFileListing_Str");
        return ERR_INTERNAL_ERROR;
    }
    pugi::xml_document document;
    pugi::xml_node files = document.append_child("FileList");
    for (const pugi::xml_node key : listing->document_element().children("KEY"))
        for (const pugi::xml_node history : key.children("History"))
            if (const pugi::xml_node name = history.child("FileName"))
                xpugi::set_text(files.append_child("File"), xpugi::node_text(name));
    result = xpugi::document_to_string(document, false);
    return ERR_NONE;
}

// The board checks receive the board, the part's index and name and the value.
template <int32_t (*Check)(int, int, const std::string&, const std::string&)>
int32_t SetBoardCheck_Str(const TARGETINFO& target, const TARGETINFO& part, const char*, const char* text)
{
    return Check(target.index, part.index, part.word, text ? text : "");
}

template <int32_t (*Results)(int, int, const std::string&, std::string&)>
int32_t GetBoardCheck_Str(const TARGETINFO& target, const TARGETINFO& part, const char*, std::string& result)
{
    return Results(target.index, part.index, part.word, result);
}

int32_t GetFWUpdate_Str(const TARGETINFO&, const TARGETINFO&, const char*, std::string&)
{
    return ERR_COMMAND_NOT_ALLOWED;
}
int32_t SetFWCheck_Str(const TARGETINFO&, const TARGETINFO&, const char*, const char*)
{
    return ERR_COMMAND_NOT_ALLOWED;
}

constexpr ItemModes kOneBoard{EXPAND_REFUSE, nullptr, EXPAND_REFUSE, nullptr};
constexpr ItemModes kEachBoard{EXPAND_LIST, ExpandIndexList, EXPAND_PASS, nullptr};

constexpr ItemTableEntry TargetRow(int32_t (*setter)(const TARGETINFO&, const TARGETINFO&, const char*, const char*),
                                   int32_t (*getter)(const TARGETINFO&, const TARGETINFO&, const char*, std::string&),
                                   const char* name, const ItemModes& modes)
{
    return ItemRow(OperationByTarget<const char*>(setter, modes), OperationByTarget<std::string&>(getter, modes),
                   name);
}

// The firmware handlers answer for the part of one board: an all-boards
// target reaches them as parsed and they run once per board.
template <int32_t (*Setter)(const TARGETINFO&, const TARGETINFO&, const char*, const char*),
          int32_t (*Getter)(const TARGETINFO&, const TARGETINFO&, const char*, std::string&)>
constexpr ItemTableEntry EachBoardRow(const char* name)
{
    return ForEachTargetRow<Setter, Getter, kEachBoard>(name);
}

} // namespace

int32_t AddFirmwareVersionInfo(int board, int, const std::string& part, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    pugi::xml_document document;
    pugi::xml_node firmware = document.append_child("Firmware");
    char installed[16];
    FormatString(installed, sizeof installed, "%04X", static_cast<uint32_t>(BoardProps[board].identity.boardIdLow));
    xpugi::set_attribute(firmware, "InstalledVersion", installed);
    std::string fileName;
    const int32_t found = FindFirmwareFile(board, part, 0, false, false, fileName);
    result = xpugi::document_to_string(document, false);
    return found;
}

const ItemTableEntry FirmwareItemTable[] = {
    TargetRow(SetFWUpdate_Str, GetFWUpdate_Str, "FWUpdate", kOneBoard),
    EachBoardRow<SetFWCheck_Str, GetFWCheck_Str>("FWCheck"),
    EachBoardRow<SetFWCheck_Str, GetFWRevision_Str>("FWRevision"),
    TargetRow(SetBoardCheck_Str<DataTranferCheck_S>, GetBoardCheck_Str<GetDataTransferCheckResults>,
              "datatransfercheck", kPassModes),
    TargetRow(SetBoardCheck_Str<I2CCheck_S>, GetBoardCheck_Str<GetI2CCheckResults>, "i2ccheck", kPassModes),
    TargetRow(SetBoardCheck_Str<HardwareCheck_S>, GetBoardCheck_Str<CollectHardwareCheckResults>, "hardwarecheck",
              kPassModes),
    kItemTableEnd,
};

const ItemTableEntry FirmwareListingItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetCommandNotAllowed_Str),
            OperationByIndex<std::string&>(GetFirmwareFileListing_Str), "FileList"),
    kItemTableEnd,
};
