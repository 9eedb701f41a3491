#pragma once
// The device-API configuration the local-node tests and the test peer's
// device-API tests run against: two simulated boards of the catalogue in
// one simulated enclosure.

#include <filesystem>
#include <fstream>

namespace orvanet_test {

constexpr const char* kSimulatedConfig = R"(<?xml version="1.0"?>
<vtpxi_api_config><Configuration><Simulation>
  <SimulationMode>SIMMODE_FORCE</SimulationMode>
  <SimulatedEnclosures><ID0><KEY EncName="0x01001710" UserSlotCnt="16" SlotNoOffset="1"/>
    <SerialNumber>0x00001711</SerialNumber><EncType>2</EncType><EncVersion>1</EncVersion></ID0>
  </SimulatedEnclosures>
  <SimulatedBoards>
    <ID0><KEY BaseModel="0x02000001" BaseVersion="0x00100" ConModel="0x04000101" ConVersion="0x00100"/>
      <EncNumber>0</EncNumber><SlotNumber>3</SlotNumber><SerialNumber>0x10000001</SerialNumber></ID0>
    <ID1><KEY BaseModel="0x02000001" BaseVersion="0x00100" ConModel="0x04000101" ConVersion="0x00100"/>
      <EncNumber>0</EncNumber><SlotNumber>4</SlotNumber><SerialNumber>0x10000002</SerialNumber></ID1>
  </SimulatedBoards>
</Simulation></Configuration></vtpxi_api_config>
)";
constexpr int kSimulatedBoards = 2;

// Writes the configuration where the device API looks for it below the
// common documents folder.
inline void WriteSimulatedConfig(const std::filesystem::path& documents)
{
    const std::filesystem::path data = documents / "Vantelis" / "Orvan";
    std::filesystem::create_directories(data);
    std::ofstream(data / "vtpxi_api_config.xml") << kSimulatedConfig;
}

} // namespace orvanet_test
