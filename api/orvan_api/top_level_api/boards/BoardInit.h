#pragma once
// Bring-up of an opened board by its model: a low-level sequence common to
// every board, then the model's own sequence of register writes, I2C chip
// operations and waits, chosen by the board name; then the board's CAN and
// UART back ends.

#include <cstdint>
#include <memory>
#include <string>

#include "BoardInitClock.h"
#include "BoardNameParts.h"

// Initialises an opened board by its model: the board check's error (256,
// 768, 261) with nothing written, 257 for a board name no model function
// is known for, else the merged results of the steps.
int32_t InitBoardHighLevel(int nBoardNo);

using InitFunc = int32_t (*)(int boardno);

// The bring-up function of the model a board name names whole (letter case
// ignored), or null.
InitFunc _get_InitFunc(const char* szBoardName);

int32_t InitGenericOrvanLowLevel(int nBoardNo);
// The LM73's configuration register: alert pin off.
int32_t initDisableLM73AlertPin(int nBoardNo);
// The analog reference register (BAR 1, 0x140) to 0x100000 and 75 ms to
// settle, one board at a time across the process.
void initRefPwmRegister(int nBoardNo);

int32_t InitOrvanBase(int boardno);
int32_t InitOrvanCAN(int boardno);
int32_t InitOrvanCNT(int boardno);
int32_t InitOrvan_3120LV(int boardno);
int32_t InitOrvan_3120LV_L1B(int boardno);
int32_t InitOrvan_5202_Family(int boardno);
int32_t InitOrvan_5216dACC(int boardno);
int32_t InitOrvan_52xx_Power(int boardno);
int32_t InitOrvan_7402MULTI(int boardno);
int32_t InitOrvan_7402MULTI_STD(int boardno);
int32_t InitOrvan_7402MULTI_CustA(int boardno);
int32_t InitOrvan_7402dACC(int boardno);
int32_t InitOrvan_7402dSTG(int boardno);
int32_t InitOrvan_Avalon_Dev(int boardno);
int32_t InitOrvan_DI48(int boardno);
int32_t InitOrvan_DIO64(int boardno);
int32_t InitOrvan_HV(int boardno);

// Variant markers of the 7402-MULTI boards; no behaviour.
class orvan7402_multi_common {
public:
    virtual ~orvan7402_multi_common() = default;
};
class orvan7402_multi_custa {
public:
    virtual ~orvan7402_multi_custa() = default;
};

// The ADC reset of a 7402-MULTI variant: every channel's expander word is
// toggled by the variant's mask and its bit 20 cleared, the ADC control bits
// (register 0x7C bits 5 and 31) pulsed, and the saved words written back
// with bit 20 set. 100010 when a register access fails (the sequence stops
// there), else the merged expander results.
class IfADCReset {
public:
    virtual ~IfADCReset() = default;
    virtual int32_t ADCReset(int boardno) = 0;
};

class ADCReset_7402_MULTI_STD : public IfADCReset, public orvan7402_multi_common {
public:
    int32_t ADCReset(int boardno) override;
};

class ADCReset_7402_MULTI_S1 : public IfADCReset, public orvan7402_multi_custa, public orvan7402_multi_common {
public:
    int32_t ADCReset(int boardno) override;
};
