/*
 * time.cpp: the millisecond clock and the presentation timer.
 *
 * The clock is the system's steady clock in milliseconds, truncated to 32 bits so that it wraps like the system tick
 * count; all timer arithmetic is modulo 2^32 and stays right across the wrap. The timer state belongs to the
 * main thread.
 * Depends on: log (error word), the platform clock.
 */
#include "base/time.h"

#include "base/log.h"
#include "base/platform/os.h"

/* ---- state ---- */

static struct TimerState {
    uint32 base = 0;        // clock reading at the last restart
    int32 adjust = 0;       // accumulated shift; the timer reads clock - base - adjust
    int32 paused = 0;
    uint32 pauseStart = 0;
    int32 current = 0;      // the value of the last reading
} timer;

static uint32 clockNow(void) { return (uint32)(uint64)osClock(); }

static void timerRestart(void) {
    timer.base = clockNow();
    timer.adjust = 0;
    timer.current = 0;
}

/* ---- public ---- */

// The clock, the timer and the sleep cannot fail and leave the error word alone: the music player calls
// SYS_Clock and SYS_Sleep every millisecond on its own thread, and clearing the process-wide word there
// would wipe a code the main thread has just set and not yet read.

uint32 SYS_Clock(void) {
    return clockNow();
}

double SYS_ClockFine(void) {
    return osClock();
}

double SYS_ThreadCpuTime(void) {
    return osThreadCpuTime();
}

void SYS_TimerReset(void) {
    timerRestart();
}

int32 SYS_TimerGet(void) {
    // While paused the timer holds the value it had when the pause began.
    uint32 now = timer.paused ? timer.pauseStart : clockNow();
    timer.current = (int32)(now - timer.base) - timer.adjust;
    if (timer.current < 0) {
        timerRestart();
        if (timer.paused) timer.base = timer.pauseStart;
        return 0;
    }
    return timer.current;
}

int32 SYS_TimerSetAdjust(int32 delta) {
    timer.adjust += delta;
    return timer.adjust;
}

void SYS_TimerPause(void) {
    if (!timer.paused) {
        timer.pauseStart = clockNow();
        timer.paused = 1;
    } else {
        timer.adjust += (int32)(clockNow() - timer.pauseStart);
        timer.paused = 0;
    }
}

void SYS_Sleep(uint32 milliseconds) {
    osSleep(milliseconds);
}
