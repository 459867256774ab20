// Tests of the soundtrack data: the built members (read through the pack when veltrom.dat and qlpack
// exist, else from build/data), the sync of the note events with onsets found in the rendered stems,
// and the envelopes against an RMS computed here from the rendered stems.
// Depends on GoogleTest, libvorbisfile, the veltrom-synth tool (VELTROM_SYNTH) and the score
// (VELTROM_SCORE); the built data come from VELTROM_BINARY_DIR (else the build tree it was built in).
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- types ---------------------------------------------------------------------------------------

struct Record {
    int32_t ticks;
    int kind, channel, pitch;
};

struct Stereo {
    std::vector<float> left, right;
};

// What veltrom-synth wrote into analysis.txt.
struct Analysis {
    std::map<int, std::set<std::string>> channelStems;   // channel -> stems of its instruments
    struct Env { std::string file, source; double scale = 1, floor = 0, attack = 0, release = 0, ceiling = 0; };
    std::vector<Env> envelopes;
};

// ---- helpers -------------------------------------------------------------------------------------

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string makeTempDir()
{
    char pattern[] = "/tmp/veltrom-soundtrack-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    return dir ? dir : "";
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

std::vector<uint16_t> readEnvelope(const std::string& path)
{
    std::vector<uint8_t> b = readFile(path);
    std::vector<uint16_t> v(b.size() / 2);
    for (size_t i = 0; i < v.size(); i++) v[i] = (uint16_t)(b[2 * i] | b[2 * i + 1] << 8);
    return v;
}

std::vector<Record> readEvents(const std::string& path)
{
    std::vector<uint8_t> b = readFile(path);
    std::vector<Record> r;
    for (size_t o = 0; o + 8 <= b.size(); o += 8)
        r.push_back({(int32_t)le32(&b[o]), b[o + 4], b[o + 5], b[o + 6]});
    return r;
}

// Reads the 32-bit float stereo WAV files that veltrom-synth writes.
bool readWavFloat(const std::string& path, Stereo& out)
{
    std::vector<uint8_t> b = readFile(path);
    if (b.size() < 44 || std::memcmp(&b[0], "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4)) return false;
    if (b[20] != 3 || b[22] != 2 || le32(&b[24]) != 44100 || b[34] != 32) return false;
    uint32_t bytes = le32(&b[40]);
    if (std::memcmp(&b[36], "data", 4) || bytes > b.size() - 44) return false;
    size_t frames = bytes / 8;
    out.left.resize(frames);
    out.right.resize(frames);
    for (size_t i = 0; i < frames; i++) {
        std::memcpy(&out.left[i], &b[44 + 8 * i], 4);
        std::memcpy(&out.right[i], &b[48 + 8 * i], 4);
    }
    return true;
}

Analysis readAnalysis(const std::string& path)
{
    Analysis a;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "channel") {
            int channel;
            std::string instrument, stem;
            words >> channel >> instrument >> stem;
            a.channelStems[channel].insert(stem.substr(stem.find('=') + 1));
        } else if (kind == "envelope") {
            Analysis::Env e;
            std::string scale, floor, attack, release, ceiling;
            words >> e.file >> e.source >> scale >> floor >> attack >> release >> ceiling;
            auto value = [](const std::string& word) { return std::atof(word.c_str() + word.find('=') + 1); };
            e.scale = value(scale);
            e.floor = value(floor);
            e.attack = value(attack);
            e.release = value(release);
            e.ceiling = value(ceiling);
            a.envelopes.push_back(e);
        }
    }
    return a;
}

// Where the built members are: extracted from veltrom.dat through qlpack when both exist, else the
// data directory. Empty when nothing is built.
std::string builtMembers(bool& fromPack)
{
    static std::string dir;
    static bool packed = false;
    if (dir.empty()) {
        const std::string bin = envOr("VELTROM_BINARY_DIR", VELTROM_BUILD_DIR);
        const std::string pack = bin + "/veltrom.dat", qlpack = bin + "/qlpack";
        if (exists(pack) && exists(qlpack)) {
            dir = makeTempDir();
            packed = run(qlpack + " extract " + pack + " " + dir) == 0;
            if (!packed) dir.clear();
        }
        if (dir.empty() && exists(bin + "/data/music.msd")) dir = bin + "/data";
    }
    fromPack = packed;
    return dir;
}

// Onsets by band growth: the power spectrum of the 46 ms after a time is compared with that of the
// 46 ms before it (Hann windows, 2048 points, both channels, more than two periods of the lowest bass
// note) in third-octave bands from 100 Hz to 16 kHz. A note start makes some band that carries at least
// 1 % of the power at least three times as strong as it was (a new pitch, an opening filter, a noise
// burst), even where the total hardly changes and other notes still ring; a held or decaying sound keeps
// its bands, and a falling sweep only moves power down.
class Onsets {
public:
    explicit Onsets(const Stereo& s) : s_(s)
    {
        for (size_t i = 0; i < kSize; i++) window_[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / kSize);
    }

    // Some time within `tolerance` ms of `ms` (checked every 2 ms) starts new sound.
    bool near(double ms, int tolerance) const
    {
        for (int d = -tolerance; d <= tolerance; d += 2)
            if (startsSound(ms + d)) return true;
        return false;
    }

    // A band that carries 1 % of the power after `ms` tripled, and the power from that band up did not
    // shrink (a falling pitch or closing filter only moves power down into lower bands).
    bool startsSound(double ms) const
    {
        long at = std::lround(ms * 44.1);
        std::vector<double> before = bands(at - (long)kSize), after = bands(at);
        double total = 0;
        for (double e : after) total += e;
        for (size_t b = 0; b < after.size(); b++) {
            if (after[b] < 0.01 * total || after[b] < kGrowth * before[b]) continue;
            double upAfter = 0, upBefore = 0;
            for (size_t u = b; u < after.size(); u++) {
                upAfter += after[u];
                upBefore += before[u];
            }
            if (upAfter >= upBefore) return true;
        }
        return false;
    }

private:
    static constexpr size_t kSize = 2048;
    static constexpr double kGrowth = 3.0;

    // Power in third-octave bands (100 Hz to 16 kHz) of the windowed spectrum from frame `from` on.
    std::vector<double> bands(long from) const
    {
        std::vector<double> power(kSize / 2, 0.0);
        for (int c = 0; c < 2; c++) {
            const std::vector<float>& x = c ? s_.right : s_.left;
            std::vector<double> re(kSize, 0.0), im(kSize, 0.0);
            for (size_t i = 0; i < kSize; i++) {
                long n = from + (long)i;
                if (n >= 0 && n < (long)x.size()) re[i] = x[(size_t)n] * window_[i];
            }
            fft(re, im);
            for (size_t f = 0; f < kSize / 2; f++) power[f] += re[f] * re[f] + im[f] * im[f];
        }
        std::vector<double> out;
        for (double low = 100; low < 16000; low *= std::pow(2.0, 1.0 / 3.0)) {
            size_t f0 = (size_t)(low * kSize / 44100), f1 = (size_t)(low * std::pow(2.0, 1.0 / 3.0) * kSize / 44100);
            double sum = 0;
            for (size_t f = f0; f <= f1 && f < power.size(); f++) sum += power[f];
            out.push_back(sum);
        }
        return out;
    }

    // In-place iterative radix-2 FFT.
    static void fft(std::vector<double>& re, std::vector<double>& im)
    {
        const size_t n = re.size();
        for (size_t i = 1, j = 0; i < n; i++) {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) {
                std::swap(re[i], re[j]);
                std::swap(im[i], im[j]);
            }
        }
        for (size_t len = 2; len <= n; len <<= 1) {
            double angle = -2 * M_PI / (double)len;
            for (size_t i = 0; i < n; i += len)
                for (size_t k = 0; k < len / 2; k++) {
                    double wr = std::cos(angle * (double)k), wi = std::sin(angle * (double)k);
                    size_t a = i + k, b = i + k + len / 2;
                    double xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
                    re[b] = re[a] - xr;
                    im[b] = im[a] - xi;
                    re[a] += xr;
                    im[a] += xi;
                }
        }
    }

    const Stereo& s_;
    double window_[kSize];
};

