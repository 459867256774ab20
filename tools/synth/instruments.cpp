// veltrom-synth instruments: renders one note of one instrument into a stereo buffer.
// Kinds: kick (pitch-swept sine with a click), snare (tone + filtered noise, or a clap of noise bursts),
// hat (metallic squares + noise, high-passed), saw (subtractive unison synth: bass, pads, lead, arpeggio),
// fm (two-operator bell/keys), riser (filtered noise sweep with a rising tone, or falling), impact
// (noise crash with a low boom). Parameters come from the instrument line, overridden by ramps.
// Depends on synth.h, dsp.h and the C++ standard library.
#include "dsp.h"
#include "synth.h"

#include <algorithm>
#include <cmath>

// ---- types ---------------------------------------------------------------------------------------

// Parameter lookup for one note: ramp value, else the instrument's value, else the default.
struct NoteParams {
    // Both maps are held by reference, so the note and its instrument must outlive this object.
    // The renderers look values up before their sample loops, so a value stays fixed for the whole
    // note.
    const Params& mods;
    const Params& base;
    double operator()(const char* key, double fallback) const
    {
        auto it = mods.find(key);
        if (it != mods.end()) return it->second;
        return paramOf(base, key, fallback);
    }
};

// Output position of a note: frames before the start of `out` are rendered but not stored.
struct Sink {
    Audio& out;
    int64_t start;     // first frame of the note
    double panL, panR;
    int64_t fadeFrom, fadeLength;   // the rendered span ends with a short linear fade
    void add(int64_t i, double l, double r)
    {
        // Gain falls from 1 at fadeFrom towards 0: with fadeLength 4 it is 1, 0.75, 0.5, 0.25.
        // With fadeLength 1 the single frame keeps gain 1, so there is no fade.
        if (i >= fadeFrom) {
            double g = 1.0 - (double)(i - fadeFrom) / (double)fadeLength;
            l *= g;
            r *= g;
        }
        int64_t f = start + i - out.first;
        // Frames outside out are dropped here and not skipped by the renderers, so phases, filters
        // and noise have the same state as when the whole note is stored. Frames inside are added,
        // which mixes overlapping notes.
        if (f < 0 || f >= (int64_t)out.frames()) return;
        out.left[(size_t)f] += (float)(l * panL);
        out.right[(size_t)f] += (float)(r * panR);
    }
};

// ---- internal functions --------------------------------------------------------------------------

// Soft saturation normalised so that full scale stays full scale; norm = 1 / tanh(1 + drive).
static double shape(double x, double drive, double norm)
{
    // Drive 0.8 has norm 1 / tanh(1.8) = 1.056, so 1 stays 1 while 0.5 rises to about 0.757.
    // Without drive the signal passes unchanged, peaks above 1 included.
    if (drive <= 0) return x;
    return std::tanh(x * (1.0 + drive)) * norm;
}

static double shapeNorm(double drive) { return drive <= 0 ? 1.0 : 1.0 / std::tanh(1.0 + drive); }

static void renderKick(const NoteParams& P, double amp, int64_t frames, Sink& sink)
{
    const double f0 = P("f0", 170), f1 = P("f1", 48), pdecay = P("pdecay", 0.045), decay = P("decay", 0.42);
    const double click = P("click", 0.35), drive = P("drive", 0.8), norm = shapeNorm(drive);
    Noise noise(7);
    Svf clickFilter;
    clickFilter.set(3500, 0.2);
    // exponential decays as per-sample multipliers
    const double pitchMul = std::exp(-1.0 / (pdecay * kRate)), bodyMul = std::exp(-1.0 / (decay * kRate));
    // Multiplying by exp(-1 / (T * kRate)) once per frame leaves 1/e after T seconds; the click
    // has T = 5 ms.
    const double clickMul = std::exp(-1.0 / (0.005 * kRate));
    double pitchEnv = 1, bodyEnv = 1, clickEnv = 1, phase = 0;
    for (int64_t i = 0; i < frames; i++) {
        double hz = f1 + (f0 - f1) * pitchEnv;
        // Phase sums the momentary frequency, so the sweep has no jumps. With the defaults it
        // falls from 170 Hz to about 93 Hz after 45 ms and on towards 48 Hz.
        phase += hz / kRate;
        double body = fastSin2Pi(phase) * bodyEnv * std::fmin(1.0, (double)i / (0.0005 * kRate));
        double v = shape(body, drive, norm);
        // The click is added after the saturation. Its envelope passes 1e-5 after about 58 ms;
        // from then on noise and filter are skipped.
        if (clickEnv > 1e-5) {
            clickFilter.run(noise.next());
            v += clickFilter.band * click * clickEnv;
        }
        pitchEnv *= pitchMul;
        bodyEnv *= bodyMul;
        clickEnv *= clickMul;
        sink.add(i, v * amp, v * amp);
    }
}

