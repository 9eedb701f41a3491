/*
 * Builds the "Board" element by walking a table of names and functions: a child element is
 * appended for a row, and the row's function then writes its text. The functions draw on the
 * global board record, reached through a range check, and on the board object of the board
 * manager, which holds the EEPROM state. A missing record gives a fallback text, while a missing
 * board object leaves the EEPROM elements empty. The connector functions pass through one gate
 * that writes "NA" for a board without connector EEPROM.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "BuiltInVariables.h"

#include "BoardIdentityReads.h"
#include "E2PromCommands.h"
#include "XMLSupport.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using VariableFunction = void (*)(pugi::xml_node element, int board, const char* name, pugi::xml_node parent);

constexpr const char* kSimulatedHeaderSerial = "12345678";

// Every variable adds its element first and then sets its text.
pugi::xml_node AddVariable(pugi::xml_node parent, const char* name) { return parent.append_child(name); }

// Null for a number outside 0 to kBoardRecordCount - 1, so callers test the result before reading
// a field and pick their own fallback.
const BOARD_PROP* Record(int board) { return board >= 0 && board < kBoardRecordCount ? &BoardProps[board] : nullptr; }

// Pads to eight uppercase digits: 0x1A2 becomes "000001A2".
std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The board object, or null without a board manager.
OrvanBoard* BoardObject(int board) { return FindBoardObject(board); }

// Judges an EEPROM header from the source of its document and the serial read from it; the base
// and connector variables share these rules. The simulated serial counts as an error for the three
// sources whose serial is looked at. A source not listed yields an empty text.
std::string HeaderStatus(int32_t source, const std::string& serial)
{
    switch (source) {
    case E2PROM_SOURCE_SAFE_DEFAULT:
        // Under the safe default contents the serial must be present, differ from the simulated
        // one and hold nothing but digits and uppercase A to F: "00A1F3" passes, "00a1f3" gives
        // "ERROR".
        if (serial.empty() || serial == kSimulatedHeaderSerial ||
            serial.find_first_not_of("0123456789ABCDEF") != std::string::npos)
            return "ERROR";
        return "OK";
    case E2PROM_SOURCE_SIMULATION:
    case E2PROM_SOURCE_E2PROM:
        return serial == kSimulatedHeaderSerial ? "ERROR" : "OK";
    // The serial is not looked at for these two sources, so even the simulated one gives "NA".
    case E2PROM_SOURCE_NONE:
    case E2PROM_SOURCE_DEFAULT:
        return "NA";
    default:
        return std::string();
    }
}

void SetVariable(pugi::xml_node element, const std::string& text) { xpugi::set_text(element, text); }

void BoardID(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    SetVariable(element, std::to_string(board));
}

void BoardName(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    // Instance() raises without a board manager, so the name does not quietly stay empty as the
    // EEPROM variables do.
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const BOARD_PROP* record = Record(board);
    // The name field has a fixed size; strnlen stops at its end, so a name that fills it without a
    // terminator is still read within bounds.
    std::string name = record ? std::string(record->identity.boardName,
                                            strnlen(record->identity.boardName, sizeof record->identity.boardName))
                              : std::string();
    // The prefix goes into the document text alone; the name in the record stays as it is.
    if (object->getBaseE2PromSource() == E2PROM_SOURCE_SAFE_DEFAULT)
        name = "[E2PROM-ERROR]" + name;
    SetVariable(element, name);
}

void BoardFWRevision(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    const BOARD_PROP* record = Record(board);
    // ReadBoardIdRegisters fills boardIdLow with the low 16 bits of a register, so a revision of
    // 0x0012 reads "00000012".
    SetVariable(element, Hex8(record ? static_cast<uint32_t>(record->identity.boardIdLow) : 0));
}

void ConFWRevision(pugi::xml_node element, int, const char*, pugi::xml_node) { SetVariable(element, Hex8(0)); }

void BoardPXISlotNo(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    // Fetched before the record is looked at, so a missing enclosure manager raises even for a
    // number that has no record.
    OrvanEnclosureMgr& enclosures = OrvanEnclosureMgr::Instance();
    const BOARD_PROP* record = Record(board);
    int32_t slot = record ? record->slot : 0;
    // An enclosure of -1 means none, and the slot then gets no offset. Slot 3 with an offset of 1
    // gives "4"; a slot of -1 without enclosure ends up below zero and is written as "0".
    if (record && record->enclosure != -1)
        slot += enclosures.getEnclosure(record->enclosure).slotNoOffset;
    SetVariable(element, std::to_string(slot < 0 ? 0 : slot));
}

void BoardChassisNo(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    const BOARD_PROP* record = Record(board);
    // The cast makes the text unsigned: -1, for no record or no enclosure, reads "4294967295". The
    // PCI bus and device numbers are written the same way.
    SetVariable(element, std::to_string(static_cast<uint32_t>(record ? record->enclosure : -1)));
}

void BoardPCIDeviceID(pugi::xml_node element, int, const char*, pugi::xml_node)
{
    SetVariable(element, "Currently not available within API");
}

void BoardPCIBusNo(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    const BOARD_PROP* record = Record(board);
    SetVariable(element, std::to_string(static_cast<uint32_t>(record ? record->pciBus : -1)));
}

void BoardPCIDevNo(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    const BOARD_PROP* record = Record(board);
    SetVariable(element, std::to_string(static_cast<uint32_t>(record ? record->pciDevice : -1)));
}

// The EEPROM variables stay empty without a board manager.
void BaseE2PromStatus(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (OrvanBoard* object = BoardObject(board))
        SetVariable(element, object->getBaseE2PromSource() == E2PROM_SOURCE_SAFE_DEFAULT ? "ERROR" : "OK");
}

void BaseE2PromHeaderStatus(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (OrvanBoard* object = BoardObject(board))
        SetVariable(element, HeaderStatus(object->getBaseE2PromSource(), object->getBaseE2PromHeaderSerial()));
}

void BaseE2PromHeaderSerialNo(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (OrvanBoard* object = BoardObject(board)) {
        const std::string serial = object->getBaseE2PromHeaderSerial();
        SetVariable(element, serial.empty() ? "ERROR" : serial);
    }
}

// Serves the base EEPROM as part 1 and the connector EEPROM as part 2. The element stays empty
// without a board object; with one, it holds the name of the backup file or the given text for a
// missing one.
void BackupFile(pugi::xml_node element, int board, int part, const char* missing)
{
    if (!BoardObject(board))
        return;
    std::string name;
    SetVariable(element, HaveEEPROMBackup(board, part, name) ? name : missing);
}

void BaseE2PromAutoBackupFile(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    BackupFile(element, board, 1, "ERROR_BASEEEPROM_NO_BACKUP_FILE");
}

void BaseE2PromE2PromUsage(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    OrvanBoard* object = BoardObject(board);
    if (!object)
        return;
    const uint32_t total = object->getBaseE2PromUsage();
    // A total of zero would be divided by below, so it is answered with "NA" first.
    if (total == 0) {
        SetVariable(element, "NA");
        return;
    }
    // The product is formed in 64 bits because a 32-bit one would overflow from 42949673 upwards.
    // The division rounds down: 1000 of 4096 gives "24 %".
    const uint16_t percent = static_cast<uint16_t>(uint64_t{object->getBaseE2PromStatus()} * 100 / total);
    SetVariable(element, std::to_string(percent) + " %");
}

void BaseE2PromFormatVersion(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (OrvanBoard* object = BoardObject(board))
        SetVariable(element, std::to_string(object->getBaseE2PromHeaderStatus()));
}

// The connector variables read "NA" for a board without connector EEPROM.
OrvanBoard* ConObject(pugi::xml_node element, int board)
{
    // Null has two meanings for the callers: without a board object the element is left empty, and
    // without connector EEPROM "NA" is already written. In both cases they must not write to the
    // element again.
    OrvanBoard* object = BoardObject(board);
    if (object && !HasConEEProm(board)) {
        SetVariable(element, "NA");
        return nullptr;
    }
    return object;
}

void ConE2PromStatus(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (OrvanBoard* object = ConObject(element, board))
        SetVariable(element, object->getConE2PromSource() == E2PROM_SOURCE_SAFE_DEFAULT ? "ERROR" : "OK");
}

void ConE2PromHeaderStatus(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (OrvanBoard* object = ConObject(element, board))
        SetVariable(element, HeaderStatus(object->getConE2PromSource(), object->getConE2PromHeaderSerial()));
}

void ConE2PromHeaderSerialNo(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (OrvanBoard* object = ConObject(element, board)) {
        const std::string serial = object->getConE2PromHeaderSerial();
        SetVariable(element, serial.empty() ? "ERROR" : serial);
    }
}

void ConE2PromAutoBackupFile(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (ConObject(element, board))
        BackupFile(element, board, 2, "ERROR_CONEEPROM_NO_BACKUP_FILE");
}

void ConE2PromE2PromUsage(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (ConObject(element, board))
        SetVariable(element, "0 %");
}

void ConE2PromFormatVersion(pugi::xml_node element, int board, const char*, pugi::xml_node)
{
    if (ConObject(element, board))
        SetVariable(element, "1");
}

// The order of the rows is the order of the child elements in the document. A new variable needs a
// function of this signature and a row here; the functions so far ignore the last two arguments,
// the name and the parent.
const struct {
    const char* name;
    VariableFunction function;
} kVariables[] = {
    {"BoardID", BoardID},
    {"BoardName", BoardName},
    {"BoardFWRevision", BoardFWRevision},
    {"ConFWRevision", ConFWRevision},
    {"BoardPXISlotNo", BoardPXISlotNo},
    {"BoardChassisNo", BoardChassisNo},
    {"BoardPCIDeviceID", BoardPCIDeviceID},
    {"BoardPCIBusNo", BoardPCIBusNo},
    {"BoardPCIDevNo", BoardPCIDevNo},
    {"BaseE2PromStatus", BaseE2PromStatus},
    {"BaseE2PromHeaderStatus", BaseE2PromHeaderStatus},
    {"BaseE2PromHeaderSerialNo", BaseE2PromHeaderSerialNo},
    {"BaseE2PromAutoBackupFile", BaseE2PromAutoBackupFile},
    {"BaseE2PromE2PromUsage", BaseE2PromE2PromUsage},
    {"BaseE2PromFormatVersion", BaseE2PromFormatVersion},
    {"ConE2PromStatus", ConE2PromStatus},
    {"ConE2PromHeaderStatus", ConE2PromHeaderStatus},
    {"ConE2PromHeaderSerialNo", ConE2PromHeaderSerialNo},
    {"ConE2PromAutoBackupFile", ConE2PromAutoBackupFile},
    {"ConE2PromE2PromUsage", ConE2PromE2PromUsage},
    {"ConE2PromFormatVersion", ConE2PromFormatVersion},
};

} // namespace

pugi::xml_node BuildBuiltInVariables(pugi::xml_node parent, int board)
{
    pugi::xml_node element = parent.append_child("Board");
    element.append_attribute("board_id") = std::to_string(board).c_str();
    // The child is appended while the arguments are evaluated, so it exists before its function
    // runs. When a function raises, "Board" stays below parent with the children added so far.
    for (const auto& variable : kVariables)
        variable.function(AddVariable(element, variable.name), board, variable.name, element);
    return element;
}