// Checks the presentation relies on (records 0-1316 per frame, 1-1321 for the lowest pitches).
void expectEventListUsable(const std::vector<Record>& r)
{
    ASSERT_GE(r.size(), 1322u);
    EXPECT_LE(r.size(), 1340u);
    for (size_t i = 0; i < r.size(); i++) {
        EXPECT_EQ(r[i].kind, 1) << "record " << i;
        EXPECT_GE(r[i].channel, 1) << "record " << i;
        EXPECT_LE(r[i].channel, 10) << "record " << i;
        if (i > 0) {
            EXPECT_LE(r[i - 1].ticks, r[i].ticks) << "record " << i << " out of time order";
        }
    }
    EXPECT_GE(r[1316].ticks, std::lround(178000 * 1.9223)) << "the first 1317 records must reach the end";
    int lowest[11];
    std::fill(lowest, lowest + 11, 999);
    for (size_t i = 1; i <= 1321; i++) lowest[r[i].channel] = std::min(lowest[r[i].channel], r[i].pitch);
    EXPECT_GE(r[0].pitch, lowest[r[0].channel]) << "record 0 holds its channel's lowest pitch";
    for (size_t i = 0; i <= 1316; i++)
        if (r[i].channel == 1) {
            int note = r[i].pitch - lowest[1] + 1;
            EXPECT_GE(note, 1) << "record " << i;
            EXPECT_LE(note, 99) << "record " << i;
        }
    std::set<int> channels;
    for (const Record& x : r) channels.insert(x.channel);
    EXPECT_TRUE(channels.count(1) && channels.count(2)) << "channels 1 and 2 drive the picture";
}