static void renderSnare(const NoteParams& P, double amp, int64_t frames, Sink& sink, uint32_t seed)
{
    const double tone = P("tone", 0.5), f0 = P("freq", 185), toneDecay = P("tonedecay", 0.07);
    const double noiseDecay = P("decay", 0.16), cutoff = P("cutoff", 1800), clap = P("clap", 0);
    Noise nl(seed), nr(seed + 99);
    Svf fl, fr;
    fl.set(cutoff, 0.35);
    fr.set(cutoff * 1.07, 0.35);
    double phase = 0;
    for (int64_t i = 0; i < frames; i++) {
        double t = (double)i / kRate;
        double noiseEnv;
        if (clap > 0 && t < 0.03) {
            double burst = std::fmod(t, 0.01);   // three quick bursts before the tail
            noiseEnv = std::exp(-burst / 0.0035);
        } else {
            // The tail starts at full level when the bursts end, so a clap measures its decay from
            // 0.03 s.
            noiseEnv = std::exp(-(t - (clap > 0 ? 0.03 : 0.0)) / noiseDecay);
        }
        noiseEnv *= std::fmin(1.0, t / 0.0004);
        // Pitch starts at 1.5 times freq, 277.5 Hz by default, and drops to freq with a 12 ms time
        // constant.
        phase += f0 * (1.0 + 0.5 * std::exp(-t / 0.012)) / kRate;
        double body = std::sin(2 * kPi * phase) * std::exp(-t / toneDecay) * tone;
        fl.run(nl.next());
        fr.run(nr.next());
        double l = body + (fl.band + 0.5 * fl.high) * noiseEnv;
        double r = body + (fr.band + 0.5 * fr.high) * noiseEnv;
        sink.add(i, l * amp, r * amp);
    }
}

static void renderHat(const NoteParams& P, double amp, int64_t frames, Sink& sink, uint32_t seed)
{
    static const double ratios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};   // metallic partials
    const double decay = P("decay", 0.045), cutoff = P("cutoff", 7500), metal = P("metal", 0.5);
    const double attack = P("attack", 0.0004), tune = P("tune", 1.0);
    Osc osc[6];
    Noise noise(seed);
    Svf hp, bp;
    hp.set(cutoff, 0.2);
    bp.set(10500, 0.3);
    for (int64_t i = 0; i < frames; i++) {
        double t = (double)i / kRate;
        double m = 0;
        // The table holds half the frequencies in Hz: 205.3 sounds at 410.6 Hz with tune 1.
        for (int k = 0; k < 6; k++) m += osc[k].square(ratios[k] * 2.0 * tune);
        double src = m / 6.0 * metal + noise.next() * (1.0 - metal);
        bp.run(src);
        hp.run(bp.band + src * 0.3);
        double env = std::fmin(1.0, t / attack) * std::exp(-t / decay);
        double v = hp.high * env;
        sink.add(i, v * amp, v * amp);
    }
}

