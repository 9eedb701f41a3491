/*
 * Reads an enclosure's identity from the device API's XML, keeps the list of enclosures, and keeps
 * the board lists with a flat channel numbering over the used boards. TChassis goes from
 * ReadProperties through ReadDocument to ReadEnclosureInfo, and a step returns false when its part
 * of the document is absent. TBoards holds the detected boards in all_ and the chosen ones in
 * used_, which it does not own. AddUsed extends the numbering from the totals so far, and Locate
 * turns a flat index back into a board by walking used_ in the same order. DetectMasters works on
 * all_, so MasterIndex is a position there and not in used_.
 */
#include "OrvanChassis.h"

#include <algorithm>
#include <cstdint>

#include "DaqLoggerLow.h"
#include "SyncRouting.h"
#include "VantPxiNet_Load.h"

namespace orvan {

// ---- TChassis --------------------------------------------------------------

void TChassis::Clear()
{
    EnclosureID = -1;
    Name = "This should never show";
    SerialNumber.clear();
}

bool TChassis::ReadProperties()
{
    // Target has to be built before Clear, which sets EnclosureID to -1; with id 3 the request
    // goes to "EnclosureId3".
    Target = "EnclosureId" + std::to_string(EnclosureID);
    Clear();
    std::string text;
    // Without the library the call is skipped by the short circuit. Either failure leaves the id
    // at the -1 set by Clear, so the enclosure can't be matched by its old id.
    if (!DeviceApiLoaded() || VantGetParam_str(Target, "EnclosureProperties", text) != 0)
        return false;
    return ReadDocument(text);
}

bool TChassis::ReadDocument(const std::string& text)
{
    TXMLSetup xml(TXMLSetup::Lenient);
    xml.LoadFromString(text);
    if (!xml.DOMDoc)
        return false;
    const NodePtr root(xml.DOMDoc->DocumentElement().Get());
    if (!root)
        return false;
    // The id is the root's child "EnclosureID"; the device API writes it as
    // the root's attribute of that name, which serves when there is no child.
    if (xml.NodeExists(root, "EnclosureID"))
        xml.ReadInteger(root, "EnclosureID", EnclosureID, -1);
    else
        EnclosureID = xml.ReadNodePropInt(root, "EnclosureID", -1);
    // The id is already stored here, so a document without "EnclosureInfo" gives false but still
    // leaves EnclosureID filled in.
    return ReadEnclosureInfo(xml, xml.FindNode(root, "EnclosureInfo"));
}

bool TChassis::ReadEnclosureInfo(TXMLSetup& xml, const NodePtr& node)
{
    if (!node)
        return false;
    xml.ReadString(node, "Name", Name, "");
    xml.ReadString(node, "SerialNumber", SerialNumber, "");
    xml.ReadInteger(node, "StarHubSlot", StarHubSlot, -1);
    xml.ReadString(node, "UserData", UserData, "");
    // "SystemInfo" is optional: without it the two network fields keep their earlier values and
    // the result is still true.
    if (const NodePtr system = xml.FindNode(node, "SystemInfo")) {
        xml.ReadString(system, "NetNodeName", NetNodeName, "");
        xml.ReadString(system, "NetNodeIP", NetNodeIP, "");
    }
    return true;
}

// ---- TChassises ------------------------------------------------------------

TChassis* TChassises::Add(std::unique_ptr<TChassis> chassis)
{
    // Must be decided before the push_back, while an empty list still means that this is the first
    // enclosure.
    chassis->ClockSlave = items_.empty() ? 0 : 1;
    items_.push_back(std::move(chassis));
    // The list owns the enclosure; the returned pointer survives later growth of the vector, since
    // only the unique_ptr moves, and ends with Clear.
    return items_.back().get();
}

bool TChassises::FindById(int32_t id, TChassis*& chassis) const
{
    for (const auto& item : items_)
        if (item->EnclosureID == id) {
            chassis = item.get();
            return true;
        }
    // On a miss the caller's pointer is left as it was, so the result has to be tested before the
    // pointer is used.
    return false;
}

TChassis* TChassises::FindById(int32_t id) const
{
    TChassis* chassis = nullptr;
    return FindById(id, chassis) ? chassis : nullptr;
}

// ---- TBoards ---------------------------------------------------------------

TBoards::TBoards(bool owning) : owning_(owning), placeholder_(std::make_unique<TBoard>()) {}

TBoards::~TBoards()
{
    ClearAll();
}

// Empties used_ first because its pointers may refer to boards about to be deleted. A non-owning
// list only forgets its boards. MasterIndex and the sample rate limits stay until AddUsed sets
// them again.
void TBoards::ClearAll()
{
    used_.clear();
    if (owning_)
        for (TBoard* board : all_)
            delete board;
    all_.clear();
}

TBoard* TBoards::Boards(int32_t i) const
{
    return i >= 0 && i < Count() ? all_[static_cast<size_t>(i)] : placeholder_.get();
}

TBoard* TBoards::UsedBoard(int32_t i) const
{
    // The master is looked up in all_, so it is found even when it is not among the used boards.
    if (i < 0)
        return Boards(MasterIndex);
    return i < UsedCount() ? used_[static_cast<size_t>(i)] : placeholder_.get();
}

void TBoards::AddUsed(TBoard* board)
{
    // Both totals are taken before the board joins used_, otherwise its own channels would be
    // counted. After a board with 8 analog channels, the next one starts at FlatIndex 8.
    int32_t ai = AIChannelCount();
    int32_t cnt = CNTChannelCount();
    used_.push_back(board);
    for (auto& channel : board->AIList) {
        channel->FlatIndex = ai++;
        channel->Used = false;
    }
    for (auto& counter : board->CNTList) {
        counter->FlatIndex = cnt++;
        counter->Used = false;
    }
    // The first used board starts the limits afresh and puts MasterIndex back to 0, so an index
    // from DetectMasters holds only if that runs afterwards.
    if (UsedCount() == 1) {
        MasterIndex = 0;
        SampleRateMin = board->SampleRates.ProgMin;
        SampleRateMax = board->SampleRates.ProgMax;
    } else {
        // The limits span all used boards, not their common part: boards of 10 to 1000 and 100 to
        // 5000 give 10 to 5000.
        SampleRateMin = std::min(SampleRateMin, board->SampleRates.ProgMin);
        SampleRateMax = std::max(SampleRateMax, board->SampleRates.ProgMax);
    }
}

// Chooses one overall master, then one back panel master per enclosure, from the enabled boards.
// With enclosure/slot pairs 2/3, 1/5 and 1/4, the board at 1/4 gets both roles and the one at 2/3
// leads its own back panel. If no board is enabled, a note is written and MasterIndex is
// unchanged.
void TBoards::DetectMasters()
{
    for (TBoard* board : all_) {
        board->Master = board->BackPanelMaster = false;
        board->TimingDevice = HasTimingSignals(*board);
    }
    // The lowest enclosure id, and in it the lowest slot; the first wins a tie.
    // A board without a readable enclosure (-1) ranks after all others.
    const auto rank = [](const TBoard* b) { return b->ChassisId < 0 ? INT32_MAX : b->ChassisId; };
    int32_t best = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        const TBoard* b = all_[static_cast<size_t>(i)];
        if (!b->BoardEnabled)
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const TBoard* m = all_[static_cast<size_t>(best)];
        if (rank(b) < rank(m) || (rank(b) == rank(m) && b->SlotNo < m->SlotNo))
            best = i;
    }
    if (best < 0) {
        const std::string line = "No Master would be detected. Best Candidate on Enc:-1 Slot:-1";
        if (OnLog)
            OnLog(line);
        else
            TDaqLogger::Log(line);
    } else {
        MasterIndex = best;
        all_[static_cast<size_t>(best)]->Master = true;
        all_[static_cast<size_t>(best)]->BackPanelMaster = true;
    }
    std::vector<int32_t> enclosures;
    for (const TBoard* b : all_)
        if (std::find(enclosures.begin(), enclosures.end(), b->ChassisId) == enclosures.end())
            enclosures.push_back(b->ChassisId);
    for (int32_t id : enclosures) {
        TBoard* lowest = nullptr;
        bool has = false;
        for (TBoard* b : all_) {
            if (b->ChassisId != id || !b->BoardEnabled)
                continue;
            has = has || b->BackPanelMaster;
            if (!lowest || b->SlotNo < lowest->SlotNo)
                lowest = b;
        }
        // The enclosure of the overall master already has its back panel master, so it is passed
        // over; an enclosure with no enabled board gets none.
        if (!has && lowest)
            lowest->BackPanelMaster = true;
    }
}

