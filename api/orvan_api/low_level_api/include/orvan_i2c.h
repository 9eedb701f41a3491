#pragma once
// I2C byte primitives of a board's bus. They share the conventions of the
// exported functions (their records carry the export frame's source tag) but
// take no lock: they run only while a call holding the API mutex is in
// progress.

#include <cstdint>

int VantI2C_ReadNoStartNoStop(int nBoardNo, int* pData);
int VantI2C_ReadNoStartStop(int nBoardNo, int* pData);
int VantI2C_WriteNoStartNoStop(int nBoardNo, uint32_t nData);
int VantI2C_WriteNoStartStop(int nBoardNo, uint32_t nData);
int VantI2C_WriteStartNoStop(int nBoardNo, uint32_t nData);