static void renderSaw(const NoteParams& P, double pitch, double amp, double held, int64_t frames, double fadeAt,
                      Sink& sink, uint32_t seed)
{
    // The voice arrays below have nine places, so the count is limited to 1..9; a fraction is cut
    // off.
    const int unison = std::clamp((int)P("unison", 1), 1, 9);
    const double detune = P("detune", 12), spread = P("spread", 0.6);
    const double sawMix = P("saw", 1.0), squareMix = P("square", 0.0), subMix = P("sub", 0.0);
    const double noiseMix = P("noise", 0.0);
    const bool freePhase = P("freephase", 0) > 0;
    const Adsr amp_env{P("attack", 0.005), P("decay", 0.3), P("sustain", 0.7), P("release", 0.2)};
    const double cutoff = P("cutoff", 2000), reso = P("reso", 0.2), envAmt = P("envamt", 2.0);
    const double fdecay = P("fdecay", 0.25), fattack = P("fattack", 0.002), keytrack = P("keytrack", 0.5);
    const double vibDepth = P("vib", 0), vibRate = P("vibrate", 5.5), vibDelay = P("vibdelay", 0.3);
    const double drive = P("drive", 0), norm = shapeNorm(drive);
    const double baseHz = midiToHz(pitch + 12 * P("oct", 0));
    // A note an octave above 261.6 Hz has a ratio of 2, and keytrack 0.5 turns that into a factor
    // of 1.41: cutoff 2000 becomes about 2828 Hz. Keytrack 0 keeps the cutoff.
    const double trackedCutoff = cutoff * std::pow(baseHz / 261.6, keytrack);
    Osc saw[9], square[9], sub;
    Noise noise(seed);
    Svf fl, fr;
    double detuneRatio[9], gainL[9], gainR[9];
    for (int u = 0; u < unison; u++) {
        // A single voice sits in the centre, which also avoids a division by zero. Three voices
        // get -1, 0 and 1, so detune 12 puts them 12 cents below, on and 12 cents above the note.
        double pos = unison == 1 ? 0.0 : (2.0 * u / (unison - 1) - 1.0);   // -1 .. 1
        detuneRatio[u] = std::pow(2.0, pos * detune / 1200.0);
        double pan = pos * spread;
        // The squares of the two gains add up to 1, so a voice keeps its power wherever it sits:
        // pan -0.6 gives 0.894 and 0.447. Spread has to stay within -1..1, or a square root gets a
        // negative number.
        gainL[u] = std::sqrt(0.5 * (1 - pan));
        gainR[u] = std::sqrt(0.5 * (1 + pan));
        // voices start in phase, so a note speaks at once and then spreads; freephase=1 (pads) starts
        // them apart for an even, already wide sound
        saw[u].phase = std::fmod((freePhase ? 0.37 * u : 0.0) + 0.11 * (seed % 7), 1.0);
        square[u].phase = saw[u].phase;
    }
    // Voices out of step add by power, not by amplitude, so dividing by the square root keeps
    // loudness about even: four voices are scaled by 0.5.
    const double unisonNorm = 1.0 / std::sqrt((double)unison);
    // envelopes, vibrato and cutoff move at a block rate of 8 samples, the amplitude ramps linearly
    double hz = baseHz, envNow = 0, envStep = 0;
    for (int64_t i = 0; i < frames; i++) {
        if ((i & 7) == 0) {
            double t = (double)i / kRate, tNext = (double)(i + 8) / kRate;
            double fenv = t < fattack ? t / fattack : std::exp(-(t - fattack) / fdecay);
            // envAmt counts octaves: at the envelope's peak the default 2 opens the cutoff
            // fourfold, then it falls back. Svf::set limits the result, so a large amount does not
            // push the filter past 0.45 * kRate.
            double cut = trackedCutoff * std::pow(2.0, envAmt * fenv);
            fl.set(cut, reso);
            fr.set(cut * 1.02, reso);
            double vib = 0;
            if (vibDepth > 0 && t > vibDelay)
                vib = vibDepth / 1200.0 * std::fmin(1.0, (t - vibDelay) / 0.4) * std::sin(2 * kPi * vibRate * t);
            hz = vib != 0 ? baseHz * std::pow(2.0, vib) : baseHz;
            auto level = [&](double x) {
                double e = amp_env.at(x, held);
                // A cut voice reaches zero 4 ms after fadeAt, within the 5 ms that
                // instrumentRender leaves it.
                if (x > fadeAt) e *= std::fmax(0.0, 1.0 - (x - fadeAt) / 0.004);
                return e;
            };
            // Each block starts again from the exact level, so rounding in the eight added steps
            // cannot build up over a long note.
            envNow = level(t);
            envStep = (level(tNext) - envNow) / 8.0;
        }
        double l = 0, r = 0;
        for (int u = 0; u < unison; u++) {
            double v = 0;
            if (sawMix > 0) v += sawMix * saw[u].saw(hz * detuneRatio[u]);
            if (squareMix > 0) v += squareMix * square[u].square(hz * detuneRatio[u]);
            l += v * gainL[u];
            r += v * gainR[u];
        }
        l *= unisonNorm;
        r *= unisonNorm;
        if (noiseMix > 0) {
            double n = noise.next() * noiseMix;
            l += n;
            r += n;
        }
        fl.run(l);
        fr.run(r);
        // The sub oscillator runs an octave down and joins after the filters, so the cutoff sweep
        // does not thin it.
        double s = subMix > 0 ? subMix * sub.sine(hz * 0.5) : 0.0;
        double env = envNow;
        envNow += envStep;
        // Saturation comes before the envelope, so the note keeps its amount of distortion while
        // it fades.
        double outL = shape(fl.low + s, drive, norm) * env, outR = shape(fr.low + s, drive, norm) * env;
        sink.add(i, outL * amp, outR * amp);
    }
}

