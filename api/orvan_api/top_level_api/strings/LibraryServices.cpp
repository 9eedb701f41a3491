#include "LibraryServices.h"

#include "ARefUpdaters.h"
#include "AcqStartStop.h"
#include "AcquisitionProp.h"
#include "ApiMain.h"
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "BalanceChecksAI.h"
#include "BoardBaseE2Prom.h"
#include "BoardHandlers.h"
#include "BoardSaveLoad.h"
#include "BuiltInVariables.h"
#include "CMDBoardLife.h"
#include "CMDCalibration.h"
#include "CMDDigitalOut.h"
#include "CMDFunctions.h"
#include "CheckBoardCalls.h"
#include "ChannelPropARef.h"
#include "ChannelPropAi.h"
#include "ChannelPropBdCnt.h"
#include "ChannelPropCAN.h"
#include "ChannelPropCnt.h"
#include "ChannelPropDi.h"
#include "ChannelPropUART.h"
#include "ChannelUpdateAI.h"
#include "I2C_SPI.h"
#include "I2CStrCommands.h"
#include "NestedCalls.h"
#include "OrvanBackendsInjector.h"
#include "ParamUpdateAcqSampleRate.h"
#include "PropertyXMLSupport.h"
#include "SelfTestAI.h"
#include "XMLRead.h"
#include "tedsex.h"
#include "orvan_board.h"
#include "orvan_board_backends.h"
#include "orvan_board_mgr.h"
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
        // Bring-up, reset and the detection of channel modules run the
        // numeric command table's handlers on their board.
        board_handlers::Install({&CmdUpdateCMRPotis, &CmdUpdateCTRIMM, &CmdIDLEDBoard_On, &CmdDiscretStateClear,
                                 &CmdOpenBoard, &CmdCloseBoard});
        // The all-board forms run on the main object's pool; the listing
        // items read the main object's indexes.
        InstallBoardLifePool([]() -> uni::ThreadPool& { return OrvanMain::Instance().getThreadPool(); });
        InstallMainDocumentsReader([]() -> const MainDocuments* {
            return OrvanMain::Exists() ? &OrvanMain::Instance() : nullptr;
        });
        // The readers of the property documents look up the value names of
        // the analog inputs and the acquisition.
        InstallValueNameLookups({&ChannelPropAiValueId, &LookupAcqPropValueName});
        // The setters' checks name the stored modes by the families' value
        // names.
        InstallChannelModeNames({&ChannelPropAiValueName, &ChannelPropCntValueName, &ChannelPropDiValueName,
                                 &ChannelPropBdCntValueName, &ChannelPropCANValueName, &ChannelPropARefValueName,
                                 &ChannelPropUARTValueName});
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
        // A sensor-adapter mode reads the channel's extended TEDS first.
        InstallExtendedTedsReader(&teds::GetTEDSReadEx_Str);
        // The 5202 family's reference update ends with the AI update's
        // last step.
        param_update_a_ref::InstallAIUpdateFinisher(&paramupdateai::FinalizeBoardUpdate);
        // A sample-rate update of a board with AI channels ends with their
        // filters following the new rate.
        InstallSampleRateFollowerAI(&paramupdateai::FollowSampleRate);
        // The checks save and restore board configurations and set the I2C
        // items through the boards.
        check_board_calls::Install({&PushBoardConfig, &PopBoardConfig, &SetClkSource_str, &SetCtrlByteStop_str});
        // The AI check items run the self-test holder's runners.
        InstallSelfTestHolderCalls(SelfTestHolderServices());
    });
}