namespace {

// The used board that holds flat index i when every board counts
// count(board) channels, with i made the index inside it; nullptr when i
// lies outside.
template <class Count>
TBoard* Locate(const std::vector<TBoard*>& used, int32_t& i, Count count)
{
    if (i < 0)
        return nullptr;
    for (TBoard* b : used) {
        if (i < count(b))
            return b;
        // Takes off the channels of the boards passed: with counts 8 and 4, index 9 becomes 1 on
        // the second board, and 12 runs off the end. A board with count 0 is stepped over.
        i -= count(b);
    }
    return nullptr;
}

template <class Count>
int32_t Total(const std::vector<TBoard*>& used, Count count)
{
    int32_t n = 0;
    for (const TBoard* b : used)
        n += count(b);
    return n;
}

int32_t AllAI(const TBoard* b) { return b->AICount(); }
int32_t EnabledCNT(const TBoard* b) { return b->EnabledCNTChannels; }
int32_t EnabledDI(const TBoard* b) { return b->EnabledDIChannels; }
int32_t Outputs(const TBoard* b) { return b->DOCount(); }

}  // namespace

int32_t TBoards::AIChannelCount() const { return Total(used_, AllAI); }

TAIProps* TBoards::AIChannel(int32_t i) const
{
    // Locate rewrites i, this method's own copy, into the index inside the board, which is what AI
    // expects next.
    const TBoard* b = Locate(used_, i, AllAI);
    return b ? b->AI(i) : nullptr;
}

