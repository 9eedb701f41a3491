#pragma once
// Internal I2C byte primitives of the library. They share the conventions
// of the exported functions but take no lock: they run only while a call
// holding the API mutex is in progress. Beside them, the start records that
// VantDriverInit writes under the frame's own name.

#include <cstdint>

int VantI2C_ReadNoStartNoStop(int nBoardNo, int* pData);
int VantI2C_ReadNoStartStop(int nBoardNo, int* pData);
int VantI2C_WriteNoStartNoStop(int nBoardNo, uint32_t nData);
int VantI2C_WriteNoStartStop(int nBoardNo, uint32_t nData);
int VantI2C_WriteStartNoStop(int nBoardNo, uint32_t nData);

// One record of VantDriverInit's start (level 256, the frame's source tag,
// argument text "void").
void LogDriverInitRecord(const char* message, int line);
