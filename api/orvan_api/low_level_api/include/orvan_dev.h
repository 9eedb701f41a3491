#pragma once
// The device function layer: every operation goes either to the board
// driver or, while SimulationActive is on, to the simulator, and answers a
// device status (512 success).

#include <cstdint>

// Device statuses of the board driver.
enum ApiStatus : int32_t {
    ApiSuccess = 512,
    ApiFailed = 513,
    ApiInvalidParamId = 529,
    ApiInvalidValue = 530,
    ApiOverwrite = 544,
    ApiInvalidStartPos = 548,
    ApiNoAvailData = 550,
    ApiExceedFreePos = 551,
    ApiInvalidFreePos = 552,
};

// One byte over the board's I2C bus, with or without start and stop condition.
int32_t DevReadByteI2C(uint32_t handle, uint8_t* data, bool start, bool stop);
int32_t DevWriteByteI2C(uint32_t handle, uint8_t data, bool start, bool stop);

// One 32-bit register of a BAR of the board behind a device handle.
int32_t DevRegRead(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value);
int32_t DevRegWrite(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value);

// Resets the board behind an open device handle.
int32_t DevBoardReset(uint32_t handle);

// Probes the devices 0 .. deviceCount-1: each one that opens and resets is
// packed into the next record (device number, slot), closed again, and
// counted; the board count becomes the number of records filled.
bool DevProbeBoards(int deviceCount);

// Board-level device access. CloseBoardDevice clears the record's open flag
// and, unless simulating, closes the device handle; true also for a board
// that was not open. OpenBoardDevice closes first, then (unless simulating)
// opens the device of the record's device number and sets the open flag;
// false with LastDeviceError 261 when the device cannot be opened. Both
// throw "Singleton not instantiated" without a board manager and
// std::out_of_range for a number outside the 129 records.
bool CloseBoardDevice(int board);
bool OpenBoardDevice(int board);

// A register of a board record's device: the value, 0 when the read fails
// (or the board is outside 0 to 128); the write is true when the device
// took it.
uint32_t BoardRegRead(int board, uint32_t bar, uint32_t offset);
bool BoardRegWrite(int board, uint32_t bar, uint32_t offset, uint32_t value);

// Orders the detected boards by enclosure and slot and drops those outside
// any enclosure; nothing with fewer than two boards. Throws "Singleton not
// instantiated" without a board manager.
bool SortBoards();
