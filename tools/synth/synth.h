// veltrom-synth: records shared by the score reader, the instruments, the mixer and the writers.
// The soundtrack is rendered offline from a text score: notes are placed on a sixteenth grid, every
// instrument renders into its stem, the stems run through their effects and are summed into the master.
// Depends on the C++ standard library only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---- types ---------------------------------------------------------------------------------------

constexpr int kRate = 44100;         // output sample rate
constexpr int kEnvWindow = 441;      // frames per envelope entry (10 ms)
constexpr double kTicksPerMs = 1.9223;

typedef std::map<std::string, double> Params;

struct Instrument {
    std::string name;
    std::string type;     // kick, snare, hat, saw, fm, riser, impact
    std::string stem;
    Params params;        // numeric parameters, read through paramOf()
    int basePitch = 36;   // pitch of a drum hit ("x" tokens)
    bool mono = false;    // a new note cuts the sounding one
};

struct Stem {
    std::string name;
    Params params;        // gain, pan, width, hp, lp, delay, feedback, dmix, reverb, room, damp, duck, ...
    std::string duckBy;   // instrument whose notes pump this stem
};

struct Note {
    int64_t startMs = 0;   // exact start on the grid
    int64_t lenMs = 0;     // held length
    int pitch = 60;
    float vel = 0.8f;
    int instrument = 0;    // index into Score::instruments
    Params mods;           // automation values at the note start (ramps)
};

struct Pattern {
    std::string name;
    int bars = 1;
    std::vector<std::string> tokens;   // one per sixteenth
};

struct Ramp {
    double barFrom = 0, barTo = 0;
    std::string instrument, param;
    double from = 0, to = 0;
};

struct EventRule {
    int channel = 0;
    std::string instrument;
    int gapMs = 0;         // minimum distance between two kept note starts of the channel
    double fromBar = 0;    // only note starts in [fromBar, toBar) count
    double toBar = 1e9;
};

struct EnvelopeRule {
    std::string file;      // "01.rms"
    std::string source;    // stem name or "master"
    double scale = 1.0;    // RMS x scale = level (1.0 = 16384)
    double floor = 0.0;    // levels below this are written as 0
    double ceiling = 0.0;  // levels above this are written as this (0: no ceiling)
    double attackMs = 0;   // follower time constants (0: the level follows the RMS at once)
    double releaseMs = 0;
};

// A named stretch of the form, or one moment the picture may mark with a flash (bars from the start).
struct Cue {
    double bar = 0;
    std::string name;
};

struct Score {
    double tempo = 120;
    double lengthSec = 182;
    double lufs = -14;
    double ceilingDb = -2;
    double fadeFromSec = -1;   // the master fades to silence between these times (none when negative)
    double fadeToSec = -1;
    std::map<std::string, std::vector<int>> chords;
    std::map<std::string, Pattern> patterns;
    std::vector<Instrument> instruments;
    std::vector<Stem> stems;
    std::vector<Note> notes;
    std::vector<Ramp> ramps;
    std::vector<EventRule> events;
    std::vector<EnvelopeRule> envelopes;
    std::vector<Cue> sections;   // the form, in order
    std::vector<Cue> accents;    // impacts, riser peaks, the title's arrival
};

// A rendered stereo signal, frames from `first` on (frame 0 = start of the track).
struct Audio {
    int64_t first = 0;
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};

struct EventRecord {
    int32_t ticks;
    uint8_t channel;
    uint8_t pitch;
    int64_t ms;
};

// ---- functions -----------------------------------------------------------------------------------

// score.cpp
bool scoreLoad(const std::string& path, Score& score, std::string& error);
int scoreFindInstrument(const Score& score, const std::string& name);
double paramOf(const Params& params, const std::string& key, double fallback);
int64_t msToFrame(int64_t ms);

// instruments.cpp: adds one note into `out` (frames outside `out` are skipped).
void instrumentRender(const Score& score, const Note& note, int64_t cutMs, Audio& out);
double instrumentTailSec(const Instrument& ins);

// mix.cpp
void stemRender(const Score& score, int stemIndex, Audio& out);
void masterProcess(const Score& score, Audio& mix, double& gainDb, double& lufs);
double loudnessIntegrated(const Audio& audio);

// output.cpp
bool writeWavFloat(const std::string& path, const Audio& audio);
bool writeOgg(const std::string& path, const Audio& audio, float quality, std::string& error);
std::vector<uint16_t> envelopeCompute(const Audio& audio, const EnvelopeRule& rule);
bool writeU16File(const std::string& path, const std::vector<uint16_t>& values);
std::vector<EventRecord> eventsSelect(const Score& score, std::string& error);
bool writeEvents(const std::string& path, const std::vector<EventRecord>& records);
