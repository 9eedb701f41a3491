#include "BaseEEProm.h"

#include "ApiErrorCodes.h"
#include "BoardBaseE2Prom.h"
#include "BoardOpenXML.h"
#include "E2PromCommands.h"
#include "SelfCal.h"
#include "orvan_dev.h"
#include "FilePaths.h"
#include "XMLBase.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

ORVAN_SOURCE_TAG();

namespace {

std::string BoardFile(const std::string& folder, int board, const char* suffix)
{
    return folder + "/Board" + std::to_string(board) + suffix;
}

} // namespace

// The exports of the EEPROM documents are written anew by every rebuild of
// the board and never read back: they do not wait for the disk.
int32_t BaseEEProm2File(int board)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const XmlDocumentPtr base = object->getBaseE2PromXML().document;
    const XmlDocumentPtr selfCal = object->getSelfCalE2PromXML().document;
    if (!base || !selfCal)
        return ERROR_BASEEEPROM_FILE_NULL;
    try {
        std::string folder;
        if (GetSystemXMLFolder(folder) != ERR_NONE)
            return ERR_INTERNAL_ERROR;
        const bool masterSaved =
            SaveGeneratedXML(*base, BoardFile(folder, board, "_BaseEEProm_Master.XML"), pugi::format_indent);
        const bool selfCalSaved =
            SaveGeneratedXML(*selfCal, BoardFile(folder, board, "_BaseEEProm_Selfcal.XML"), pugi::format_indent);
        if (!masterSaved || !selfCalSaved)
            return ERR_INTERNAL_ERROR;
    } catch (const std::exception&) {
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t ConEEProm2File(int board)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const XmlDocumentPtr con = object->getConE2PromXML().document;
    if (!con)
        return ERROR_CONEEPROM_FILE_NULL;
    try {
        std::string folder;
        if (GetSystemXMLFolder(folder) != ERR_NONE)
            return ERR_INTERNAL_ERROR;
        if (!SaveGeneratedXML(*con, BoardFile(folder, board, "_ConEEProm.XML"), pugi::format_indent))
            return ERR_INTERNAL_ERROR;
    } catch (const std::exception&) {
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

namespace {

// The backup file of an EEPROM: written to a new file beside it, which
// replaces the old backup only once complete (SaveXML), so a failed write
// leaves the last good backup in place.
bool SaveBackup(const pugi::xml_document& document, const std::string& folder, const std::string& name)
{
    return SaveXML(document, folder + "/" + name + ".xml", pugi::format_indent);
}

// What names a backup file: texts read from EEPROMs and documents, made
// safe to be one file name.
std::string BaseBackupName(const std::string& board, const std::string& baseSerial)
{
    return SanitiseFileNamePart(board) + "_base_" + SanitiseFileNamePart(baseSerial);
}

std::string ConBackupName(const std::string& board, const std::string& baseSerial, const std::string& conSerial)
{
    return SanitiseFileNamePart(board) + "_" + SanitiseFileNamePart(baseSerial) + "_con_" +
           SanitiseFileNamePart(conSerial);
}

int32_t WriteBackups(int board, bool forceBase, bool forceCon)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const bool wasOpen = object->isOpen();
    if (!wasOpen && !OpenBoardDevice(board))
        return ERR_BOARD_NOT_OPEN;
    auto restoreOpenState = [&] {
        if (object->isOpen() != wasOpen) {
            if (wasOpen)
                OpenBoardDevice(board);
            else
                CloseBoardDevice(board);
        }
    };
    std::string folder;
    if (GetBackupFolder(folder) != ERR_NONE) {
        restoreOpenState();
        return ERR_INTERNAL_ERROR;
    }
    const std::string baseSerial = BaseSerialNumber(board);
    const std::string conSerial = ConSerialNumber(board);
    const std::string name = BoardProps[board].identity.boardName;
    std::string found;
    int32_t rc = ERR_NONE;

    if (object->getBaseE2PromSource() == E2PROM_SOURCE_E2PROM &&
        (forceBase || !HaveEEPROMBackup(board, E2PROM_TYPE_BASE, found))) {
        pugi::xml_document document;
        const XmlDocumentPtr base = object->getBaseE2PromXML().document;
        const XmlDocumentPtr selfCal = object->getSelfCalE2PromXML().document;
        if (base)
            document.reset(*base);
        if (!base || !selfCal || !MergeSelfCalNode(document, *selfCal))
            return ERR_INTERNAL_ERROR;
        if (!SaveBackup(document, folder, BaseBackupName(name, baseSerial)))
            rc = ERR_INTERNAL_ERROR;
    }
    if (rc == ERR_NONE && HasConEEProm(board) && (forceCon || !HaveEEPROMBackup(board, E2PROM_TYPE_CON, found))) {
        const XmlDocumentPtr con = object->getConE2PromXML().document;
        if (con && !SaveBackup(*con, folder, ConBackupName(name, baseSerial, conSerial)))
            rc = ERR_INTERNAL_ERROR;
    }
    restoreOpenState();
    return rc;
}

} // namespace

int32_t CreateEEPromBackupFiles(int board, bool forceBase, bool forceCon)
{
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    if (SimulationActive)
        return ERR_NONE;
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return WriteBackups(board, forceBase, forceCon);
}

bool MergeSelfCalNode(pugi::xml_document& document, const pugi::xml_document& selfCal)
{
    if (!document.document_element() || !selfCal.document_element())
        return false;
    pugi::xml_document work;
    work.reset(document);
    pugi::xml_node root = work.document_element();
    pugi::xml_node info = root.child("BoardInfo");
    const pugi::xml_node selfCalInfo = selfCal.document_element().child("BoardInfo");
    if (!info.child("SelfCal") && info && selfCalInfo)
        for (const pugi::xml_node child : selfCalInfo.children())
            info.append_copy(child);
    if (!root.child("SelfCal"))
        for (const pugi::xml_node node : selfCal.document_element().children("SelfCal"))
            root.append_copy(node);
    document.reset(work);
    return true;
}

bool SplitSelfCalNode(pugi::xml_document& document, pugi::xml_document& selfCal)
{
    pugi::xml_node root = document.document_element();
    if (!root)
        return false;
    selfCal.reset();
    pugi::xml_node target = selfCal.append_child(root.name());
    for (const pugi::xml_attribute attribute : root.attributes())
        target.append_copy(attribute);
    std::vector<pugi::xml_node> nodes;
    for (const pugi::xml_node node : root.children("SelfCal"))
        nodes.push_back(node);
    if (nodes.empty()) {
        selfCal.reset();
        return true;
    }
    for (const pugi::xml_node node : nodes) {
        if (!target.append_copy(node)) {
            selfCal.reset();
            return false;
        }
        document.document_element().remove_child(node);
    }
    pugi::xml_node info = root.child("BoardInfo");
    if (const pugi::xml_node node = info.child("SelfCal")) {
        if (!target.append_child("BoardInfo").append_copy(node)) {
            selfCal.reset();
            return false;
        }
        info.remove_child(node);
    }
    return true;
}

int32_t ConEEProm2Stream(int board, std::vector<uint8_t>& image)
{
    image.clear();
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    E2PromBuffer buffer;
    const int32_t rc = ConEEProm2Stream(board, buffer);
    if (rc == ERR_NONE && buffer)
        image.assign(buffer->Data(), buffer->Data() + buffer->Size());
    return rc;
}

int32_t ConEEProm2Stream(int board, E2PromBuffer& image)
{
    const XmlDocumentPtr con = OrvanBoardMgr::Instance().getBoardAt(board)->getConE2PromXML().document;
    if (!con) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "ConEEProm2Stream", "", "ERROR_CONEEPROM_FILE_NULL");
        return ERROR_CONEEPROM_FILE_NULL;
    }
    pugi::xml_document copy;
    copy.reset(*con);
    return _generateBinStreamFromXML(board, E2PROM_TYPE_CON, copy, image);
}

