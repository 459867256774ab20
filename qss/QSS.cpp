/*
 * QSS.cpp: the device layer of the sound system: opens the default OpenAL output device with one context
 * (rate and mono/stereo source counts from the mode code), logs its properties, and closes it again. For the
 * tests it can open OpenAL Soft's loopback device instead, which mixes only when the caller renders.
 * In a ThreadSanitizer build it also carries the sanitizer's suppression of reports from inside OpenAL Soft.
 * Depends on: base (log, error word), OpenAL.
 */
#include "qss/QSS.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "qss/qss_int.h"

#include "base/log.h"

/* ---- ThreadSanitizer ---- */

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QSS_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(QSS_THREAD_SANITIZER)
// OpenAL Soft is not instrumented: the copies its device thread and its API make under the library's own
// lock-free protocol look like races to the sanitizer. Reports from inside the library are left to it; every
// race that involves this program's code still counts.
extern "C" const char *__tsan_default_suppressions() { return "called_from_lib:libopenal.so.1\n"; }
#endif

/* ---- state ---- */

static ALCdevice *qssDevice = nullptr;
static ALCcontext *qssContext = nullptr;
static LPALCRENDERSAMPLESSOFT qssRender = nullptr;  // set while the open device is a loopback device

/* ---- internal ---- */

// Output rate of each rate code; 0 marks codes that have no rate.
static const int32 qssRates[] = {
    0,      // 0: no such code
    11025,  // 1
    22050,  // 2
    44100,  // 3
    48000,  // 4
    88200,  // 5
    96000,  // 6
};

static const char *_QSS_Text(const char *text) { return text != nullptr ? text : "(null)"; }

static void _QSS_LogDevice(void) {
    ALCint major = 0;
    ALCint minor = 0;
    alcGetIntegerv(qssDevice, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(qssDevice, ALC_MINOR_VERSION, 1, &minor);
    SYS_MSG(2, "qss", " - default device: %s\n", _QSS_Text(alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER)));
    const ALCchar *specifier = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    if (specifier != nullptr && specifier[0] != '\0') SYS_MSG(2, "qss", " - device specifier: %s\n", specifier);
    SYS_MSG(2, "qss", " - ALC version: %d.%d\n", major, minor);
    SYS_MSG(2, "qss", " - ALC extensions: %s\n", _QSS_Text(alcGetString(qssDevice, ALC_EXTENSIONS)));
    SYS_MSG(2, "qss", " - AL vendor: %s\n", _QSS_Text(alGetString(AL_VENDOR)));
    SYS_MSG(2, "qss", " - AL version: %s\n", _QSS_Text(alGetString(AL_VERSION)));
    SYS_MSG(2, "qss", " - AL renderer: %s\n", _QSS_Text(alGetString(AL_RENDERER)));
    SYS_MSG(2, "qss", " - AL extensions: %s\n", _QSS_Text(alGetString(AL_EXTENSIONS)));
    SYS_MSG(2, "qss", " - AL speed of sound: %.2f\n", (double)alGetFloat(AL_SPEED_OF_SOUND));
}

/* ---- public functions ---- */

static bool _QSS_ModeValid(int32 mode) {
    int32 rateCode = mode & 0xFF;
    int32 channelCode = (mode >> 8) & 0xFF;
    return rateCode >= QSS_RATE_11025 && rateCode <= QSS_RATE_96000 && (channelCode == 1 || channelCode == 2);
}

// Creates the context on the open device with the mode's rate and source counts (a loopback device also
// needs its sample format); false, with everything closed, when that fails.
static bool _QSS_CreateContext(int32 mode, bool loopback) {
    int32 channelCode = (mode >> 8) & 0xFF;
    ALCint attributes[] = {
        ALC_FREQUENCY, qssRates[mode & 0xFF],
        ALC_MONO_SOURCES, channelCode == 1 ? 1 : 0,
        ALC_STEREO_SOURCES, channelCode == 2 ? 1 : 0,
        ALC_SYNC, 0,
        ALC_FORMAT_CHANNELS_SOFT, channelCode == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
        ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
        0,
    };
    if (!loopback) attributes[8] = 0;  // the list ends before the format entries
    if (qssDevice != nullptr) qssContext = alcCreateContext(qssDevice, attributes);
    if (qssContext != nullptr && alcMakeContextCurrent(qssContext) == ALC_TRUE) return true;
    SYS_MSG(2, "qss", " ! output device could not be opened\n");
    QSS_Done();
    return false;
}

int32 QSS_Init(int32 mode) {
    errClear();
    SYS_MSG(2, "qss", "initialize...\n");
    if (!_QSS_ModeValid(mode)) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (qssDevice != nullptr) return 0;  // already open: one device per process
    qssDevice = alcOpenDevice(nullptr);  // the system's default output device
    if (!_QSS_CreateContext(mode, false)) {
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    _QSS_LogDevice();
    return 0;
}

int32 _QSS_InitLoopback(int32 mode) {
    errClear();
    if (!_QSS_ModeValid(mode) || qssDevice != nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    auto open = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
    auto render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    if (open == nullptr || render == nullptr || (qssDevice = open(nullptr)) == nullptr) {
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    if (!_QSS_CreateContext(mode, true)) {
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    qssRender = render;
    return 0;
}

int32 _QSS_RenderSamples(float *out, int32 frames) {
    errClear();
    if (qssRender == nullptr || out == nullptr || frames < 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    qssRender(qssDevice, out, frames);
    return 0;
}

int32 QSS_Done(void) {
    errClear();
    if (qssContext != nullptr) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(qssContext);
        qssContext = nullptr;
    }
    if (qssDevice != nullptr) {
        alcCloseDevice(qssDevice);
        qssDevice = nullptr;
    }
    qssRender = nullptr;
    return 0;
}