// ---- built members -------------------------------------------------------------------------------

class BuiltData : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = builtMembers(fromPack);
        if (dir.empty()) GTEST_SKIP() << "veltrom_data is not built";
    }
    std::string dir;
    bool fromPack = false;
};

TEST_F(BuiltData, EnvelopesCoverTheTrackAndPostEffectsStayAccents)
{
    for (int n = 1; n <= 10; n++) {
        char name[8];
        std::snprintf(name, sizeof name, "%02d.rms", n);
        SCOPED_TRACE(name);
        std::vector<uint8_t> raw = readFile(dir + "/" + name);
        ASSERT_EQ(raw.size() % 2, 0u);
        std::vector<uint16_t> env = readEnvelope(dir + "/" + name);
        ASSERT_GE(env.size(), 18000u);
        std::vector<uint16_t> loud;
        for (uint16_t e : env)
            if (e) loud.push_back(e);
        ASSERT_FALSE(loud.empty());
        std::sort(loud.begin(), loud.end());
        double p99 = loud[loud.size() * 99 / 100] / 16384.0;
        EXPECT_GE(p99, 0.5);
        EXPECT_LE(p99, 1.5);
        double zeroShare = 1.0 - (double)loud.size() / env.size();
        if (n == 6 || n == 8 || n == 10) {
            EXPECT_GE(zeroShare, 0.6) << "blur, zoom and split must be accents";
        }
        if (n == 3) {
            EXPECT_LE(loud.back() / 16384.0, 1.5) << "the pad curve drives a 0..1 cross-fade";
        }
    }
}

TEST_F(BuiltData, EventListFeedsThePresentation)
{
    std::vector<uint8_t> raw = readFile(dir + "/music.msd");
    ASSERT_EQ(raw.size() % 8, 0u);
    expectEventListUsable(readEvents(dir + "/music.msd"));
}

