#pragma once
// The AI three-wire line-resistance run, its self-calibration storage with
// backups, result documents and getter.

#include "SelfTestSupport.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// The base-board and connector-panel temperature texts of the boards of a
// run ("BaseTemp", "ConTemp"), each kept in a map of its own; "False" when
// a board has none.
class TemperatureManager {
public:
    // Reads both texts of every board of the board argument (a board or
    // 100010); a failed read removes the board from that text's map. 0, or
    // the code of the last failed read.
    int32_t measure(int nBoardNo);
    std::string getBaseTemp(int board) const;
    std::string getConTemp(int board) const;
    void clear()
    {
        m_base.clear();
        m_con.clear();
    }

private:
    std::map<int, std::string> m_base;
    std::map<int, std::string> m_con;
};

// The three-wire line-resistance measurement: per channel two cases
// ("LineResistance0", "LineResistance1") whose resistances (Ohm) go with
// the excitation into "SelfCal/AI<n>/ThreeWireLineRes" of the board's
// self-calibration document. Before the run the channels' old entries are
// moved into a backup per board; a channel whose two cases did not both
// pass gets its old entry back. Callers hold the API mutex.
class ThreeWireOffsetMeasurement : public SelfMeasExecutor<HWChecksAITestTest> {
public:
    ThreeWireOffsetMeasurement() : SelfMeasExecutor("SelfMeasExecutor", SelfMeasListKind::ThreeWire) {}
    // Nothing is computed here: a computed case left pending is logged.
    int32_t performcalctests(int board) override;
    int32_t writeBoardResults(int board) override { return storeResult(board); }

    // Measures the channels (100000: all) of the board (100010: all) and
    // stores the passed ones. 100003 while a case of a selected board is
    // open; otherwise 0 (set-up failures end as SetupError cases), or the
    // code of a failed test-tree build. Without application boards the
    // measurement ends inside the call.
    int32_t performMeasurement(int nBoardNo, int nChannelNo);
    // Range and excitation of the cases about to be measured, read from
    // their channels; a failed read makes the case SetupError. Always 0.
    int32_t RetrieveDynamicTestcaseData(const ptrvec& cases) override;
    // The processing function of the background averaging: 310003 when the
    // self-test holder is gone, else the executor's step.
    int32_t HWTestAIProcessingFunc(int32_t nSamplesProcessed, AVGDATAACQ* pDataAcq,
                                   const BackgroundAcqFunc& fAcquisition, const BackgroundErrorFunc& fAbnormal);
    // The termination function: stops the board's further boards, restores
    // its configuration and the line resistances of its channels, and ends
    // its open cases (and those of the further boards) as SetupError.
    void AbnormalBackgroundTermination(int nBoardNo);

    // The definition's cases of the board's channels (100000: all), in a
    // list of the caller's. Always 0.
    static int32_t buildTestTree(ThreeWireOffsetMeasurementTestList& list, int nBoardNo, int nChannelNo);
    // The cases of the (board, channel) pairs, the definition looked up once
    // per board. The list is emptied first. Always 0.
    static int32_t buildTestTree(ThreeWireOffsetMeasurementTestList& list,
                                 const std::vector<std::pair<int, int>>& pairs);
    // Stores the measured channels of the board, puts their result
    // documents into the board's slots and writes the base EEPROM.
    int32_t storeResult(int nBoardNo);
    // The "ThreeWireInternalLineResistance" summary of the boards and
    // channels. Always 0.
    int32_t GetThreeWireLineResistanceResults(int board, int channel, const std::string& subTarget,
                                              std::string& text);
    int32_t updatee2prom_selfcal(int nBoardNo, int chnno, const std::vector<HWChecksAITestTest*>& cases);
    int32_t SetSelfCalAdminData(int nBoardNo, const std::string& sBaseTemp, const std::string& sConTemp,
                                const std::string& sDate, const std::string& sTime);
    // Writes the case's resistance as "ID<k>" of the channel's
    // "ThreeWireLineRes" (created when missing): 0 or 100010.
    int32_t StoreLineResistance(int k, const HWChecksAITestTest& test);

    void StoreBackup(int board, CheckDocumentPtr backup) { m_backups[board] = std::move(backup); }
    CheckDocumentPtr GetBackup(int board) const;
    TemperatureManager& temperatures() { return m_temperatures; }

    // How the run pumps its master board (PerformDataAcq); tests put a fake
    // in, null puts the background loop back.
    using Pump = int32_t (*)(int board, const PumpRunner& runner);
    static void SetPump(Pump pump);

    // Whether the holder of the runners stands: the processing and
    // termination functions a run registers refuse (310003) or do nothing
    // once it is gone, for the runner went with it. The holder puts its
    // check in; without one no holder stands.
    using HolderCheck = bool (*)();
    static void SetHolderCheck(HolderCheck check);

protected:
    // Registered steps reach the runner only while the holder stands.
    BackgroundProcFunc processingCallback() override;

private:
    // Drops what the run wrote for the channel and puts its backup back.
    void restoreChannel(int board, int channel);
    void logResult(const char* function, int32_t rc) const;

    std::map<int, CheckDocumentPtr> m_backups;
    TemperatureManager m_temperatures;
    std::set<int> m_terminated;  // boards whose termination ran in this run
};

// Exactly two cases, both line-resistance cases in state True. Cases still
// below True become SetupError first.
bool HasTwoPassedLineResistances(const std::vector<HWChecksAITestTest*>& cases);

// Moves the "ThreeWireLineRes" element of each channel of the cases out of
// the board's self-calibration document into a "Backup" document, under
// "AI<n>". Nothing without self-calibration document.
CheckDocumentPtr BackupLineResistances(int board, const std::vector<HWChecksAITestTest*>& cases);

// Puts the channel's backed-up element back under "SelfCal/AI<n>" and drops
// it from the backup: 0 (also when the backup has nothing for the channel);
// 100010 without self-calibration document or channel element, or when the
// backup's channel element does not hold exactly one child.
int32_t RestoreLineResistanceBackup(int board, int channel, pugi::xml_node backup);

// The result document of one channel: "Check" with the stamps and
// temperatures, and an "ID<k>" per range text (byte order) of its two
// line-resistance cases. Cases below True become SetupError first.
CheckDocumentPtr CreateThreeWireResultDocument(int board, int channel, const std::vector<HWChecksAITestTest*>& cases,
                                               const std::string& baseTemp, const std::string& conTemp);

// "NA" for state 0, else the state's text.
std::string StateText(int32_t state);

// The shortest "%.*g" text (1 to 9 digits) that reads back as the value.
std::string ShortestFloatText(float value);