// --- Writing the EEPROMs ---------------------------------------------------------

namespace {

OrvanBoard* Board(int board) { return OrvanBoardMgr::Instance().getBoard(board); }

void LogStep(const char* function, int32_t rc)
{
    if (rc != ERR_NONE)
        ORVAN_LOG_ONCE(rc < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, function, "", ErrorConstantToString(rc));
}

// Writes the base EEPROM from the board's documents. A new backup is
// forced only after a write that succeeded, so a failed write never
// replaces the last good backup; without forceBackup a backup is written
// only when none exists.
int32_t WriteBaseAndBackup(int board, bool forceBackup)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int boardno = %d,", board);
    ORVAN_LOG_SCOPE("BaseEEProm2EEProm", args.c_str());
    const int32_t written = WriteBoardBaseE2Prom(*Board(board));
    ORVAN_LOG_RESULT(written);
    if (written > 0)
        return written;
    const int32_t backup = CreateEEPromBackupFiles(board, forceBackup, false);
    ORVAN_LOG_RESULT(backup);
    return CombineResults(written, backup);
}

} // namespace

int32_t BaseEEProm2EEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return WriteBaseAndBackup(board, true);
}

int32_t ConEEProm2EEProm(int board, bool write)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    E2PromBuffer image;
    int32_t rc = ConEEProm2Stream(board, image);
    if (rc != ERR_NONE || !write)
        return rc;
    rc = WriteConEEPromStream(board, image);
    LogStep("ConEEProm2EEProm", rc);
    if (rc != ERR_NONE)
        return rc;
    rc = ConEEProm2File(board);
    LogStep("ConEEProm2EEProm", rc);
    if (rc != ERR_NONE)
        return rc;
    rc = CreateEEPromBackupFiles(board, false, true);
    LogStep("ConEEProm2EEProm", rc);
    return rc;
}

