/*
 * time.cpp: the millisecond clock and the presentation timer.
 *
 * The clock is CLOCK_MONOTONIC in milliseconds, truncated to 32 bits so that it wraps like the system tick
 * count; all timer arithmetic is modulo 2^32 and stays right across the wrap. The timer state belongs to the
 * main thread.
 * Depends on: nothing.
 */
#include "base/time.h"

#include <cerrno>
#include <ctime>

/* ---- state ---- */

static uint32 timerBase = 0;     // clock reading at the last restart
static int32 timerAdjust = 0;    // accumulated shift; the timer reads clock - base - adjust
static int32 timerPaused = 0;
static uint32 timerPauseStart = 0;
static int32 timerCurrent = 0;   // the value of the last reading

/* ---- public ---- */

uint32 SYS_Clock(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32)((uint64)now.tv_sec * 1000u + (uint64)now.tv_nsec / 1000000u);
}

void SYS_TimerReset(void) {
    timerBase = SYS_Clock();
    timerAdjust = 0;
    timerCurrent = 0;
}

int32 SYS_TimerGet(void) {
    // While paused the timer holds the value it had when the pause began.
    uint32 now = timerPaused ? timerPauseStart : SYS_Clock();
    timerCurrent = (int32)(now - timerBase) - timerAdjust;
    if (timerCurrent < 0) {
        SYS_TimerReset();
        if (timerPaused) timerBase = timerPauseStart;
        return 0;
    }
    return timerCurrent;
}

int32 SYS_TimerSetAdjust(int32 delta) {
    timerAdjust += delta;
    return timerAdjust;
}

void SYS_TimerPause(void) {
    if (!timerPaused) {
        timerPauseStart = SYS_Clock();
        timerPaused = 1;
    } else {
        timerAdjust += (int32)(SYS_Clock() - timerPauseStart);
        timerPaused = 0;
    }
}

void SYS_Sleep(uint32 milliseconds) {
    struct timespec wait = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
    }
}
