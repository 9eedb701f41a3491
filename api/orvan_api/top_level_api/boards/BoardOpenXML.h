#pragma once
// Rebuilding a board object from its identity registers and EEPROM
// documents, and the commands that replace a board's EEPROM documents by
// defaults for another model or version.

#include "BoardIdentityReads.h"
#include "DateTimeStrings.h"
#include "scandescriptor.h"

#include <pugixml.hpp>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

struct BoardIdentity;
namespace board_model {
struct Row;
}

// Rebuilds board n (0..128): reads its identity and EEPROM documents (or
// builds defaults), sets the record's identity and board name, writes the
// EEPROM files and gives the board its scan descriptor. Returns the result
// of the last step that set one: 0, a warning, or an error such as 100012
// when the board name is unknown (the unknown model's name). The open state of the
// board device is restored. Throws "Singleton not instantiated" without a
// board manager.
int RebuildBoard(int nBoardNo);


// Writes the board's EEPROM documents to files; failures are logged.
void E2PromFiles2FileSystem(int boardno);

// The display name of the identity from the board listing, printed into
// buffer (at most size - 1 characters); false when none is found.
bool BoardNameFromKey2Name(char* buffer, int size, const BoardIdentity* identity);

// In simulation: the configured serial numbers replace BoardInfo/SerialNumber
// of the base or connector document below root (upper-case hexadecimal).
void SetSimulatedBaseSerial(int board, pugi::xml_node root);
void SetSimulatedConSerial(int board, pugi::xml_node root);

// The first-generation layout for the models that use it, the
// second-generation layout for every other model; by name, the model the
// name selects.
std::shared_ptr<IfScanDescriptor> CreateScanDescriptorForModel(const board_model::Row& model);
std::shared_ptr<IfScanDescriptor> CreateScanDescriptorForBoard(const char* boardName);

// Handlers of the numeric commands 1040 to 1043: they replace the board's
// connector or base documents by defaults for the given model or version
// (in memory only) and answer a result code. The board number has been
// checked by the dispatcher.
int CmdConPanelSetId(int board, int value);     // 1040
int CmdConPanelSetData(int board, int value);   // 1041
int CmdBaseBoardSetData(int board, int value);  // 1042
int CmdBaseBoardSetId(int board, int value);    // 1043
