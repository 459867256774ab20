// veltrom-synth: renders the soundtrack score into the presentation's music data.
//   veltrom-synth SCORE OUTDIR [--from SEC] [--to SEC] [--stems] [--no-ogg] [--only STEM[,STEM...]]
// Writes OUTDIR/music.ogg (the mastered mix), the envelopes named by the score ("01.rms" ...),
// OUTDIR/music.msd (note events) and OUTDIR/analysis.txt (how each file was made). --stems also writes
// every stem and the master as float WAV ("stem-NAME.wav", "master.wav"). --from/--to render a span
// only (envelopes and WAVs then start at --from); --only renders the named stems and no master.
// Depends on synth.h and the C++ standard library.
#include "synth.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// ---- types ---------------------------------------------------------------------------------------

struct Options {
    std::string score, outDir;
    double from = 0, to = -1;
    bool stems = false, ogg = true;
    std::vector<std::string> only;
};

// ---- state ---------------------------------------------------------------------------------------

// Files are written as NAME.part and renamed when the whole render succeeded, so an interrupted
// build never leaves complete-looking data behind.
static std::vector<std::string> g_written;
static std::mutex g_writtenLock;

// ---- internal functions --------------------------------------------------------------------------

static std::string partPath(const std::string& dir, const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_writtenLock);
    g_written.push_back(dir + "/" + name);
    return g_written.back() + ".part";
}

static bool commitWritten()
{
    for (const std::string& path : g_written)
        if (std::rename((path + ".part").c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "veltrom-synth: cannot rename %s.part\n", path.c_str());
            return false;
        }
    return true;
}

static const char* synthUsage =
    "usage: veltrom-synth SCORE OUTDIR [--from SEC] [--to SEC] [--stems] [--no-ogg] [--only STEM[,STEM...]]\n"
    "Renders the score file SCORE into OUTDIR: music.ogg (the soundtrack), 01.rms..10.rms (loudness\n"
    "envelopes), music.msd (note events) and analysis.txt (how each file was made).\n"
    "  --from SEC, --to SEC  render only that span, in seconds (envelopes and WAVs then start at --from)\n"
    "  --stems               also write every stem and the master as float WAV (stem-NAME.wav, master.wav)\n"
    "  --no-ogg              leave out music.ogg\n"
    "  --only STEM,...       render only the named stems, and no master\n"
    "  -h, --help            this text\n"
    "Exit code 0 on success, 1 when the score or an output fails, 2 for a wrong command line.\n";

