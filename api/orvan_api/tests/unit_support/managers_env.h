#pragma once
// Unit-test fixture: a private folder tree (ScratchEnvTest) with the
// configuration store, the board and enclosure managers and the document
// cache created as the start creates them. Everything, the board table and
// the library-wide switches included, is put back afterwards.

#include "ApiConfig.h"
#include "DocumentCache.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"

#include "scratch_env.h"

class ManagersTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        m_threshold = LogThreshold.load();
        OrvanConfig::Obtain();
        OrvanBoardMgr::CreateInstance();
        OrvanEnclosureMgr::CreateInstance();
        DocumentCache::CreateInstance();
        dataFolder = documents / "Vantelis" / "Orvan";
    }

    void TearDown() override
    {
        DocumentCache::ReleaseInstance();
        OrvanEnclosureMgr::ReleaseInstance();
        OrvanBoardMgr::ReleaseInstance();
        OrvanConfig::ReleaseInstance();
        for (auto& record : BoardProps)
            InitBoardProp(record);
        BoardCount = 0;
        SimulationActive = false;
        LogThreshold = m_threshold;
        ScratchEnvTest::TearDown();
    }

    std::filesystem::path dataFolder;

private:
    int32_t m_threshold = 0;
};
