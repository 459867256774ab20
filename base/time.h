/*
 * time.h: the millisecond clock, the presentation timer (restart, shift, pause) and sleeping.
 * Depends on: nothing.
 */
#ifndef VELTROM_BASE_TIME_H
#define VELTROM_BASE_TIME_H

#include "base/types.h"

uint32 SYS_Clock(void);  // monotonic milliseconds, wrapping at 2^32
void SYS_TimerReset(void);
int32 SYS_TimerGet(void);
int32 SYS_TimerSetAdjust(int32 delta);
void SYS_TimerPause(void);
void SYS_Sleep(uint32 milliseconds);
// Fine readings for measuring stretches of work: the steady clock and the calling thread's processor time, in
// milliseconds with their fractions (the processor time is 0 where the system does not keep it).
double SYS_ClockFine(void);
double SYS_ThreadCpuTime(void);

#endif