TBoard* TBoards::BoardOfAIChannel(int32_t i) const
{
    TBoard* b = Locate(used_, i, AllAI);
    // The fallback is the first used board, or the placeholder when there is none, so callers get
    // a board for any index.
    return b ? b : UsedBoard(0);
}

int32_t TBoards::AIResolutionOfChannel(int32_t i) const
{
    const TBoard* b = Locate(used_, i, AllAI);
    // An index outside the numbering is answered with 16 bits, in line with the 65536 that
    // GetRawRange gives without channels.
    return b ? b->AIResolutions.SelectedResolution() : 16;
}

int32_t TBoards::CNTChannelCount() const
{
    return Total(used_, [](const TBoard* b) { return b->CNTCount(); });
}

TCNTProps* TBoards::CNTChannel(int32_t i) const
{
    if (i >= CNTChannelCount())
        return nullptr;
    const TBoard* b = Locate(used_, i, EnabledCNT);
    return b ? b->CNT(i) : nullptr;
}

TBoard* TBoards::BoardOfCNTChannel(int32_t i) const
{
    TBoard* b = Locate(used_, i, EnabledCNT);
    return b ? b : UsedBoard(0);
}

int32_t TBoards::DIChannelCount() const
{
    return Total(used_, [](const TBoard* b) { return b->DIInputCount(); });
}

TDiscretProps* TBoards::DIChannel(int32_t i) const
{
    if (i >= DIChannelCount())
        return nullptr;
    const TBoard* b = Locate(used_, i, EnabledDI);
    return b ? b->DIInput(i) : nullptr;
}

TBoard* TBoards::BoardOfDIChannel(int32_t i) const
{
    TBoard* b = Locate(used_, i, EnabledDI);
    return b ? b : UsedBoard(0);
}

int32_t TBoards::DOChannelCount() const { return Total(used_, Outputs); }

TBoard* TBoards::BoardOfDOChannel(int32_t i) const
{
    TBoard* b = Locate(used_, i, Outputs);
    return b ? b : UsedBoard(0);
}

}  // namespace orvan
