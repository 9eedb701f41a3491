#pragma once
// Direct byte access to a board's two EEPROMs (the base-board EEPROM and the
// connector-panel EEPROM): version-1 images built from documents, written
// from offset 0 with 32-byte blocks, erased and destroyed; and the reading
// side: header check, ZIP stream 0, unzip, the document with its repair from
// a backup, and the backup lookup by the header serial.

#include "E2PromHeader.h"

#include "XMLSupport.h"
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

enum _eEEPromType : int32_t {
    E2PROM_TYPE_BASE = 1,
    E2PROM_TYPE_CON = 2,
};

namespace e2prom_kind {
constexpr uint32_t kBaseClock = 0x2000000;
constexpr uint32_t kConClock = 0x8000000;
constexpr uint32_t kBaseSize = 0x4000;
constexpr uint32_t kConSize = 0x1000;
constexpr uint32_t kDeviceAddress = 0x50;
constexpr uint32_t kWriteAddressByte = 0xA0;
// Clock-source code and size of a kind; false for any other kind.
bool Describe(int32_t kind, uint32_t& clock, uint32_t& size);
} // namespace e2prom_kind

// A name part for a file made from a text read from an EEPROM or a
// document: separators, non-printable characters and runs of dots become
// "_", so that the part stays one plain file name; empty gives "_".
std::string SanitiseFileNamePart(const std::string& text);

// BoardInfo/SerialNumber of the board's base or connector document ("" without).
std::string BaseSerialNumber(int board);
std::string ConSerialNumber(int board);

// --- Building images -----------------------------------------------------------

// A version-1 image of document (its root's "Source" child left out) for
// the EEPROM kind: 0 with the image in output; 256/768 for a bad board; an
// error when the document cannot be written (100010) or packed (-201).
int32_t _generateBinStreamFromXML(int board, int32_t kind, const pugi::xml_document& document, E2PromBuffer& output);

// The image of a backup document (as the backup files hold them): the
// same image, its header carrying the document's own serial number.
int32_t ImageOfBackupDocument(int board, const pugi::xml_document& document, E2PromBuffer& output);

// A version-1 image around the ZIP file zipFile: 100007 for an empty name,
// -301 for a missing or empty file, -302..-304 when it cannot be read.
int32_t _generateBinStreamFromZip(int board, int32_t kind, const std::string& zipFile, E2PromBuffer& output);

// --- Writing -------------------------------------------------------------------

int32_t WriteEEPromStream(int board, int32_t kind, const E2PromBuffer& buffer);
int32_t WriteBaseEEPromStream(int board, const E2PromBuffer& buffer);
int32_t WriteConEEPromStream(int board, const E2PromBuffer& buffer);

// Writes the whole buffer from offset 0, up to 5 attempts; 0 in simulation.
int32_t DevWriteEEPromStream(int board, uint32_t clock, const E2PromBuffer& buffer);

// Range check (against the EEPROM's size once the end reaches 2,048), then
// the page-write routine.
int32_t _writeE2Prom(int board, uint32_t clock, uint32_t deviceAddress, int offset, const void* data, int length,
                     int* written);

// The page-write routine: blocks of 32 bytes counted from offset, each
// ended by a stop, a 10 ms pause and acknowledge polling of the next block's
// address byte; up to 5 attempts.
int32_t _writeE2PromLow(int board, uint32_t clock, uint32_t deviceAddress, int offset, const void* data, int length,
                        int* written);

// Zeros over the whole EEPROM of the kind.
int32_t EraseEEProm(int board, int32_t kind);

// Zeros over bytes 64..83: the header stays, ZIP stream 0 no longer reads.
// The board is unusable until its content is restored.
int32_t destroyEEPROM(int board, int32_t kind);

// --- Reading -------------------------------------------------------------------

// The primary header of the EEPROM (stream null) or of an image in memory:
// 0 with the ZIP length and the serial; -10 for an image below 24 bytes,
// 100007 without fileSize, 100010 for a failed read or parse.
int32_t DevCheckEepromHeader(int board, int* fileSize, uint32_t clock, const uint8_t* stream, size_t streamSize,
                             std::string& serial);

// fileSize bytes of ZIP stream 0 (offset 32) into data: 0; 100007 when an
// image in memory does not hold them; 100010 for a failed read.
int32_t DevGetEepromData(int board, int fileSize, uint8_t* data, uint32_t clock, const uint8_t* stream,
                         size_t streamSize);

// The single entry of the ZIP data as text with a terminating zero: 0 or 100010.
int32_t DevUnzipEepromXmlStream(const E2PromBuffer& zip, E2PromBuffer& output);

// Header check, stream fetch and unzip: 0 with the XML text of stream 0;
// -10, -12, -15 or -1200 as the step that failed.
int32_t DevReadEepromXmlFile(int board, int32_t kind, E2PromBuffer& output, uint32_t clock, const uint8_t* stream,
                             size_t streamSize);

// The EEPROM's document (an empty one on failure); on hardware a damaged
// content is repaired from the backup its header serial finds.
xpugi::shared_document _getEEPromXML(int board, int32_t kind, const uint8_t* stream, uint32_t size);

// The connector EEPROM's document; empty for a board number not detected.
xpugi::shared_document GetConEEPromXML(int board);

// --- Backups -------------------------------------------------------------------

// The backup file whose name (without its ".xml" extension) ends in
// "_base_" or "_con_" + the EEPROM header serial, compared without regard
// to case: true with its full path.
bool HaveEEPROMBackup(int board, int32_t kind, std::string& path);

// Checks the backup file and writes its content into the EEPROM: the file
// is an EEPROM image, or a backup document as CreateEEPromBackupFiles
// writes it (its image is built). True when the content is valid and was
// written; output holds its XML text whenever the content is valid, also
// when the write failed.
bool RestoreEEPROMBackup(int board, int32_t kind, const std::string& path, E2PromBuffer& output);
