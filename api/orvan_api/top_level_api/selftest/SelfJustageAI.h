#pragma once
// The AI self-adjustment ("selfjustage"): gain errors per range turned into
// self-calibration gain factors, stored in the self-calibration document
// and the base EEPROM.

#include "SelfTestSupport.h"

#include <string>
#include <vector>

class SelfJustageAI : public SelfMeasExecutor<HWChecksAITestTest> {
public:
    SelfJustageAI() : SelfMeasExecutor("SelfMeasExecutor", SelfMeasListKind::SelfJustage) {}

    int32_t performSelfJustageAI(int nBoardNo, int nChannelNo);
    int32_t buildTestTree(int nBoardNo, int nChannelNo);
    int32_t performcalctests(int boardno) override;
    int32_t writeBoardResults(int board) override { return storeResult(board); }
    int32_t storeResult(int nBoardNo);
    int32_t updatee2prom_selfcal(int nBoardNo, int chnno, const std::vector<HWChecksAITestTest*>& cases);
    int32_t SetSelfCalAdminData(int nBoardNo, const std::string& sBaseTemp, const std::string& sConTemp,
                                const std::string& sDate, const std::string& sTime);
    // The "selfjustage" summary of the boards and channels.
    int32_t getResults(int board, int channel, const std::string& subTarget, std::string& text);

protected:
    bool terminationStopsBoard() const override { return false; }
};

// The computed gain error of a 31xx range from the channel's measured gain
// cases: 100 V = G(10) - G(0.2) + G(2), 50 V = G(10) - G(0.2) + G(1). 0
// when the case got its value, else 100010.
namespace orvan_31xx_gainerrors {
int32_t calcGainErrorForRange(HWChecksAITestTest& test, const std::vector<HWChecksAITestTest*>& measured);
}

// The "Gain" element of a range in the board's self-calibration document.
int32_t FindSelfCalGainElement(int board, int channel, const Scalar& range, pugi::xml_node& element);

// The self-adjustment's channel document.
CheckDocumentPtr BuildSelfJustageDocument(int board, int channel, const std::vector<HWChecksAITestTest*>& cases);
