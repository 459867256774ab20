// veltrom-synth signal building blocks: oscillators, noise, a state-variable filter, envelopes,
// a tempo delay and a plate-like reverb. Everything runs per sample on floats at kRate.
// Depends on synth.h (kRate) and the C++ standard library.
#pragma once

#include "synth.h"

#include <cmath>
#include <cstdint>
#include <vector>

constexpr double kPi = 3.14159265358979323846;

inline double midiToHz(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0); }
inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Deterministic white noise in [-1, 1): the same seed gives the same note every render.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float)((int32_t)state * (1.0 / 2147483648.0));
    }
};

// Correction that removes most aliasing from the jumps of a saw or square wave.
inline double polyBlep(double t, double dt)
{
    if (t < dt) { t /= dt; return t + t - t * t - 1.0; }
    if (t > 1.0 - dt) { t = (t - 1.0) / dt; return t * t + t + t + 1.0; }
    return 0.0;
}

// sin(2 pi x) for any x, from a table with linear interpolation (error below 1e-6).
inline double fastSin2Pi(double x)
{
    constexpr int kSize = 4096;
    static const std::vector<float> table = [] {
        std::vector<float> t(kSize + 1);
        for (int i = 0; i <= kSize; i++) t[(size_t)i] = (float)std::sin(2.0 * kPi * i / kSize);
        return t;
    }();
    x -= std::floor(x);
    double pos = x * kSize;
    int i = (int)pos;
    double f = pos - i;
    return table[(size_t)i] + (table[(size_t)i + 1] - table[(size_t)i]) * f;
}

struct Osc {
    double phase = 0;   // 0..1
    double saw(double hz)
    {
        double dt = hz / kRate;
        double v = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
    double square(double hz)
    {
        double dt = hz / kRate;
        double half = phase < 0.5 ? phase + 0.5 : phase - 0.5;
        double v = (phase < 0.5 ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(half, dt);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
    double sine(double hz)
    {
        double v = fastSin2Pi(phase);
        phase += hz / kRate;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
};

// Topology-preserving state-variable filter; cutoff changes are cheap enough to make per sample.
struct Svf {
    double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1.4;
    double low = 0, band = 0, high = 0;
    void set(double hz, double reso)
    {
        hz = std::fmin(std::fmax(hz, 10.0), kRate * 0.45);
        double g = std::tan(kPi * hz / kRate);
        k = 2.0 - 1.9 * std::fmin(std::fmax(reso, 0.0), 1.0);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void run(double v0)
    {
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        low = v2;
        band = v1;
        high = v0 - k * v1 - v2;
    }
};

// Attack-decay-sustain-release amplitude; times in seconds, exponential decay and release.
struct Adsr {
    double attack, decay, sustain, release;
    // Level at time t (seconds) of a note held for `held` seconds.
    double at(double t, double held) const
    {
        auto heldLevel = [&](double x) {
            if (x < attack) return x / attack;
            return sustain + (1.0 - sustain) * std::exp(-(x - attack) / std::fmax(decay, 1e-4));
        };
        if (t < held) return heldLevel(t);
        return heldLevel(held) * std::exp(-(t - held) / std::fmax(release, 1e-4));
    }
};

// Stereo delay with a low-passed feedback path; `pingpong` crosses the channels on every repeat.
struct StereoDelay {
    std::vector<float> bufL, bufR;
    size_t pos = 0;
    double feedback = 0.3, tone = 0.3, lpL = 0, lpR = 0;
    bool pingpong = true;
    void init(double seconds, double fb, double toneCoef, bool pp)
    {
        size_t n = (size_t)std::llround(seconds * kRate);
        bufL.assign(n ? n : 1, 0.f);
        bufR.assign(n ? n : 1, 0.f);
        feedback = fb;
        tone = toneCoef;
        pingpong = pp;
    }
    void run(float inL, float inR, float& outL, float& outR)
    {
        float dl = bufL[pos], dr = bufR[pos];
        lpL += (dl - lpL) * tone;
        lpR += (dr - lpR) * tone;
        if (pingpong) {
            bufL[pos] = (float)((inL + inR) * 0.5 + lpR * feedback);
            bufR[pos] = (float)(lpL * feedback);
        } else {
            bufL[pos] = (float)(inL + lpL * feedback);
            bufR[pos] = (float)(inR + lpR * feedback);
        }
        if (++pos >= bufL.size()) pos = 0;
        outL = dl;
        outR = dr;
    }
};

// Schroeder-Moorer reverb: eight damped combs and four allpasses per side, sides slightly detuned.
struct Reverb {
    struct Comb { std::vector<float> buf; size_t pos = 0; float store = 0; };
    struct Allpass { std::vector<float> buf; size_t pos = 0; };
    Comb combL[8], combR[8];
    Allpass apL[4], apR[4];
    float room = 0.84f, damp = 0.25f;
    void init(double size, double damping)
    {
        static const int combTune[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int apTune[4] = {556, 441, 341, 225};
        const int spread = 23;
        for (int i = 0; i < 8; i++) {
            combL[i].buf.assign(combTune[i], 0.f);
            combR[i].buf.assign(combTune[i] + spread, 0.f);
        }
        for (int i = 0; i < 4; i++) {
            apL[i].buf.assign(apTune[i], 0.f);
            apR[i].buf.assign(apTune[i] + spread, 0.f);
        }
        room = (float)(0.7 + 0.28 * size);
        damp = (float)damping;
    }
    static float comb(Comb& c, float in, float room, float damp)
    {
        float out = c.buf[c.pos];
        c.store = out * (1 - damp) + c.store * damp;
        c.buf[c.pos] = in + c.store * room;
        if (++c.pos >= c.buf.size()) c.pos = 0;
        return out;
    }
    static float allpass(Allpass& a, float in)
    {
        float b = a.buf[a.pos];
        a.buf[a.pos] = in + b * 0.5f;
        if (++a.pos >= a.buf.size()) a.pos = 0;
        return b - in;
    }
    void run(float inL, float inR, float& outL, float& outR)
    {
        float in = (inL + inR) * 0.015f;
        float l = 0, r = 0;
        for (int i = 0; i < 8; i++) {
            l += comb(combL[i], in, room, damp);
            r += comb(combR[i], in, room, damp);
        }
        for (int i = 0; i < 4; i++) {
            l = allpass(apL[i], l);
            r = allpass(apR[i], r);
        }
        outL = l;
        outR = r;
    }
};
