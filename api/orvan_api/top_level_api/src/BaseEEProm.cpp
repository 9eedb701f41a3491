/*
 * Exports the EEPROM XML documents held by a board object to files in the system XML folder,
 * merges self-calibration data into a base document, and answers the commands that write, erase or
 * restore the EEPROMs. The functions take a board number and look the board object up through the
 * board manager; its documents are the source of what is saved or written. Where the image access
 * is not available, the checks on board index, document and simulation still run first, so their
 * codes win over ERR_FUNCTION_NOT_IMPLEMENTED.
 */
#include "BaseEEProm.h"

#include "ApiErrorCodes.h"
#include "BoardBaseE2Prom.h"
#include "FilePaths.h"
#include "XMLBase.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <exception>
#include <string>

ORVAN_SOURCE_TAG();

namespace {

// Board 2 with suffix "_ConEEProm.XML" gives "<folder>/Board2_ConEEProm.XML".
std::string BoardFile(const std::string& folder, int board, const char* suffix)
{
    return folder + "/Board" + std::to_string(board) + suffix;
}

} // namespace

int32_t BaseEEProm2File(int board)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const XmlDocumentPtr base = object->getBaseE2PromXML().document;
    const XmlDocumentPtr selfCal = object->getSelfCalE2PromXML().document;
    // Both documents must be present before anything is written, so a board that has just one of
    // them leaves no half pair of files behind.
    if (!base || !selfCal)
        return ERROR_BASEEEPROM_FILE_NULL;
    try {
        std::string folder;
        if (GetSystemXMLFolder(folder) != ERR_NONE)
            return ERR_INTERNAL_ERROR;
        // Both saves are tried before either result is tested: a failed master file does not keep
        // the self-calibration file from being written.
        const bool masterSaved =
            SaveXML(*base, BoardFile(folder, board, "_BaseEEProm_Master.XML"), pugi::format_indent);
        const bool selfCalSaved =
            SaveXML(*selfCal, BoardFile(folder, board, "_BaseEEProm_Selfcal.XML"), pugi::format_indent);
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
    // The board lookup stays outside the try, so an exception from it reaches the caller, while
    // one from the folder query or the save becomes ERR_INTERNAL_ERROR.
    try {
        std::string folder;
        if (GetSystemXMLFolder(folder) != ERR_NONE)
            return ERR_INTERNAL_ERROR;
        if (!SaveXML(*con, BoardFile(folder, board, "_ConEEProm.XML"), pugi::format_indent))
            return ERR_INTERNAL_ERROR;
    } catch (const std::exception&) {
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t CreateEEPromBackupFiles(int board, bool /*forceBase*/, bool /*forceCon*/)
{
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    // Simulation counts as success, but only after the manager check, so a call without a board
    // manager fails in simulation too.
    if (SimulationActive)
        return ERR_NONE;
    OrvanBoardMgr::Instance().getBoardAt(board);
    // Backups are written from contents read from a board's EEPROM; the
    // EEPROM image reader is not part of this build.
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

bool MergeSelfCalNode(pugi::xml_document& base, const pugi::xml_document& selfCal)
{
    // Copies BoardInfo/SelfCal from the self-calibration document into BoardInfo of the base
    // document. If either node is missing the base stays unchanged and the result is false.
    pugi::xml_node target = base.document_element().child("BoardInfo");
    const pugi::xml_node source = selfCal.document_element().child("BoardInfo").child("SelfCal");
    if (!target || !source)
        return false;
    // An existing SelfCal node is replaced where it stands; appending again would leave two of
    // them after a repeated merge.
    if (pugi::xml_node old = target.child("SelfCal"))
        return static_cast<bool>(xpugi::replace_child(target, source, old));
    return static_cast<bool>(target.append_copy(source));
}

// This build writes no backup files (CreateEEPromBackupFiles), so none can
// exist.
bool HaveEEPROMBackup(int /*board*/, int /*part*/, std::string& name)
{
    name.clear();
    return false;
}

int32_t ConEEProm2Stream(int board, std::vector<uint8_t>& image)
{
    // Cleared before the checks, so a caller that ignores the result finds an empty image rather
    // than earlier bytes.
    image.clear();
    if (!OrvanBoardMgr::Instance().getBoardAt(board)->getConE2PromXML().document)
        return ERROR_CONEEPROM_FILE_NULL;
    // The EEPROM image builder is not part of this build.
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

// --- Writing the EEPROMs ---------------------------------------------------------

namespace {

// The EEPROM images are built and written through the board's EEPROM
// manager and chip access, which boards do not carry on this build.
int32_t NotAvailable(int board)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

OrvanBoard* Board(int board) { return OrvanBoardMgr::Instance().getBoard(board); }

} // namespace

int32_t BaseEEProm2EEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int boardno = %d,", board);
    ORVAN_LOG_SCOPE("BaseEEProm2EEProm", args.c_str());
    const int32_t written = WriteBoardBaseE2Prom(*Board(board));
    ORVAN_LOG_RESULT(written);
    // The backup is tried even when the write failed; both results are logged and then merged.
    const int32_t backup = CreateEEPromBackupFiles(board, true, false);
    ORVAN_LOG_RESULT(backup);
    return CombineResults(written, backup);
}

int32_t ConEEProm2EEProm(int board, int /*mode*/) { return NotAvailable(board); }

int32_t WriteBaseEEPromSelfCal(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = Board(board);
    // The feature list is applied to the board before the self-calibration part is written. The
    // document test stands first, so a board without a base document does not reach
    // ApplyBoardFeatureList.
    if (!object->getBaseE2PromXML().document || !ApplyBoardFeatureList(*object))
        return ERROR_BASEEEPROM_WRITE_ERROR;
    return WriteBoardBaseE2PromSelfCal(*object);
}

int32_t RestoreBaseEEPromFromBackupFile(int board)
{
    // Tested before the board number, unlike in the erase functions below: in simulation a restore
    // succeeds for any number.
    if (SimulationActive)
        return ERR_NONE;
    return NotAvailable(board);
}

int32_t DestroyBaseEEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return SimulationActive ? static_cast<int32_t>(ERR_NONE) : NotAvailable(board);
}

int32_t EraseBaseEEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return SimulationActive ? static_cast<int32_t>(ERR_NONE) : NotAvailable(board);
}

int32_t EraseConEEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // A board without connector contents is refused in simulation as well, because this test
    // precedes the simulation answer.
    if (!Board(board)->getConE2PromXML().document)
        return ERROR_CONEEPROM_FILE_NULL;
    return SimulationActive ? static_cast<int32_t>(ERR_NONE) : NotAvailable(board);
}
