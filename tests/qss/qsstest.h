/*
 * qsstest.h: helpers of the sound-system suite: audio fixtures made by sox and oggenc, their reference
 * decode by oggdec (an independent decoder), OpenAL Soft's wave back-end as a recorder of what a program
 * played, the loopback device as a recorder that mixes at the test's own pace, and comparisons of a recording with a reference (start found by correlation, tolerance in 16-bit steps).
 */
#ifndef VELTROM_TESTS_QSS_QSSTEST_H
#define VELTROM_TESTS_QSS_QSSTEST_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/sys.h"
#include <AL/al.h>
#include <AL/alc.h>

#include "qss/QSS.h"
#include "qss/qss_int.h"
#include "testutil.h"

namespace qsstest {

enum {
    RATE = 44100,
    STEREO_BUFFER_FRAMES = QSS_BUFFER_SIZE / 4,  // frames in one full streaming buffer, stereo
    TOLERANCE = 2,                               // 16-bit steps allowed for OpenAL's mixer
};

/* ---- fixtures ---- */

// One fixture: the recipe that makes it from silence, and the name of its Ogg file.
struct Fixture {
    const char *name;
    const char *soxArgs;  // arguments after "sox -n"; the output name is appended
    int channels;
};

// Every fixture of the suite; made once per build tree, in a directory named after this recipe's version.
inline const std::vector<Fixture> &fixtures() {
    static const std::vector<Fixture> list = {
        {"stereo20", "-r 44100 -c 2 -b 16 %s synth 20 sine 220-1760 pinknoise vol 0.4", 2},  // the long stream
        {"loop13", "-r 44100 -c 2 -b 16 %s synth 1.3 sine 300-2400 brownnoise vol 0.4", 2},  // ends mid-buffer
        {"short05", "-r 44100 -c 2 -b 16 %s synth 0.5 sine 500-900 whitenoise vol 0.3", 2},  // shorter than the ring
        {"mono3", "-r 44100 -c 1 -b 16 %s synth 3 sine 300-3000 vol 0.4", 1},
        {"six1", "-r 44100 -c 6 -b 16 %s synth 1 sine 300 vol 0.3", 6},
    };
    return list;
}

// The build tree: from the environment, else the one this suite was built in.
inline std::string binaryDir() {
    const char *dir = getenv("VELTROM_BINARY_DIR");
    return dir ? dir : QSS_TEST_BINARY_DIR;
}

inline int run(const std::string &command) { return system((command + " >/dev/null 2>&1").c_str()); }

// The fixture directory; made in a private directory and renamed into place, so parallel runs agree.
inline std::string fixtureDir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    std::string target = binaryDir() + "/qss-fixtures-v1";
    struct stat info;
    if (stat(target.c_str(), &info) != 0) {
        std::string work = target + ".tmp." + std::to_string(getpid());
        run("rm -rf '" + work + "' && mkdir -p '" + work + "'");
        for (const Fixture &f : fixtures()) {
            std::string base = work + "/" + f.name;
            char sox[512];
            snprintf(sox, sizeof(sox), f.soxArgs, (base + ".wav").c_str());
            if (run(std::string("sox -n ") + sox) != 0 || run("oggenc -Q -q 3 -o '" + base + ".ogg' '" + base + ".wav'") != 0 ||
                run("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + base + ".raw' '" + base + ".ogg'") != 0) {
                fprintf(stderr, "fixture %s could not be made (sox, oggenc, oggdec)\n", f.name);
                abort();
            }
            unlink((base + ".wav").c_str());
        }
        if (rename(work.c_str(), target.c_str()) != 0) run("rm -rf '" + work + "'");  // another run was first
    }
    dir = target;
    return dir;
}

inline std::string oggPath(const std::string &name) { return fixtureDir() + "/" + name + ".ogg"; }

// oggdec's decode of a fixture: signed 16-bit little-endian interleaved samples.
inline std::vector<int16_t> reference(const std::string &name) {
    std::string bytes = testutil::readFile(fixtureDir() + "/" + name + ".raw");
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

/* ---- the wave back-end as recorder ---- */

inline std::string wavePath() { return binaryDir() + "/scratch/qss-played-" + std::to_string(getpid()) + ".wav"; }
inline std::string waveConfPath() { return binaryDir() + "/scratch/qss-alsoft-" + std::to_string(getpid()) + ".conf"; }

// An OpenAL Soft configuration that records stereo float output into the wave file.
inline void writeWaveConf(const std::string &conf, const std::string &wave) {
    testutil::writeFile(conf, "[general]\nchannels = stereo\nsample-type = float32\nhrtf = false\n\n[wave]\nfile = " +
                                  wave + "\n");
}

// Points OpenAL Soft at its wave back-end before the first device opens (it reads both once per process).
inline void useWaveOutput() {
    static bool done = false;
    if (done) return;
    done = true;
    run("mkdir -p '" + binaryDir() + "/scratch'");
    writeWaveConf(waveConfPath(), wavePath());
    atexit([] {  // recordings are large: none is left behind
        unlink(wavePath().c_str());
        unlink(waveConfPath().c_str());
    });
    std::string conf = waveConfPath();
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
}

// What the wave back-end wrote: interleaved samples in 16-bit steps (float output scaled by 32768).
struct Recording {
    int channels = 0;
    int rate = 0;
    std::vector<double> samples;
    size_t frames() const { return channels ? samples.size() / channels : 0; }
    double at(size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

inline uint32_t le32(const std::string &s, size_t at) {
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
           (uint32_t)(uint8_t)s[at + 3] << 24;
}

inline Recording readRecording(const std::string &path = wavePath()) {
    Recording rec;
    std::string wav = testutil::readFile(path);
    if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0) return rec;
    int format = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        std::string id = wav.substr(at, 4);
        size_t size = le32(wav, at + 4);
        size_t body = at + 8;
        if (id == "fmt " && body + 16 <= wav.size()) {
            format = (uint8_t)wav[body] | (uint8_t)wav[body + 1] << 8;
            rec.channels = (uint8_t)wav[body + 2];
            rec.rate = (int)le32(wav, body + 4);
            bits = (uint8_t)wav[body + 14];
            if (format == 0xFFFE && body + 26 <= wav.size()) format = (uint8_t)wav[body + 24];  // sub-format
        } else if (id == "data") {
            size_t length = std::min(size, wav.size() - body);  // the size is only final after a clean close
            if (format == 3 && bits == 32) {
                rec.samples.resize(length / 4);
                for (size_t i = 0; i < rec.samples.size(); i++) {
                    float value;
                    memcpy(&value, wav.data() + body + 4 * i, 4);
                    rec.samples[i] = value * 32768.0;
                }
            } else if (format == 1 && bits == 16) {
                rec.samples.resize(length / 2);
                for (size_t i = 0; i < rec.samples.size(); i++) {
                    int16_t value;
                    memcpy(&value, wav.data() + body + 2 * i, 2);
                    rec.samples[i] = value;
                }
            }
            break;
        }
        at = body + size + (size & 1);
    }
    return rec;
}

/* ---- comparisons ---- */

// The recording frame at which reference frame 0 was played: the best normalised correlation of channel 0
// over a window of the reference, searched around the first sound of the recording.
inline long findStart(const Recording &rec, const std::vector<int16_t> &ref, int refChannels, size_t window = 4096) {
    size_t refFrames = ref.size() / refChannels;
    if (refFrames < window) window = refFrames;
    size_t first = 0;
    while (first < rec.frames() && std::fabs(rec.at(first, 0)) < 0.5) first++;
    if (first >= rec.frames()) return -1;
    long lo = (long)first - 8192 < 0 ? 0 : (long)first - 8192;
    long best = -1;
    double bestScore = -2.0;
    for (long start = lo; start <= (long)first; start++) {
        if ((size_t)start + window > rec.frames()) break;
        double cross = 0, energy = 0;
        for (size_t i = 0; i < window; i++) {
            double r = rec.at(start + i, 0);
            cross += r * ref[i * refChannels];
            energy += r * r;
        }
        double score = energy > 0 ? cross / std::sqrt(energy) : -1.0;
        if (score > bestScore) {
            bestScore = score;
            best = start;
        }
    }
    return best;
}

// Frames from recFrame on that equal the reference from refFrame on (reference read cyclically when wrap is
// set), every channel within the tolerance; stereo references compare channel by channel.
inline size_t matchLength(const Recording &rec, size_t recFrame, const std::vector<int16_t> &ref, size_t refFrame,
                          bool wrap = false, double gain = 1.0) {
    size_t refFrames = ref.size() / 2;
    size_t n = 0;
    while (recFrame + n < rec.frames()) {
        size_t k = refFrame + n;
        if (k >= refFrames) {
            if (!wrap) break;
            k %= refFrames;
        }
        bool same = true;
        for (int c = 0; c < 2 && same; c++) same = std::fabs(rec.at(recFrame + n, c) - gain * ref[k * 2 + c]) <= TOLERANCE;
        if (!same) break;
        n++;
    }
    return n;
}

// True while every sample of the recording from the frame on is silent.
inline size_t silentLength(const Recording &rec, size_t frame) {
    size_t n = 0;
    while (frame + n < rec.frames() && std::fabs(rec.at(frame + n, 0)) < 0.5 && std::fabs(rec.at(frame + n, 1)) < 0.5) n++;
    return n;
}

/* ---- the loopback device as recorder ---- */

// Mixes the loopback device's next frames (stereo float) onto the end of the recording.
inline void renderInto(Recording &rec, size_t frames) {
    std::vector<float> out(frames * 2);
    if (_QSS_RenderSamples(out.data(), (int32)frames) != 0) return;
    for (float value : out) rec.samples.push_back(value * 32768.0);
}

// The player has done everything it would do before the device plays on: every buffer it took off the
// queue is filled and queued again (or the stream has ended), or it has ended.
inline bool caughtUp(QSS_Music_p music) {
    int32 state = QSS_GetMusicState(music);
    if (state != QSS_STATE_PLAYING && state != QSS_STATE_PAUSE) return true;
    ALint processed = 0, queued = 0;
    alGetSourcei(music->source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(music->source, AL_BUFFERS_QUEUED, &queued);
    bool atEnd = music->tellBytes.load() >= (int64)music->stream->size;
    return processed == 0 && (queued == QSS_BUFFERS || atEnd);
}

enum { PIECE_FRAMES = 1024 };  // rendered at a time: well under one buffer, so the ring never drains

// Plays the frames as a device would, but each piece only once the player has caught up with the last one:
// what is heard does not depend on how fast the machine is. False when the player stopped keeping up.
inline bool playFor(Recording &rec, QSS_Music_p music, size_t frames) {
    for (size_t done = 0; done < frames; done += PIECE_FRAMES) {
        if (!testutil::waitUntil([&] { return caughtUp(music); }, 20.0)) return false;
        renderInto(rec, std::min((size_t)PIECE_FRAMES, frames - done));
    }
    return testutil::waitUntil([&] { return caughtUp(music); }, 20.0);
}

// Plays until the player has ended by itself, at most the given frames.
inline bool playToEnd(Recording &rec, QSS_Music_p music, size_t maxFrames) {
    for (size_t done = 0; done < maxFrames && QSS_GetMusicState(music) != QSS_STATE_ENDED; done += PIECE_FRAMES) {
        if (!playFor(rec, music, PIECE_FRAMES)) return false;
    }
    return QSS_GetMusicState(music) == QSS_STATE_ENDED;
}

/* ---- playing ---- */

inline bool waitForState(QSS_Music_p music, int32 state, int timeoutMs) {
    return testutil::waitUntil([&] { return QSS_GetMusicState(music) == state; }, timeoutMs / 1000.0);
}

// Whether the player has queued its buffers and started the source within 20 s.
inline bool waitUntilSounding(QSS_Music_p music) {
    return testutil::waitUntil(
        [&] {
            ALint state = 0;
            alGetSourcei(music->source, AL_SOURCE_STATE, &state);
            return state == AL_PLAYING;
        },
        20.0);
}

// The framework started in a scratch directory with logging on; shut down at the end.
struct Framework {
    testutil::ScratchDir dir;
    testutil::Args args;
    explicit Framework(const std::string &name) : dir(name), args({"qsstest", "-v"}) {
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
    }
    ~Framework() { SYS_BaseDone(); }
    std::string log() const { return testutil::readFile(dir.file("debug.log")); }
};

inline size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace qsstest

#endif