TEST_F(BuiltData, MusicIsCleanStereoVorbisOfFullLength)
{
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen((dir + "/music.ogg").c_str(), &vf), 0);
    vorbis_info* info = ov_info(&vf, -1);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->rate, 44100);
    double seconds = ov_time_total(&vf, -1);
    EXPECT_GE(seconds, 180.0);
    EXPECT_LT(seconds, 181.0) << "the music outlasts the picture";
    // decode everything: no clipping, no DC, no silent second before the final chord, silence at the end
    double peak = 0, sum = 0;
    long frames = 0;
    std::vector<double> secondEnergy((size_t)seconds + 1, 0);
    double endPeak = 0;   // from 179.5 s on
    for (;;) {
        float** pcm;
        int section;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        ASSERT_GE(n, 0);
        if (n == 0) break;
        for (long i = 0; i < n; i++, frames++) {
            for (int c = 0; c < 2; c++) peak = std::max(peak, (double)std::fabs(pcm[c][i]));
            if (frames >= 179.5 * 44100)
                endPeak = std::max(endPeak, (double)std::max(std::fabs(pcm[0][i]), std::fabs(pcm[1][i])));
            sum += pcm[0][i] + pcm[1][i];
            secondEnergy[(size_t)(frames / 44100)] += pcm[0][i] * pcm[0][i] + pcm[1][i] * pcm[1][i];
        }
    }
    ov_clear(&vf);
    EXPECT_LT(peak, 0.97) << "clipping";
    EXPECT_LT(std::fabs(sum / (2.0 * frames)), 1e-3) << "DC offset";
    for (size_t s = 0; s < 176; s++) {
        double rmsDb = 10 * std::log10(secondEnergy[s] / (2 * 44100.0) + 1e-20);
        EXPECT_GT(rmsDb, -45.0) << "silence in second " << s;
    }
    EXPECT_LT(endPeak, 1e-4) << "the final chord has not died away by 179.5 s";
}

TEST_F(BuiltData, ParticleTexturesAreDistinctGlowsOnBlack)
{
    std::vector<std::vector<uint8_t>> images;
    for (const char* name : {"particle.tga", "particle3.tga", "particle4.tga", "particle5.tga"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> b = readFile(dir + "/" + name);
        ASSERT_GE(b.size(), 18u);
        int w = b[12] | b[13] << 8, h = b[14] | b[15] << 8;
        EXPECT_EQ(b[2], 2) << "uncompressed true colour";
        EXPECT_EQ(b[16], 24);
        EXPECT_EQ(w, h);
        EXPECT_TRUE(w == 64 || w == 128);
        ASSERT_EQ(b.size(), 18u + (size_t)w * h * 3 + b[0]);
        const uint8_t* px = b.data() + 18 + b[0];
        int brightest = 0, border = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const uint8_t* p = px + 3 * (y * w + x);
                EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey at " << x << "," << y;
                brightest = std::max(brightest, (int)p[0]);
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) border = std::max(border, (int)p[0]);
            }
        EXPECT_GE(brightest, 200);
        EXPECT_LE(border, 2) << "edges must be black for additive blending";
        images.emplace_back(px, px + (size_t)w * h * 3);
    }
    for (size_t i = 0; i < images.size(); i++)
        for (size_t j = i + 1; j < images.size(); j++) EXPECT_NE(images[i], images[j]);
}

TEST_F(BuiltData, PackStoresTheMusicRawAndTheRestCompressed)
{
    if (!fromPack) GTEST_SKIP() << "no veltrom.dat / qlpack in the build";
    const std::string bin = envOr("VELTROM_BINARY_DIR", VELTROM_BUILD_DIR);
    FILE* p = ::popen((bin + "/qlpack list " + bin + "/veltrom.dat").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<std::string, std::string> storage;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream words(line);
        std::string name, size, stored, how;
        words >> name >> size >> stored >> how;
        storage[name] = how;
    }
    ::pclose(p);
    EXPECT_EQ(storage["music.ogg"], "raw");
    EXPECT_EQ(storage["01.rms"], "compressed");
    EXPECT_EQ(storage["music.msd"], "compressed");
}

// ---- renders -------------------------------------------------------------------------------------

