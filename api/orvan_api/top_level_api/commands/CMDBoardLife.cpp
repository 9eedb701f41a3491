#include "CMDBoardLife.h"

#include "ApiConfig.h"
#include "ApiErrorCodes.h"
#include "AcqPropDefaults.h"
#include "ApiStrCommands.h"
#include "BoardInit.h"
#include "BoardOpenXML.h"
#include "BoardReset.h"
#include "BoardSaveLoad.h"
#include "CMDSupport.h"
#include "InstalledOnce.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "uni_threadpool.h"

#include <stdexcept>
#include <string>
#include <vector>

// The handlers' records name the command dispatcher's file, as they did
// before the handlers moved to files of their own.
namespace { [[maybe_unused]] const char* const s_SourceTag = "CMDFunctions.cpp"; }

using namespace cmd_support;

namespace {

constinit InstalledOnce<BoardLifePoolReader> g_poolReader;

uni::ThreadPool& BoardLifePool()
{
    const BoardLifePoolReader* reader = g_poolReader.get();
    if (!reader || !*reader)
        throw std::runtime_error("Singleton not instantiated");
    return (*reader)();
}

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

} // namespace

void InstallBoardLifePool(BoardLifePoolReader reader) { g_poolReader.install(reader); }

int32_t CmdOpenBoard(int board, int commandId, int value)
{
    LogHandlerCall("CmdOpenBoard", board, commandId, value);
    LogLine(LOG_LEVEL_DEBUG, "CmdOpenBoard() - start", "CmdOpenBoard", board);
    OrvanBoard* object = Manager().getBoard(board);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    BOARD_PROP& record = BoardProps[board];

    if (!record.open && !OpenBoardDevice(board)) {
        LogResult(ERR_BOARD_CANNOT_OPEN, "CmdOpenBoard", board);
        return ERR_BOARD_CANNOT_OPEN;
    }
    int32_t rc;
    int32_t last;
    if (!object->getPropertiesXML()) {
        LogResult(ERR_INTERNAL_ERROR, "CmdOpenBoard", board);
        last = InitBoardHighLevel(board);
        LogResult(last, "CmdOpenBoard", board);
        rc = CombineResults(ERR_INTERNAL_ERROR, last);
    } else {
        const int32_t init = InitBoardHighLevel(board);
        LogResult(init, "CmdOpenBoard", board);
        // A board that was never reset holds its record's zeros where the
        // model gives no default (a source divider of 0, the clock from
        // TRIG0), and the default configuration sets only what the model
        // gives: its acquisition settings take the logical reset's defaults
        // first, the not-used marker included, as after a reset or a reopen.
        if (!record.logicalResetDone)
            LogResult(LoadAcqPropDefaults(board), "CmdOpenBoard", board);
        last = nested::SetParamStruct_str(BoardTarget(board), "DefaultConfig", "");
        LogResult(last, "CmdOpenBoard", board);
        rc = CombineResults(init, last);
    }
    if (last == ERR_NONE && record.identity.prepareError != ERR_NONE)
        rc = CombineResults(rc, record.identity.prepareError);
    LogLine(LOG_LEVEL_DEBUG, "CmdOpenBoard() - end", "CmdOpenBoard", board);
    return rc;
}