int32_t WriteBaseEEPromSelfCal(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = Board(board);
    if (!object->getBaseE2PromXML().document || !ApplyBoardFeatureList(*object))
        return ERROR_BASEEEPROM_WRITE_ERROR;
    return WriteBoardBaseE2PromSelfCal(*object);
}

int32_t RestoreBaseEEPromFromBackupFile(int board)
{
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    if (SimulationActive)
        return ERR_NONE;
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = Board(board);
    const std::string serial = object->getBaseE2PromHeaderSerial();
    std::string path;
    if (serial.empty() || serial == "12345678" || !HaveEEPROMBackup(board, E2PROM_TYPE_BASE, path))
        return ERROR_BASEEEPROM_NO_BACKUP_FILE;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ERROR_BASEEEPROM_NO_BACKUP_FILE;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto document = std::make_shared<pugi::xml_document>();
    if (!document->load_buffer(text.data(), text.size()))
        return ERROR_BASEEEPROM_NO_BACKUP_FILE;
    auto selfCal = std::make_shared<pugi::xml_document>();
    if (!SplitSelfCalNode(*document, *selfCal))
        return ERROR_BASEEEPROM_NO_BACKUP_FILE;
    object->setBaseE2PromXML(document, E2PROM_SOURCE_E2PROM);
    if (selfCal->document_element())
        object->setSelfCalE2PromXML(selfCal, E2PROM_SOURCE_E2PROM);
    else
        ResetSelfCal(board);
    // The backup restored from stays as it is: it already holds this content.
    const int32_t rc = WriteBaseAndBackup(board, false);
    return rc <= 0 ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERROR_BASEEEPROM_WRITE_ERROR);
}

// The destroy command keeps the header (and its serial) and breaks ZIP
// stream 0: the board is unusable until its content is restored.
int32_t DestroyBaseEEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return SimulationActive ? static_cast<int32_t>(ERR_NONE) : destroyEEPROM(board, E2PROM_TYPE_BASE);
}

int32_t EraseBaseEEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return SimulationActive ? static_cast<int32_t>(ERR_NONE) : EraseEEProm(board, E2PROM_TYPE_BASE);
}

int32_t EraseConEEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (SimulationActive)
        return ERR_NONE;
    if (!HasConEEProm(board))
        return ERROR_CONEEPROM_FILE_NULL;
    return EraseEEProm(board, E2PROM_TYPE_CON);
}