// The usage: asked for, on standard output (exit code 0), or after a wrong command line, on standard error (2).
static int usage(bool asked)
{
    std::fputs(synthUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

static bool parseOptions(int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--from" && hasValue) o.from = std::atof(argv[++i]);
        else if (a == "--to" && hasValue) o.to = std::atof(argv[++i]);
        else if (a == "--stems") o.stems = true;
        else if (a == "--no-ogg") o.ogg = false;
        else if (a == "--only" && hasValue) {
            std::stringstream list(argv[++i]);
            std::string name;
            while (std::getline(list, name, ',')) o.only.push_back(name);
        } else if (a.rfind("-", 0) == 0) return false;
        else positional.push_back(a);
    }
    if (positional.size() != 2) return false;
    o.score = positional[0];
    o.outDir = positional[1];
    return true;
}

// Level of the loud passages: the 99th percentile of the non-silent 10 ms windows.
static double loudWindowRms(const Audio& a)
{
    EnvelopeRule plain;
    std::vector<uint16_t> env = envelopeCompute(a, plain);
    std::vector<double> v;
    for (uint16_t e : env)
        if (e > 0) v.push_back(e / 16384.0);
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[(size_t)(v.size() * 0.99)];
}

static bool writeEnvelopes(const Options& o, const Score& score, const std::string& source, const Audio& a,
                           std::ostream& report)
{
    for (const EnvelopeRule& rule : score.envelopes) {
        if (rule.source != source) continue;
        std::vector<uint16_t> env = envelopeCompute(a, rule);
        if (!writeU16File(partPath(o.outDir, rule.file), env)) {
            std::fprintf(stderr, "veltrom-synth: cannot write %s/%s\n", o.outDir.c_str(), rule.file.c_str());
            return false;
        }
        size_t nonzero = (size_t)std::count_if(env.begin(), env.end(), [](uint16_t e) { return e > 0; });
        double loud = loudWindowRms(a) * rule.scale;
        report << "envelope " << rule.file << " " << source << " scale=" << rule.scale << " floor=" << rule.floor
               << " attack=" << rule.attackMs << " release=" << rule.releaseMs << " ceiling=" << rule.ceiling
               << " entries=" << env.size()
               << " active=" << (100.0 * nonzero / std::max<size_t>(1, env.size()))
               << "% loud=" << loud << "\n";
    }
    return true;
}

static std::string channelMap(const Score& score)
{
    std::ostringstream s;
    for (const EventRule& e : score.events) {
        int ins = scoreFindInstrument(score, e.instrument);
        s << "channel " << e.channel << " " << e.instrument << " stem=" << score.instruments[(size_t)ins].stem
          << " gap=" << e.gapMs << "\n";
    }
    return s.str();
}

// The form and the accents in seconds, for tools that measure the picture section by section.
static std::string cueList(const Score& score)
{
    const double barSec = 4 * 60.0 / score.tempo;
    std::ostringstream s;
    for (const Cue& c : score.sections) s << "section " << c.bar * barSec << " " << c.name << "\n";
    for (const Cue& c : score.accents) s << "accent " << c.bar * barSec << " " << c.name << "\n";
    return s.str();
}

// ---- public functions ----------------------------------------------------------------------------

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; i++)
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help") return usage(true);
    if (!parseOptions(argc, argv, o)) return usage(false);
    auto started = std::chrono::steady_clock::now();
    Score score;
    std::string error;
    if (!scoreLoad(o.score, score, error)) {
        std::fprintf(stderr, "veltrom-synth: %s\n", error.c_str());
        return 1;
    }
    if (o.to < 0 || o.to > score.lengthSec) o.to = score.lengthSec;
    if (o.from < 0 || o.from >= o.to) {
        std::fprintf(stderr, "veltrom-synth: empty span %.3f-%.3f s\n", o.from, o.to);
        return 1;
    }
    for (const std::string& name : o.only) {
        bool known = false;
        for (const Stem& s : score.stems) known |= s.name == name;
        if (!known) {
            std::fprintf(stderr, "veltrom-synth: unknown stem %s\n", name.c_str());
            return 1;
        }
    }

    std::vector<EventRecord> events = eventsSelect(score, error);
    if (!error.empty()) {
        std::fprintf(stderr, "veltrom-synth: %s\n", error.c_str());
        return 1;
    }
    if (!writeEvents(partPath(o.outDir, "music.msd"), events)) {
        std::fprintf(stderr, "veltrom-synth: cannot write %s/music.msd\n", o.outDir.c_str());
        return 1;
    }

    std::ostringstream report;
    report << "span " << o.from << " " << o.to << "\n" << cueList(score) << channelMap(score) << "events "
           << events.size() << "\n";
    const int64_t first = (int64_t)std::llround(o.from * kRate);
    const size_t frames = (size_t)(std::llround(o.to * kRate) - first);
    Audio mix;
    mix.first = first;
    mix.left.assign(frames, 0.f);
    mix.right.assign(frames, 0.f);
    // Stems render on two threads; each worker sums its stems into a mix of its own. The stems are dealt
    // out by their place in the score (even ones here, odd ones on the helper), not to whichever thread is
    // free: floating-point sums depend on their order, so only a fixed order gives the same music.ogg from
    // the same score on every run.
    std::vector<std::string> stemReports(score.stems.size());
    std::atomic<bool> failed{false};
    Audio partial = mix;
    auto worker = [&](Audio& into, size_t firstStem) {
        for (size_t s = firstStem; s < score.stems.size() && !failed; s += 2) {
            const Stem& stem = score.stems[s];
            if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), stem.name) == o.only.end()) continue;
            auto stemStarted = std::chrono::steady_clock::now();
            Audio a;
            a.first = first;
            a.left.assign(frames, 0.f);
            a.right.assign(frames, 0.f);
            stemRender(score, (int)s, a);
            for (size_t i = 0; i < frames; i++) {
                into.left[i] += a.left[i];
                into.right[i] += a.right[i];
            }
            std::ostringstream r;
            if (o.stems && !writeWavFloat(partPath(o.outDir, "stem-" + stem.name + ".wav"), a)) {
                std::fprintf(stderr, "veltrom-synth: cannot write stem %s\n", stem.name.c_str());
                failed = true;
            }
            if (!writeEnvelopes(o, score, stem.name, a, r)) failed = true;
            r << "stem " << stem.name << " loud-window-rms=" << loudWindowRms(a) << " seconds="
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - stemStarted).count() << "\n";
            stemReports[s] = r.str();
        }
    };
    std::thread helper(worker, std::ref(partial), 1);
    worker(mix, 0);
    helper.join();
    if (failed) return 1;
    for (size_t i = 0; i < frames; i++) {
        mix.left[i] += partial.left[i];
        mix.right[i] += partial.right[i];
    }
    partial = Audio();
    for (const std::string& r : stemReports) report << r;
    if (o.only.empty()) {
        double gainDb = 0, lufs = 0;
        masterProcess(score, mix, gainDb, lufs);
        report << "master gain=" << gainDb << "dB lufs=" << lufs << " loud-window-rms=" << loudWindowRms(mix) << "\n";
        if (!writeEnvelopes(o, score, "master", mix, report)) return 1;
        if (o.stems && !writeWavFloat(partPath(o.outDir, "master.wav"), mix)) {
            std::fprintf(stderr, "veltrom-synth: cannot write master.wav\n");
            return 1;
        }
        if (o.ogg && !writeOgg(partPath(o.outDir, "music.ogg"), mix, 0.5f, error)) {
            std::fprintf(stderr, "veltrom-synth: %s\n", error.c_str());
            return 1;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report << "render-seconds " << seconds << "\n";
    std::ofstream(partPath(o.outDir, "analysis.txt")) << report.str();
    if (!commitWritten()) return 1;
    std::printf("%s", report.str().c_str());
    return 0;
}