TEST(SoundtrackRender, EnvelopesAreTheRmsOfTheirStems)
{
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(run(std::string(VELTROM_SYNTH) + " " + VELTROM_SCORE + " " + dir + " --from 40 --to 50 --stems --no-ogg"),
              0);
    Analysis a = readAnalysis(dir + "/analysis.txt");
    ASSERT_EQ(a.envelopes.size(), 10u);
    for (const Analysis::Env& e : a.envelopes) {
        SCOPED_TRACE(e.file);
        Stereo s;
        ASSERT_TRUE(readWavFloat(dir + "/" + (e.source == "master" ? "master.wav" : "stem-" + e.source + ".wav"), s));
        std::vector<uint16_t> env = readEnvelope(dir + "/" + e.file);
        ASSERT_EQ(s.left.size(), 441000u);
        ASSERT_EQ(env.size(), 1000u);
        // the RMS through a one-pole follower: up with the attack, down with the release time constant
        auto coefficient = [](double ms) { return ms > 0 ? 1.0 - std::exp(-10.0 / ms) : 1.0; };
        int mismatches = 0, active = 0;
        double held = 0;
        for (size_t n = 0; n < env.size(); n++) {
            double sum = 0;
            for (size_t i = n * 441; i < (n + 1) * 441; i++) sum += s.left[i] * s.left[i] + s.right[i] * s.right[i];
            double level = std::sqrt(sum / 882.0) * e.scale;
            held += (level - held) * coefficient(level > held ? e.attack : e.release);
            double written = e.ceiling > 0 ? std::min(held, e.ceiling) : held;
            int expected = held < e.floor ? 0 : (int)std::min(65535.0, std::round(written * 16384.0));
            if (std::abs(expected - env[n]) > 1) mismatches++;
            active += env[n] > 0;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(active, 0) << "every envelope has sound in this span (build-up into the drop)";
    }
}

// The pack, the Windows zip and the Debian package hold what the synthesiser writes: the same score must
// give the same bytes on every run, whichever thread finishes its stems first.
TEST(SoundtrackRender, TheSameScoreGivesTheSameFiles)
{
    const char* members[] = {"music.ogg", "music.msd", "01.rms", "05.rms", "10.rms"};
    std::vector<std::vector<uint8_t>> first;
    for (int render = 0; render < 3; render++) {
        const std::string dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(run(std::string(VELTROM_SYNTH) + " " + VELTROM_SCORE + " " + dir + " --from 40 --to 52"), 0);
        for (size_t m = 0; m < std::size(members); m++) {
            std::vector<uint8_t> bytes = readFile(dir + "/" + members[m]);
            ASSERT_FALSE(bytes.empty()) << members[m];
            if (render == 0) first.push_back(bytes);
            else EXPECT_TRUE(bytes == first[m]) << members[m] << " differs in render " << render + 1;
        }
    }
}

TEST(SoundtrackRender, NoteEventsSitOnOnsetsOfTheirStems)
{
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    // the stems that carry events (pads and risers have none)
    ASSERT_EQ(run(std::string(VELTROM_SYNTH) + " " + VELTROM_SCORE + " " + dir +
                  " --stems --no-ogg --only lead,bass,kick,snare,hats,arp,keys,hits"),
              0);
    Analysis a = readAnalysis(dir + "/analysis.txt");
    std::vector<Record> events = readEvents(dir + "/music.msd");
    expectEventListUsable(events);

    std::map<std::string, Stereo> stems;
    std::map<std::string, Onsets> onsets;
    for (const auto& channel : a.channelStems)
        for (const std::string& stem : channel.second) {
            if (stems.count(stem)) continue;
            ASSERT_TRUE(readWavFloat(dir + "/stem-" + stem + ".wav", stems[stem])) << stem;
            onsets.emplace(stem, Onsets(stems[stem]));
        }
    auto matched = [&](const Record& r, double shiftMs) {
        for (const std::string& stem : a.channelStems[r.channel])
            if (onsets.at(stem).near(r.ticks / 1.9223 + shiftMs, 10)) return true;
        return false;
    };
    int misses = 0, shiftedHits = 0;
    for (size_t i = 0; i < events.size(); i++) {
        ASSERT_TRUE(a.channelStems.count(events[i].channel)) << "channel " << events[i].channel;
        if (!matched(events[i], 0)) {
            misses++;
            ADD_FAILURE() << "record " << i << " channel " << events[i].channel << " at "
                          << events[i].ticks / 1.9223 << " ms has no onset within 10 ms";
        }
        shiftedHits += matched(events[i], 60);
    }
    EXPECT_EQ(misses, 0);
    // the detector is selective: the same list moved by 60 ms mostly misses
    EXPECT_LT(shiftedHits, (int)events.size() / 3);
    std::printf("events %zu, moved by 60 ms: %d still near an onset\n", events.size(), shiftedHits);

    bool fromPack;
    std::string built = builtMembers(fromPack);
    if (!built.empty()) {
        EXPECT_EQ(readFile(built + "/music.msd"), readFile(dir + "/music.msd"));
    }
}

}  // namespace