static void renderFm(const NoteParams& P, double pitch, double amp, double held, int64_t frames, Sink& sink)
{
    const double ratio = P("ratio", 3.5), index = P("index", 2.0), idecay = P("idecay", 0.4);
    const double detune = P("detune", 4);
    const Adsr env{P("attack", 0.002), P("decay", 1.2), P("sustain", 0.0), P("release", 0.6)};
    const double hz = midiToHz(pitch + 12 * P("oct", 0));
    const double hzL = hz * std::pow(2.0, -detune / 1200.0), hzR = hz * std::pow(2.0, detune / 1200.0);
    Osc carL, carR, modL, modR;
    double e = 0, eStep = 0, idx = 0, idxStep = 0;
    for (int64_t i = 0; i < frames; i++) {
        if ((i & 7) == 0) {
            double t = (double)i / kRate, tNext = (double)(i + 8) / kRate;
            e = env.at(t, held);
            eStep = (env.at(tNext, held) - e) / 8.0;
            // The index decays to 15% of its start, not to zero: 2.0 settles at 0.3, so brightness
            // falls but some modulation stays.
            idx = index * (0.15 + 0.85 * std::exp(-t / idecay));
            idxStep = (index * (0.15 + 0.85 * std::exp(-tNext / idecay)) - idx) / 8.0;
        }
        // phase modulation: the modulator shifts the carrier phase (in turns)
        double ml = modL.sine(hzL * ratio) * idx / (2 * kPi), mr = modR.sine(hzR * ratio) * idx / (2 * kPi);
        double l = fastSin2Pi(carL.phase + ml), r = fastSin2Pi(carR.phase + mr);
        // Called only to move the carrier phase on; the returned sine is dropped because the
        // modulated one was taken above.
        carL.sine(hzL);
        carR.sine(hzR);
        sink.add(i, l * e * amp, r * e * amp);
        e += eStep;
        idx += idxStep;
    }
}

static void renderRiser(const NoteParams& P, double pitch, double amp, double held, int64_t frames, Sink& sink,
                        uint32_t seed)
{
    const double dir = P("dir", 1), f0 = P("f0", 300), f1 = P("f1", 9000), toneMix = P("tone", 0.25);
    const double semis = P("semis", 24), release = P("release", 0.08);
    Noise nl(seed), nr(seed + 17);
    Svf fl, fr, tf;
    Osc tone[3];
    for (int64_t i = 0; i < frames; i++) {
        double t = (double)i / kRate;
        double x = std::fmin(1.0, t / std::fmax(held, 0.01));
        double pos = dir > 0 ? x : 1.0 - x;                 // 0 = low end of the sweep
        double level = dir > 0 ? x * x : (1 - x) * (1 - x) * std::fmin(1.0, t / 0.003);
        // A rising sweep rings out from full level once the hold ends; a falling one is silent
        // from then on.
        if (t > held) level = (dir > 0 ? 1.0 : 0.0) * std::exp(-(t - held) / release);
        if ((i & 7) == 0) {
            // Equal time gives equal pitch steps: halfway from 300 to 9000 Hz the filter is at 300
            // * sqrt(30), about 1643 Hz. f0 and f1 need to be above zero.
            double hz = f0 * std::pow(f1 / f0, pos);
            fl.set(hz, 0.55);
            fr.set(hz * 1.1, 0.55);
            tf.set(hz * 1.5, 0.3);
        }
        fl.run(nl.next());
        fr.run(nr.next());
        double thz = midiToHz(pitch + semis * pos);
        double tv = (tone[0].saw(thz) + tone[1].saw(thz * 1.006) + tone[2].saw(thz * 0.994)) / 3.0;
        tf.run(tv);
        double l = fl.band + tf.low * toneMix, r = fr.band + tf.low * toneMix;
        sink.add(i, l * level * amp, r * level * amp);
    }
}

static void renderImpact(const NoteParams& P, double amp, int64_t frames, Sink& sink, uint32_t seed)
{
    const double decay = P("decay", 1.4), hp = P("hp", 500), boom = P("boom", 0.8), boomDecay = P("boomdecay", 0.7);
    const double b0 = P("b0", 90), b1 = P("b1", 38);
    const double lowpass = 1.0 - std::exp(-2.0 * kPi * P("lp", 7000) / kRate);   // one-pole, darkens the crash
    double darkL = 0, darkR = 0;
    Noise nl(seed), nr(seed + 5);
    Svf fl, fr;
    fl.set(hp, 0.1);
    fr.set(hp * 1.1, 0.1);
    double phase = 0;
    for (int64_t i = 0; i < frames; i++) {
        double t = (double)i / kRate;
        double env = std::exp(-t / decay) * std::fmin(1.0, t / 0.0008);
        fl.run(nl.next());
        fr.run(nr.next());
        darkL += (fl.high - darkL) * lowpass;
        darkR += (fr.high - darkR) * lowpass;
        // The boom falls from b0 to b1 with a 120 ms time constant: 90 Hz has become about 57 Hz
        // after 0.12 s.
        phase += (b1 + (b0 - b1) * std::exp(-t / 0.12)) / kRate;
        double b = fastSin2Pi(phase) * std::exp(-t / boomDecay) * boom * std::fmin(1.0, t / 0.001);
        sink.add(i, (darkL * env + b) * amp, (darkR * env + b) * amp);
    }
}

