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
