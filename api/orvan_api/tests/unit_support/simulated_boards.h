#pragma once
// Unit-test fixture: simulated boards set up directly, without the start
// sequence. The board and enclosure managers and the simulator exist, BoardCount boards
// have records with their simulated handles (board number + 1), simulation
// is on, and the configuration store holds its defaults. Everything is put
// back afterwards.

#include "scratch_env.h"

#include "ApiConfig.h"
#include "ApiMain.h"
#include "DriverInitXML.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"
#include "orvan_system_sim.h"

#include <cstdint>
#include <memory>

// A scan layout of a fixed size and no channels.
class FixedScanDescriptor : public ScanDescriptorBase {
public:
    explicit FixedScanDescriptor(uint32_t bytes) : m_bytes(bytes) { setScanSize(bytes); }
    bool isAvalonLayout() const override { return false; }
    int32_t buildLayout(const ScanLayoutInputs&, ScanDescriptorEntries&, uint32_t& scanBytes) override
    {
        scanBytes = m_bytes;
        return 0;
    }

private:
    uint32_t m_bytes;
};

class SimulatedBoardsTest : public ScratchEnvTest {
protected:
    static constexpr int kBoards = 2;

    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        OrvanConfig::Obtain();
        OrvanMain::CreateInstance();
        OrvanBoardMgr::CreateInstance();
        OrvanEnclosureMgr::CreateInstance();
        orvan_api_sim::OrvanSystemSim::CreateInstance();
        orvan_api_sim::OrvanSystemSim::Instance().init(kBoards);
        SimulationActive = true;
        BoardCount = kBoards;
        for (int b = 0; b < kBoards; ++b) {
            BoardProps[b].handle = static_cast<uint32_t>(b + 1);
            BoardProps[b].state.deviceAssigned = 1;
            BoardProps[b].channelAvailability = 1;
        }
    }

    void TearDown() override
    {
        GetApiConfigData().forceUpdateAcquisition[0] = 0;
        GetApiConfigData().forceUpdateAcquisition[1] = 0;
        for (auto& record : BoardProps)
            InitBoardProp(record);
        BoardCount = 0;
        SimulationActive = false;
        LastDeviceError = 0;
        orvan_api_sim::OrvanSystemSim::ReleaseInstance();
        OrvanEnclosureMgr::ReleaseInstance();
        OrvanBoardMgr::ReleaseInstance();
        OrvanMain::ReleaseInstance();
        OrvanConfig::ReleaseInstance();
        ScratchEnvTest::TearDown();
    }

    static OrvanBoard* Board(int b) { return OrvanBoardMgr::Instance().getBoardAt(b); }

    static int32_t Set(int b, uint32_t word, int32_t value) { return InternalSetParam_i32(b, word, value, true); }

    static int32_t Get(int b, uint32_t word, int32_t* out) { return InternalGetParam_i32(b, word, out); }

    // The BAR 1 register at a byte offset, through the register commands.
    static uint32_t Register(int b, uint32_t offset)
    {
        int32_t value = 0;
        EXPECT_EQ(Get(b, (offset << 16) | CMD_REGISTER_BAR1, &value), 0);
        return static_cast<uint32_t>(value);
    }
    static void SetRegister(int b, uint32_t offset, uint32_t value)
    {
        EXPECT_EQ(Set(b, (offset << 16) | CMD_REGISTER_BAR1, static_cast<int32_t>(value)), 0);
    }

    // Opens the board's record the way the open command leaves it.
    static void MarkOpen(int b) { BoardProps[b].open = 1; }

    // Gives the board what a ring needs: a scan layout, an item through the
    // ring, a block size and a block count; then sets the ring up.
    static int32_t SetUpRing(int b, uint32_t scanBytes, int32_t blockSize, int32_t blockCount)
    {
        Board(b)->setScanDescriptor(std::make_shared<FixedScanDescriptor>(scanBytes));
        AcqBufferSettings settings;
        settings.pairs[0][0] = 1;
        settings.pairs[0][1] = scanBytes;
        Board(b)->setAcqBufferSettings(settings);
        EXPECT_EQ(Set(b, CMD_BUFFER_BLOCK_SIZE, blockSize), 0);
        EXPECT_EQ(Set(b, CMD_BUFFER_BLOCK_COUNT, blockCount), 0);
        return Set(b, CMD_UPDATE_PARAM_ACQ, 0);
    }
};
