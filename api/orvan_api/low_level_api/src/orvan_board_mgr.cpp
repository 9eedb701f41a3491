#include "orvan_board_mgr.h"

#include "orvan_dev.h"
#include "orvan_dev_enc.h"
#include "orvan_dev_transport.h"
#include "logging.h"
#include "source_tag.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

ORVAN_SOURCE_TAG();

OrvanBoardMgr::OrvanBoardMgr()
{
    try {
        createBoards();
    } catch (...) {
        m_boards.clear();
        throw;
    }
}

OrvanBoardMgr::~OrvanBoardMgr() = default;

void OrvanBoardMgr::createBoards()
{
    m_boards.clear();
    m_boards.reserve(kBoardRecordCount);
    for (int i = 0; i < kBoardRecordCount; ++i) {
        m_boards.push_back(std::make_shared<OrvanBoard>());
        InitBoardProp(BoardProps[i]);
        m_boards.back()->attach(i, &BoardProps[i]);
    }
    BoardCount = 0;
}

void OrvanBoardMgr::releaseBoards()
{
    m_boards.clear();
    BoardCount = 0;
}

bool OrvanBoardMgr::scanBoards()
{
    // A failed count means no devices; devices beyond the table are ignored.
    int count = GetDeviceCount();
    if (count < 0)
        count = 0;
    if (count > kMaxBoards)
        count = kMaxBoards;
    BoardCount = count;
    if (count == 0)
        return false;

    PciLocationMap locations;
    PciGetLocations(locations);

    for (int i = 0; i < count; ++i) {
        m_boards[static_cast<size_t>(i)]->reset();
        BOARD_PROP& record = BoardProps[i];
        std::strncpy(record.driverName, "OrvanPxi", sizeof record.driverName - 1);
        record.handle = 0;
        record.state.deviceAssigned = 1;
    }
    DevProbeBoards(count);
    if (count > 0 && BoardCount == 0)
        ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, "OrvanBoardMgr::scanBoards", "",
                       ("the scan found " + std::to_string(count) + " board device(s) but none answered").c_str());

    OrvanEnclosureMgr& enclosures = OrvanEnclosureMgr::Instance();
    for (int i = 0; i < BoardCount; ++i) {
        BOARD_PROP& record = BoardProps[i];
        const auto location = locations.find(record.deviceNumber);
        record.pciBus = location != locations.end() ? location->second.bus : -1;
        record.pciDevice = location != locations.end() ? location->second.device : -1;
        const int enclosure = enclosures.findEnclosureOfBus(record.pciBus);
        if (enclosure != -1)
            record.enclosure = enclosure;
    }
    SortBoards();
    return BoardCount > 0;
}

OrvanBoard* OrvanBoardMgr::getBoard(int index)
{
    if (isValidBoard(index))
        return m_boards[static_cast<size_t>(index)].get();
    static OrvanBoard empty;
    return &empty;
}

OrvanBoard* OrvanBoardMgr::getBoardAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_boards.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return m_boards[static_cast<size_t>(index)].get();
}

OrvanBoard* OrvanBoardMgr::findBoardAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_boards.size())
        return nullptr;
    return m_boards[static_cast<size_t>(index)].get();
}

bool OrvanBoardMgr::isValidBoard(int index) const
{
    return index >= 0 && index < BoardCount && static_cast<size_t>(index) < m_boards.size();
}

OrvanBoard* FindBoardObject(int index)
{
    return OrvanBoardMgr::Exists() ? OrvanBoardMgr::Instance().findBoardAt(index) : nullptr;
}

BoardFeatures* OrvanBoardMgr::getBoardFeatures(int index) { return &getBoardAt(index)->getBoardFeatures(); }

void OrvanBoardMgr::sortBoardRecords()
{
    const int count = std::clamp<int>(BoardCount, 0, kMaxBoards);
    // A board outside every enclosure (its location unknown, or no bridge
    // above it) sorts after the enclosures' boards by its device number.
    auto key = [](const BOARD_PROP& record) {
        const uint32_t second = record.enclosure == -1 ? static_cast<uint32_t>(record.deviceNumber)
                                                       : static_cast<uint32_t>(record.slot);
        return (static_cast<uint64_t>(static_cast<uint32_t>(record.enclosure)) << 32) | second;
    };
    std::sort(BoardProps, BoardProps + count,
              [&key](const BOARD_PROP& a, const BOARD_PROP& b) { return key(a) < key(b); });
}

BoardFeatures* GetBoardFeatures(int index) { return OrvanBoardMgr::Instance().getBoardFeatures(index); }

board_model::Match BoardModelOf(int board)
{
    if (!IsBoardRecordIndex(board))
        return board_model::Match{};
    if (OrvanBoardMgr::Exists()) {
        const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
        if (object && object->getBoardRecord() == &BoardProps[board])
            return object->model();
    }
    return board_model::Find(BoardProps[board].identity);
}
