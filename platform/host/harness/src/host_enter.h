#pragma once
// At the start of a host method: the apartment check and a failure asked
// for by the test answer before the method does anything.
#define HOST_ENTER(calls, slot)                                                                                        \
    do {                                                                                                               \
        if (const HRESULT entered_ = (calls).Enter(slot); entered_ != com::S_OK)                                       \
            return entered_;                                                                                           \
    } while (0)