// ---- public functions ----------------------------------------------------------------------------

double instrumentTailSec(const Instrument& ins)
{
    // After eight time constants a decay is down to exp(-8), about 0.0003; after five, to about
    // 0.007. The defaults here repeat those in the renderers and have to change together with
    // them, or the span no longer fits the sound.
    const Params& p = ins.params;
    if (ins.type == "kick") return paramOf(p, "decay", 0.42) * 8;
    // The extra 0.03 s covers the bursts of a clap, which come before its tail.
    if (ins.type == "snare") return std::fmax(paramOf(p, "decay", 0.16), paramOf(p, "tonedecay", 0.07)) * 8 + 0.03;
    if (ins.type == "hat") return paramOf(p, "decay", 0.045) * 8;
    if (ins.type == "impact")
        return std::fmax(paramOf(p, "decay", 1.4), paramOf(p, "boomdecay", 0.7)) * 8;
    if (ins.type == "riser") return paramOf(p, "release", 0.08) * 8;
    return paramOf(p, "release", ins.type == "fm" ? 0.6 : 0.2) * 5;
}

// note.instrument must be a valid index, as it is not checked here. A negative cutMs means that
// nothing cuts this note.
void instrumentRender(const Score& score, const Note& note, int64_t cutMs, Audio& out)
{
    const Instrument& ins = score.instruments[(size_t)note.instrument];
    NoteParams P{note.mods, ins.params};
    const bool oneShot = ins.type == "kick" || ins.type == "snare" || ins.type == "hat" || ins.type == "impact";
    const double held = note.lenMs / 1000.0;
    double span = (oneShot ? 0.0 : held) + instrumentTailSec(ins);
    double fadeAt = 1e9;
    bool cut = false;
    // Only a mono instrument is cut, and only when that makes the note shorter. A start at 1000 ms
    // with a cut at 1250 ms gives fadeAt 0.25 and a span of 0.255 s.
    if (cutMs >= 0 && ins.mono && (cutMs - note.startMs) / 1000.0 + 0.005 < span) {
        fadeAt = (cutMs - note.startMs) / 1000.0;   // the voice fades out in 4 ms from here
        span = fadeAt + 0.005;
        cut = true;
    }
    const int64_t start = msToFrame(note.startMs);
    const int64_t frames = (int64_t)(span * kRate);
    if (start + frames <= out.first || start >= out.first + (int64_t)out.frames()) return;

    const double pan = P("pan", 0);
    // a tail cut at the end of its span fades over its last 50 ms (a voice cut by the next note has its own fade)
    const int64_t fadeLength = cut ? 1 : std::max<int64_t>(1, std::min<int64_t>(frames / 10, kRate / 20));
    // Pan 0 leaves both gains at 1, and pan 1 gives 0 and 1.414, so the summed power stays the
    // same. Pan has to lie within -1..1 for both square roots to exist.
    Sink sink{out, start, std::sqrt(1 - pan), std::sqrt(1 + pan), frames - fadeLength, fadeLength};
    const double amp = dbToGain(P("gain", 0)) * std::pow(note.vel, 1.3);
    // The seed depends only on the note, so it gets the same noise in each run and whichever span
    // is rendered.
    const uint32_t seed = (uint32_t)(note.startMs * 31 + note.pitch * 7 + note.instrument);
    // A type without a branch here renders nothing.
    if (ins.type == "kick") renderKick(P, amp, frames, sink);
    else if (ins.type == "snare") renderSnare(P, amp, frames, sink, seed);
    else if (ins.type == "hat") renderHat(P, amp, frames, sink, seed);
    else if (ins.type == "saw") renderSaw(P, note.pitch, amp, held, frames, fadeAt, sink, seed);
    else if (ins.type == "fm") renderFm(P, note.pitch, amp, held, frames, sink);
    else if (ins.type == "riser") renderRiser(P, note.pitch, amp, held, frames, sink, seed);
    else if (ins.type == "impact") renderImpact(P, amp, frames, sink, seed);
}
