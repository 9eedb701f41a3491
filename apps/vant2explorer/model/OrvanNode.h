#pragma once
// The main window's record of one remote node: what the node announced and
// what the system model collected from it later. Plain data, shared by the
// model and the window; new entries are cleared before they are filled.

#include <cstdint>
#include <string>
#include <vector>

// One slot position of an enclosure; board index -1 when no board sits there.
struct NodeBoardInfo {
    int32_t boardIndex = -1;
    int32_t firmwareCheckResult = 0;
    std::string baseTemperature;
    std::string conTemperature;
    std::string baseSvnRevision;
    std::string conSvnRevision;
    std::string baseEepromDocument;
    std::string firmware;
    std::string boardName;
    std::string boardSerial;
    std::string boardProperties;
    std::string boardKey;
    std::string spare;

    void clear();
};

struct NodeEnclosureInfo {
    std::string serialNumber;
    int32_t enclosureIndex = -1;
    std::string enclosureName;
    int32_t slotCount = 0;
    std::string enclosureProperties;
    std::string enclosureKey;
    std::vector<NodeBoardInfo> boards;

    void clear();
};

struct ORVANNode {
    bool simulation = false;
    bool occupied = false;
    int32_t syncState = 0;
    std::string name;
    std::string apiVersion;
    std::string driverVersion;
    std::string enclosureDriverVersion;
    std::string serverVersion;
    std::string firmwareVersion;
    int32_t nodeState = 0;
    std::string netMask;
    std::string address;
    uint32_t nodeId = UINT32_MAX;
    std::vector<NodeEnclosureInfo> enclosures;

    void clear();
};
