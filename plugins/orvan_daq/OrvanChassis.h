#pragma once
// The enclosures (TChassis, TChassises) and the board lists (TBoards): all
// detected boards and the used ones, the master roles, and the flat channel
// numbering over the used boards.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvanBoard.h"

namespace orvan {

class TChassis {
public:
    std::string Target;
    int32_t EnclosureID = -1;
    std::string Name = "This should never show";
    std::string NetNodeName;
    std::string NetNodeIP;
    std::string SerialNumber;
    int32_t StarHubSlot = -1;
    std::string UserData;
    int32_t ClockSlave = 0;
    // The lowest slot of the boards filed here (kept by the scan).
    int32_t FirstSlot = 0;

    void Clear();
    // Reads "EnclosureProperties" of "EnclosureId" + EnclosureID; false (and
    // EnclosureID -1) when the library gives no document.
    bool ReadProperties();
    // The same from a document text already fetched.
    bool ReadDocument(const std::string& xml);
    bool ReadEnclosureInfo(TXMLSetup& xml, const NodePtr& node);
    void AddBoard(TBoard* board) { boards_.push_back(board); }
    int32_t BoardCount() const { return static_cast<int32_t>(boards_.size()); }
    TBoard* Boards(int32_t i) const { return boards_.at(static_cast<size_t>(i)); }

private:
    std::vector<TBoard*> boards_;
};

class TChassises {
public:
    void Clear() { items_.clear(); }
    // Sets ClockSlave (0 for the first enclosure, 1 after) and appends.
    TChassis* Add(std::unique_ptr<TChassis> chassis);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // By list position; raises std::out_of_range outside the list.
    TChassis* Items(int32_t i) const { return items_.at(static_cast<size_t>(i)).get(); }
    // The first enclosure whose EnclosureID is id.
    bool FindById(int32_t id, TChassis*& chassis) const;
    TChassis* FindById(int32_t id) const;

private:
    std::vector<std::unique_ptr<TChassis>> items_;
};

class TBoards {
public:
    // owning: whether the list of all boards frees its boards.
    explicit TBoards(bool owning = false);
    ~TBoards();
    TBoards(const TBoards&) = delete;
    TBoards& operator=(const TBoards&) = delete;

    void Add(TBoard* board) { all_.push_back(board); }
    int32_t Count() const { return static_cast<int32_t>(all_.size()); }
    // At or past the end (or negative): the placeholder.
    TBoard* Boards(int32_t i) const;
    void ClearUsed() { used_.clear(); }
    void ClearAll();
    void AddUsed(TBoard* board);
    int32_t UsedCount() const { return static_cast<int32_t>(used_.size()); }
    // Negative: the master; inside the used list: that board; else the placeholder.
    TBoard* UsedBoard(int32_t i) const;
    void DetectMasters();
    // Writes DetectMasters' note when no master is found.
    std::function<void(const std::string&)> OnLog;

    int32_t MasterIndex = 0;
    double SampleRateMin = 0;
    double SampleRateMax = 0;

    int32_t AIChannelCount() const;
    TAIProps* AIChannel(int32_t i) const;
    TBoard* BoardOfAIChannel(int32_t i) const;
    int32_t AIResolutionOfChannel(int32_t i) const;
    int32_t CNTChannelCount() const;
    TCNTProps* CNTChannel(int32_t i) const;
    TBoard* BoardOfCNTChannel(int32_t i) const;
    int32_t DIChannelCount() const;
    TDiscretProps* DIChannel(int32_t i) const;
    TBoard* BoardOfDIChannel(int32_t i) const;
    int32_t DOChannelCount() const;
    TBoard* BoardOfDOChannel(int32_t i) const;

private:
    bool owning_;
    std::vector<TBoard*> all_;
    std::vector<TBoard*> used_;
    std::unique_ptr<TBoard> placeholder_;
};

}  // namespace orvan
