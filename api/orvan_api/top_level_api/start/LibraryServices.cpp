#include "LibraryServices.h"

#include "AcqStartStop.h"
#include "ApiStrCommands.h"
#include "BalanceChecksAI.h"
#include "BoardBaseE2Prom.h"
#include "BuiltInVariables.h"
#include "CMDFunctions.h"
#include "I2C_SPI.h"
#include "NestedCalls.h"
#include "OrvanBackendsInjector.h"
#include "XMLRead.h"
#include "orvan_board.h"
#include "orvan_board_backends.h"
#include "orvan_dev.h"
#include "orvan_dev_backend.h"
#include "orvan_dev_sim.h"

#include <memory>
#include <mutex>

void InstallLibraryServices()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // The subsystems' own numeric and string calls reach the dispatch.
        nested::Install({&InternalSetParam_i32, &InternalGetParam_i32, &InternalGetParam_Ptr,
                         &InternalSetParamStruct_str, &InternalGetParamStruct_str, &InternalGetParamStruct_strLEN,
                         &InternalSetParamXML_str, &InternalGetParamXML_str});
        // The simulator answers the device operations while simulation is on.
        DevInstallSimulationBackend(&orvan_api_sim::SimulatorBackend());
        // Board objects build their property documents, their "__API"
        // document and their base-EEPROM image manager through this layer,
        // and take their TEDS, calibration and GPS accesses from its injector.
        OrvanBoard::setPropertyPipeline(BoardPropertyPipeline());
        OrvanBoard::setApiVariablesBuilder([](pugi::xml_node api, int board) { BuildBuiltInVariables(api, board); });
        OrvanBoard::setE2PromMgrFactory(&MakeBaseE2PromMgr);
        OrvanBoardBackends::setDefaultInjector(std::make_shared<OrvanBackendsInjector>());
        // Closing a board that acquires stops it through this layer.
        SetAcquisitionStopper(&VantstopAcq);
        // The device probe reads each board's slot number through this layer.
        SetBoardSlotReader(&ReadBoardSlotNo);
        // The AI offset items run the balance checks of this layer.
        InstallBalanceRunners();
    });
}