int32_t CmdCloseBoard(int board, int commandId, int value)
{
    LogHandlerCall("CmdCloseBoard", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    BOARD_PROP& record = BoardProps[board];
    if (record.open != 1)
        return WARNING_BOARD_NOT_OPEN;

    int32_t saved = ERR_NONE;
    if (record.logicalResetDone) {
        // Saved while the board is still open: "Board<n>_Config.XML".
        saved = SaveBoardConfigFile(board);
        LogResult(saved, "CmdCloseBoard", board);
    }
    // A board whose driver host went away takes no reset: nothing would
    // reach it, and the reset's settle waits would hold the close. It is
    // closed and answers that it is no longer there.
    const int32_t reset = BoardDeviceGone(board) ? static_cast<int32_t>(ERR_BOARD_NOT_AVAILABLE) : ResetBoard(board, false);
    LogResult(reset, "CmdCloseBoard", board);
    if (!CloseBoardDevice(board)) {
        LogResult(ERR_BOARD_CANNOT_CLOSE, "CmdCloseBoard", board);
        return ERR_BOARD_CANNOT_CLOSE;
    }
    if (reset > 0)
        return reset;
    if (saved > 0)
        return saved;
    return ERR_NONE;
}

int32_t CmdResetBoard(int board, int commandId, int value)
{
    LogHandlerCall("CmdResetBoard", board, commandId, value);
    return ResetBoard(board, true);
}

int32_t CmdReinitBoard(int board, int commandId, int value)
{
    LogHandlerCall("CmdReinitBoard", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = BoardObject(board);
    BOARD_PROP& record = BoardProps[board];
    if (record.open) {
        const int32_t closed = CmdCloseBoard(board, 0, 0);
        if (closed != ERR_NONE)
            return closed > 0 ? closed : static_cast<int32_t>(ERR_NONE);
    }
    const BOARD_PROP kept = record;
    InitBoardProp(record);
    object->reset();
    object->releaseXMLDocuments();
    CopyBoardPropIdentity(record, kept);

    // The board object decides from its own status whether the board can be
    // opened again, whatever the rebuild answered.
    LogResult(RebuildBoard(board), "CmdReinitBoard", board);
    int32_t rc = object->initialize();
    if (rc == ERR_NONE)
        rc = CmdOpenBoard(board, 0, 0);
    return rc > 0 ? rc : static_cast<int32_t>(ERR_NONE);
}

namespace {

using SingleBoardHandler = int32_t (*)(int, int, int);

// Runs the handler for every detected board (only the open ones when asked)
// and merges the results in ascending board order, whether the boards ran
// one after the other or on the pool.
int32_t ForAllBoards(SingleBoardHandler handler, bool openOnly)
{
    OrvanConfig& config = OrvanConfig::Instance();
    uni::ThreadPool& pool = BoardLifePool();
    const int count = BoardCount < kMaxBoards ? BoardCount : kMaxBoards;
    std::vector<int> boards;
    for (int b = 0; b < count; ++b)
        if (!openOnly || BoardProps[b].open)
            boards.push_back(b);

    std::vector<int32_t> results(boards.size(), ERR_NONE);
    if (count >= 2 && config.getBool(config_keys::ThreadEnabled) && pool.IsActive()) {
        for (size_t i = 0; i < boards.size(); ++i) {
            int32_t* slot = &results[i];
            const int b = boards[i];
            // A job that throws counts as failed; the pool only logs it.
            *slot = ERR_INTERNAL_ERROR;
            pool.Post([handler, b, slot] { *slot = handler(b, 0, 0); });
        }
        pool.WaitAll();
    } else {
        for (size_t i = 0; i < boards.size(); ++i)
            results[i] = handler(boards[i], 0, 0);
    }
    int32_t rc = ERR_NONE;
    for (int32_t r : results)
        rc = CombineResultsLastNonZero(rc, r);
    return rc;
}

} // namespace

int32_t CmdOpenBoardAll(int board, int commandId, int value)
{
    LogHandlerCall("CmdOpenBoardAll", board, commandId, value);
    return ForAllBoards(CmdOpenBoard, false);
}

int32_t CmdCloseBoardAll(int board, int commandId, int value)
{
    LogHandlerCall("CmdCloseBoardAll", board, commandId, value);
    return ForAllBoards(CmdCloseBoard, false);
}

int32_t CmdResetBoardAll(int board, int commandId, int value)
{
    LogHandlerCall("CmdResetBoardAll", board, commandId, value);
    return ForAllBoards(CmdResetBoard, true);
}
