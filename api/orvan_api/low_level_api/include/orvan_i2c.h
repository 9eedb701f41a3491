#pragma once
// I2C byte primitives of a board's bus. They share the conventions of the
// exported functions (their records carry the export frame's source tag) but
// take no lock: they run only while a call holding the API mutex is in
// progress.

#include <cstdint>

struct I2CStep; // orvan_i2c_step.h

int VantI2C_ReadNoStartNoStop(int nBoardNo, int* pData);
int VantI2C_ReadNoStartStop(int nBoardNo, int* pData);
int VantI2C_WriteNoStartNoStop(int nBoardNo, uint32_t nData);
int VantI2C_WriteNoStartStop(int nBoardNo, uint32_t nData);
int VantI2C_WriteStartNoStop(int nBoardNo, uint32_t nData);
// The steps one after the other as their primitives above make them, until
// one fails: that primitive's answer and records, else 0. done receives the
// steps made with success; the reads among them hold their bytes.
int VantI2C_Transfer(int nBoardNo, I2CStep* steps, uint32_t count, uint32_t* done);
