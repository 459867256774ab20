// veltrom-synth mixer: renders a stem (its instruments, then filters, delay, reverb, width, sidechain
// pumping and gain) and masters the sum (DC block, gain to the loudness target, look-ahead limiter, the
// closing fade).
// Loudness follows ITU-R BS.1770 (K-weighting, 400 ms blocks, absolute and relative gates).
// Depends on synth.h, dsp.h and the C++ standard library.
#include "dsp.h"
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <deque>

// ---- types ---------------------------------------------------------------------------------------

struct Biquad {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    double run(double x)
    {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// ---- internal functions --------------------------------------------------------------------------

// Start of the next note of the same instrument after each note (-1 when none): mono voices stop there.
static std::vector<int64_t> nextStarts(const Score& score)
{
    std::vector<int64_t> next(score.notes.size(), -1);
    std::vector<int64_t> pending(score.instruments.size(), -1);
    for (size_t i = score.notes.size(); i-- > 0;) {
        const Note& n = score.notes[i];
        next[i] = pending[(size_t)n.instrument];
        if (pending[(size_t)n.instrument] < 0 || pending[(size_t)n.instrument] > n.startMs)
            pending[(size_t)n.instrument] = n.startMs;
    }
    // notes of a chord share a start: the next start is the first later one
    for (size_t i = 0; i < score.notes.size(); i++) {
        if (next[i] == score.notes[i].startMs) {
            int64_t later = -1;
            for (size_t j = i + 1; j < score.notes.size(); j++)
                if (score.notes[j].instrument == score.notes[i].instrument &&
                    score.notes[j].startMs > score.notes[i].startMs) { later = score.notes[j].startMs; break; }
            next[i] = later;
        }
    }
    return next;
}

static void applyFilters(const Params& p, Audio& a)
{
    const double hp = paramOf(p, "hp", 0), lp = paramOf(p, "lp", 0);
    if (hp <= 0 && lp <= 0) return;
    Svf hl, hr, ll, lr;
    hl.set(hp, 0.05); hr.set(hp, 0.05);
    ll.set(lp, 0.05); lr.set(lp, 0.05);
    for (size_t i = 0; i < a.frames(); i++) {
        double l = a.left[i], r = a.right[i];
        if (hp > 0) { hl.run(l); hr.run(r); l = hl.high; r = hr.high; }
        if (lp > 0) { ll.run(l); lr.run(r); l = ll.low; r = lr.low; }
        a.left[i] = (float)l;
        a.right[i] = (float)r;
    }
}

static void applyDelayReverb(const Score& score, const Params& p, Audio& a)
{
    const double steps = paramOf(p, "delay", 0), dmix = paramOf(p, "dmix", 0.3);
    const double rmix = paramOf(p, "reverb", 0);
    if (steps <= 0 && rmix <= 0) return;
    StereoDelay delay;
    if (steps > 0)
        delay.init(steps * 15.0 / score.tempo, paramOf(p, "feedback", 0.35), paramOf(p, "dtone", 0.35),
                   paramOf(p, "pingpong", 1) > 0);
    Reverb reverb;
    if (rmix > 0) reverb.init(paramOf(p, "room", 0.6), paramOf(p, "damp", 0.3));
    const double sendDelayToReverb = paramOf(p, "dsend", 0.5);
    for (size_t i = 0; i < a.frames(); i++) {
        float l = a.left[i], r = a.right[i], dl = 0, dr = 0, rl = 0, rr = 0;
        if (steps > 0) delay.run(l, r, dl, dr);
        if (rmix > 0) reverb.run(l + (float)(dl * sendDelayToReverb), r + (float)(dr * sendDelayToReverb), rl, rr);
        a.left[i] = (float)(l + dl * dmix + rl * rmix);
        a.right[i] = (float)(r + dr * dmix + rr * rmix);
    }
}

// Gain that dips at every note of the pumping instrument and comes back with a raised cosine.
static void applyDuck(const Score& score, const Stem& stem, Audio& a)
{
    const double depth = paramOf(stem.params, "duck", 0), release = paramOf(stem.params, "duckrel", 0.3);
    const int by = scoreFindInstrument(score, stem.duckBy);
    if (depth <= 0 || by < 0) return;
    std::vector<int64_t> hits;
    for (const Note& n : score.notes)
        if (n.instrument == by) hits.push_back(msToFrame(n.startMs));
    size_t h = 0;
    for (size_t i = 0; i < a.frames(); i++) {
        int64_t frame = a.first + (int64_t)i;
        while (h + 1 < hits.size() && hits[h + 1] <= frame) h++;
        if (hits.empty() || hits[h] > frame) continue;
        double d = (double)(frame - hits[h]) / kRate;
        double g;
        if (d < 0.005) g = d / 0.005;
        else if (d < 0.025) g = 1.0;
        else if (d < 0.025 + release) g = 0.5 * (1 + std::cos(kPi * (d - 0.025) / release));
        else g = 0.0;
        double gain = 1.0 - depth * g;
        a.left[i] = (float)(a.left[i] * gain);
        a.right[i] = (float)(a.right[i] * gain);
    }
}

static void applyWidthGain(const Params& p, Audio& a)
{
    const double width = paramOf(p, "width", 1.0), gain = dbToGain(paramOf(p, "gain", 0));
    for (size_t i = 0; i < a.frames(); i++) {
        double mid = (a.left[i] + a.right[i]) * 0.5, side = (a.left[i] - a.right[i]) * 0.5 * width;
        a.left[i] = (float)((mid + side) * gain);
        a.right[i] = (float)((mid - side) * gain);
    }
}

// Minimum of v over [i, i + window] for every i (monotonic queue).
static std::vector<float> slidingMinAhead(const std::vector<float>& v, size_t window)
{
    std::vector<float> out(v.size());
    std::deque<size_t> q;
    size_t next = 0;
    for (size_t i = 0; i < v.size(); i++) {
        while (next < v.size() && next <= i + window) {
            while (!q.empty() && v[q.back()] >= v[next]) q.pop_back();
            q.push_back(next++);
        }
        while (q.front() < i) q.pop_front();
        out[i] = v[q.front()];
    }
    return out;
}

// Peak of each sample and the signal between it and its neighbours, from a 4x windowed-sinc
// interpolation (16 taps): the level a converter or a decoder's resampler can actually reach.
static std::vector<float> truePeaks(const Audio& a)
{
    const int half = 8;
    double taps[3][2 * half];
    for (int f = 1; f <= 3; f++)
        for (int k = -half + 1; k <= half; k++) {
            double x = f / 4.0 - k;
            double sinc = std::sin(kPi * x) / (kPi * x);
            taps[f - 1][k + half - 1] = sinc * (0.5 + 0.5 * std::cos(kPi * x / half));
        }
    const size_t n = a.frames();
    std::vector<float> segment(n, 0.f);   // peak of the stretch from sample i to i + 1
    for (int c = 0; c < 2; c++) {
        const std::vector<float>& x = c ? a.right : a.left;
        for (size_t i = 0; i < n; i++) {
            double peak = std::fabs(x[i]);
            if (i + 1 < n) peak = std::fmax(peak, std::fabs(x[i + 1]));
            for (int f = 0; f < 3; f++) {
                double v = 0;
                for (int k = -half + 1; k <= half; k++) {
                    long j = (long)i + k;
                    if (j >= 0 && j < (long)n) v += x[(size_t)j] * taps[f][k + half - 1];
                }
                peak = std::fmax(peak, std::fabs(v));
            }
            segment[i] = std::fmax(segment[i], (float)peak);
        }
    }
    std::vector<float> out(n);
    for (size_t i = 0; i < n; i++) out[i] = std::fmax(segment[i], i ? segment[i - 1] : 0.f);
    return out;
}

// Look-ahead limiter on true peaks (`peaks` of the signal before `gain`): the gain reaches its value
// before the peak and never lets a peak past the ceiling (each output gain is an average of minima that
// all cover that sample).
static void limit(Audio& a, const std::vector<float>& peaks, double gain, double ceiling)
{
    const size_t look = (size_t)(0.002 * kRate);
    const double releaseCoef = std::exp(-1.0 / (0.12 * kRate));
    std::vector<float> need(a.frames());
    for (size_t i = 0; i < a.frames(); i++) {
        double peak = peaks[i] * gain;
        need[i] = peak > ceiling ? (float)(ceiling / peak) : 1.0f;
    }
    std::vector<float> m = slidingMinAhead(need, look);
    double held = 1.0;
    for (size_t i = 0; i < m.size(); i++) {
        held = std::fmin((double)m[i], 1.0 - (1.0 - held) * releaseCoef);
        m[i] = (float)held;
    }
    double sum = 0;
    for (size_t i = 0; i < a.frames(); i++) {
        sum += m[i];
        if (i > look) sum -= m[i - look - 1];
        double g = gain * sum / (double)std::min(i + 1, look + 1);
        a.left[i] = (float)std::fmax(-ceiling, std::fmin(ceiling, a.left[i] * g));
        a.right[i] = (float)std::fmax(-ceiling, std::fmin(ceiling, a.right[i] * g));
    }
}

// ---- public functions ----------------------------------------------------------------------------

void stemRender(const Score& score, int stemIndex, Audio& out)
{
    const Stem& stem = score.stems[(size_t)stemIndex];
    std::vector<int64_t> next = nextStarts(score);
    for (size_t i = 0; i < score.notes.size(); i++) {
        const Note& n = score.notes[i];
        if (score.instruments[(size_t)n.instrument].stem == stem.name) instrumentRender(score, n, next[i], out);
    }
    applyFilters(stem.params, out);
    applyDelayReverb(score, stem.params, out);
    applyWidthGain(stem.params, out);
    applyDuck(score, stem, out);
}

double loudnessIntegrated(const Audio& a)
{
    // K-weighting: high shelf then high pass, coefficients for the sample rate from the analogue prototype.
    double K = std::tan(kPi * 1681.974450955533 / kRate), Q = 0.7071752369554196;
    double Vh = std::pow(10.0, 3.999843853973347 / 20.0), Vb = std::pow(Vh, 0.4996667741545416);
    double a0 = 1.0 + K / Q + K * K;
    Biquad shelf{(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
    K = std::tan(kPi * 38.13547087602444 / kRate);
    Q = 0.5003270373238773;
    a0 = 1.0 + K / Q + K * K;
    Biquad high{1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
    Biquad shelfR = shelf, highR = high;
    const size_t step = kRate / 10;   // 100 ms: blocks of 400 ms overlap by 75 %
    std::vector<double> energy;        // per 100 ms
    double acc = 0;
    for (size_t i = 0; i < a.frames(); i++) {
        double l = high.run(shelf.run(a.left[i])), r = highR.run(shelfR.run(a.right[i]));
        acc += l * l + r * r;
        if ((i + 1) % step == 0) { energy.push_back(acc); acc = 0; }
    }
    std::vector<double> blocks;
    for (size_t j = 0; j + 4 <= energy.size(); j++)
        blocks.push_back((energy[j] + energy[j + 1] + energy[j + 2] + energy[j + 3]) / (4.0 * step));
    auto lufsOf = [](double z) { return -0.691 + 10.0 * std::log10(std::fmax(z, 1e-20)); };
    double sum = 0;
    size_t count = 0;
    for (double z : blocks)
        if (lufsOf(z) > -70.0) { sum += z; count++; }
    if (!count) return -70.0;
    const double relative = lufsOf(sum / count) - 10.0;
    sum = 0;
    count = 0;
    for (double z : blocks)
        if (lufsOf(z) > -70.0 && lufsOf(z) > relative) { sum += z; count++; }
    return count ? lufsOf(sum / count) : -70.0;
}

void masterProcess(const Score& score, Audio& mix, double& gainDb, double& lufs)
{
    // DC blocker (one-pole high pass near 10 Hz) so the limiter works on a centred signal
    const double coef = std::exp(-2.0 * kPi * 10.0 / kRate);
    double xl = 0, yl = 0, xr = 0, yr = 0;
    for (size_t i = 0; i < mix.frames(); i++) {
        yl = mix.left[i] - xl + coef * yl;
        xl = mix.left[i];
        yr = mix.right[i] - xr + coef * yr;
        xr = mix.right[i];
        mix.left[i] = (float)yl;
        mix.right[i] = (float)yr;
    }
    const double ceiling = dbToGain(score.ceilingDb);
    const std::vector<float> peaks = truePeaks(mix);
    gainDb = score.lufs - loudnessIntegrated(mix);
    Audio out;
    for (int pass = 0; pass < 4; pass++) {
        out = mix;
        limit(out, peaks, dbToGain(gainDb), ceiling);
        lufs = loudnessIntegrated(out);
        if (std::fabs(lufs - score.lufs) < 0.05) break;
        gainDb += score.lufs - lufs;
    }
    // The ending: a raised-cosine fade to silence, and silence after it (reverb tails included).
    if (score.fadeFromSec >= 0) {
        const double from = score.fadeFromSec * kRate, to = score.fadeToSec * kRate;
        for (size_t i = 0; i < out.frames(); i++) {
            double frame = (double)(out.first + (int64_t)i);
            if (frame < from) continue;
            double g = frame >= to ? 0.0 : 0.5 * (1 + std::cos(kPi * (frame - from) / std::max(1.0, to - from)));
            out.left[i] = (float)(out.left[i] * g);
            out.right[i] = (float)(out.right[i] * g);
        }
    }
    mix = std::move(out);
}
