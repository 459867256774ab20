// veltrom-synth score reader: turns the text score into instruments, stems and a sorted note list.
// Statements (one per line, "#" starts a comment):
//   tempo BPM | length SECONDS | master lufs=L ceiling=DB [fadefrom=SEC fadeto=SEC]
//   chord NAME NOTE...                       named chord for pattern tokens
//   stem NAME key=value...                   effects of one stem (duckby=INSTRUMENT for pumping)
//   instrument NAME TYPE STEM key=value...   pitch=NOTE for drum hits, "mono" for one voice at a time
//   pattern NAME BARS ... end                sixteen tokens per bar: NOTE, CHORD, x/X/o (hits), "-" hold, "." rest
//                                            ("-N" / ".N" repeat them N times);
//                                            a note or chord may end in "!" (accent) or "," (soft)
//   at BAR INSTRUMENT PATTERN[+-SEMITONES][*TIMES]... [xCOUNT]   places patterns one after another;
//                                            "*TIMES" repeats one pattern, a final xCOUNT the whole list
//   ramp BAR BAR INSTRUMENT PARAM FROM TO    a parameter moving linearly, read at each note start
//   events CHANNEL INSTRUMENT gap=MS [from=BAR] [to=BAR]   note starts that go into the event list
//   envelope FILE SOURCE scale=S floor=F [attack=MS release=MS] [ceiling=C]   a loudness envelope of a stem (or
//                                            "master"), smoothed by an attack/release follower
//   section BAR NAME | accent BAR NAME       the form, and the moments the picture may flash
// Depends on synth.h and the C++ standard library.
#include "synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

// ---- internal functions --------------------------------------------------------------------------

static std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        if (w[0] == '#') break;   // a comment; "#" inside a word is a sharp (C#4)
        if (w != "|") words.push_back(w);
    }
    return words;
}

// "A4" -> 69, "C#3" -> 49, "Bb2" -> 46; -1 when the word is not a note name.
static int parseNoteName(const std::string& word)
{
    static const int semitone[7] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') return -1;
    int pitch = semitone[word[0] - 'A'];
    size_t i = 1;
    if (word[i] == '#') { pitch++; i++; }
    else if (word[i] == 'b') { pitch--; i++; }
    if (i >= word.size()) return -1;
    int octave = 0;
    bool negative = false;
    if (word[i] == '-') { negative = true; i++; }
    if (i >= word.size()) return -1;
    for (; i < word.size(); i++) {
        if (word[i] < '0' || word[i] > '9') return -1;
        octave = octave * 10 + (word[i] - '0');
    }
    if (negative) octave = -octave;
    int midi = 12 * (octave + 1) + pitch;
    return (midi >= 0 && midi <= 127) ? midi : -1;
}

static bool parseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == 0 && !text.empty();
}

// key=value words into params; "mono" and other bare words go to `flags`.
static void parseParams(const std::vector<std::string>& words, size_t from, Params& params,
                        std::vector<std::string>& flags, std::map<std::string, std::string>& texts)
{
    for (size_t i = from; i < words.size(); i++) {
        size_t eq = words[i].find('=');
        if (eq == std::string::npos) { flags.push_back(words[i]); continue; }
        std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
        double number;
        if (parseNumber(value, number)) params[key] = number;
        else texts[key] = value;
    }
}

static double stepMs(const Score& score) { return 60000.0 / score.tempo / 4.0; }

// Splits "name+5" / "name-3" into the pattern name and the transposition.
static void splitTranspose(const std::string& word, std::string& name, int& shift)
{
    name = word;
    shift = 0;
    size_t pos = word.find_last_of("+-");
    if (pos == std::string::npos || pos == 0 || pos + 1 >= word.size()) return;
    for (size_t i = pos + 1; i < word.size(); i++)
        if (word[i] < '0' || word[i] > '9') return;
    shift = std::atoi(word.c_str() + pos + 1) * (word[pos] == '-' ? -1 : 1);
    name = word.substr(0, pos);
}

// Places one pattern starting at `bar`; sounding notes end at a new token or a rest.
static bool placePattern(Score& score, int instrument, const Pattern& pattern, int shift, double bar,
                         std::string& error)
{
    const double step = stepMs(score);
    const Instrument& ins = score.instruments[instrument];
    std::vector<size_t> sounding;   // indexes of notes being held
    auto startMs = [&](size_t s) { return (int64_t)std::llround((bar * 16 + (double)s) * step); };
    auto closeAt = [&](size_t s) {
        for (size_t n : sounding) score.notes[n].lenMs = startMs(s) - score.notes[n].startMs;
        sounding.clear();
    };
    for (size_t s = 0; s < pattern.tokens.size(); s++) {
        std::string tok = pattern.tokens[s];
        if (tok == "-") continue;
        closeAt(s);
        if (tok == ".") continue;
        float vel = 0.8f;
        std::vector<int> pitches;
        if (tok == "x" || tok == "X" || tok == "o") {
            vel = tok == "X" ? 1.0f : tok == "o" ? 0.5f : 0.8f;
            pitches.push_back(ins.basePitch);
        } else {
            if (tok.back() == '!') { vel = 1.0f; tok.pop_back(); }
            else if (tok.back() == ',') { vel = 0.55f; tok.pop_back(); }
            int midi = parseNoteName(tok);
            if (midi >= 0) pitches.push_back(midi);
            else if (score.chords.count(tok)) pitches = score.chords[tok];
            else { error = "pattern " + pattern.name + ": unknown token \"" + tok + "\""; return false; }
        }
        for (int p : pitches) {
            Note note;
            note.startMs = startMs(s);
            note.pitch = std::clamp(p + shift, 0, 127);
            note.vel = vel;
            note.instrument = instrument;
            sounding.push_back(score.notes.size());
            score.notes.push_back(note);
        }
    }
    closeAt(pattern.tokens.size());
    return true;
}

static bool parseAt(Score& score, const std::vector<std::string>& w, std::string& error)
{
    double bar;
    if (w.size() < 4 || !parseNumber(w[1], bar)) { error = "at: expected BAR INSTRUMENT PATTERN..."; return false; }
    int ins = scoreFindInstrument(score, w[2]);
    if (ins < 0) { error = "at: unknown instrument " + w[2]; return false; }
    size_t last = w.size();
    int repeat = 1;
    if (w.back().size() > 1 && w.back()[0] == 'x' && std::isdigit((unsigned char)w.back()[1])) {
        repeat = std::atoi(w.back().c_str() + 1);
        last--;
    }
    for (int r = 0; r < repeat; r++) {
        for (size_t i = 3; i < last; i++) {
            std::string word = w[i], name;
            int shift, times = 1;
            size_t star = word.find('*');
            if (star != std::string::npos) {
                times = std::atoi(word.c_str() + star + 1);
                word = word.substr(0, star);
            }
            splitTranspose(word, name, shift);
            auto it = score.patterns.find(name);
            if (it == score.patterns.end() || times < 1) { error = "at: unknown pattern " + w[i]; return false; }
            for (int t = 0; t < times; t++) {
                if (!placePattern(score, ins, it->second, shift, bar, error)) return false;
                bar += it->second.bars;
            }
        }
    }
    return true;
}

// Every ramp gives a note the parameter value at its start time.
static void applyRamps(Score& score)
{
    const double barMs = stepMs(score) * 16;
    for (Note& note : score.notes) {
        const std::string& ins = score.instruments[note.instrument].name;
        double bar = note.startMs / barMs;
        for (const Ramp& r : score.ramps) {
            if (r.instrument != ins || bar < r.barFrom || bar >= r.barTo) continue;
            double f = (bar - r.barFrom) / std::max(1e-9, r.barTo - r.barFrom);
            note.mods[r.param] = r.from + (r.to - r.from) * f;
        }
    }
}

static bool parseLine(Score& score, const std::vector<std::string>& w, std::string& error)
{
    std::vector<std::string> flags;
    std::map<std::string, std::string> texts;
    const std::string& kw = w[0];
    double value;
    if (kw == "tempo" && w.size() == 2 && parseNumber(w[1], value) && value > 0) score.tempo = value;
    else if (kw == "length" && w.size() == 2 && parseNumber(w[1], value) && value > 0) score.lengthSec = value;
    else if (kw == "master") {
        Params p;
        parseParams(w, 1, p, flags, texts);
        score.lufs = paramOf(p, "lufs", score.lufs);
        score.ceilingDb = paramOf(p, "ceiling", score.ceilingDb);
        score.fadeFromSec = paramOf(p, "fadefrom", score.fadeFromSec);
        score.fadeToSec = paramOf(p, "fadeto", score.fadeToSec);
        if ((score.fadeFromSec >= 0) != (score.fadeToSec >= 0) || score.fadeToSec < score.fadeFromSec) {
            error = "master: fadefrom and fadeto go together, in order";
            return false;
        }
    } else if (kw == "chord" && w.size() >= 3) {
        std::vector<int> notes;
        for (size_t i = 2; i < w.size(); i++) {
            int midi = parseNoteName(w[i]);
            if (midi < 0) { error = "chord " + w[1] + ": bad note " + w[i]; return false; }
            notes.push_back(midi);
        }
        score.chords[w[1]] = notes;
    } else if (kw == "stem" && w.size() >= 2) {
        Stem stem;
        stem.name = w[1];
        parseParams(w, 2, stem.params, flags, texts);
        stem.duckBy = texts.count("duckby") ? texts["duckby"] : "";
        score.stems.push_back(stem);
    } else if (kw == "instrument" && w.size() >= 4) {
        Instrument ins;
        ins.name = w[1];
        ins.type = w[2];
        ins.stem = w[3];
        parseParams(w, 4, ins.params, flags, texts);
        static const char* kinds[] = {"kick", "snare", "hat", "saw", "fm", "riser", "impact"};
        if (std::find(std::begin(kinds), std::end(kinds), ins.type) == std::end(kinds)) {
            error = "instrument " + ins.name + ": unknown kind " + ins.type;
            return false;
        }
        ins.mono = std::find(flags.begin(), flags.end(), "mono") != flags.end();
        if (texts.count("pitch")) ins.basePitch = parseNoteName(texts["pitch"]);
        if (ins.basePitch < 0) { error = "instrument " + ins.name + ": bad pitch"; return false; }
        bool stemKnown = false;
        for (const Stem& s : score.stems) stemKnown |= s.name == ins.stem;
        if (!stemKnown) { error = "instrument " + ins.name + ": unknown stem " + ins.stem; return false; }
        score.instruments.push_back(ins);
    } else if (kw == "at") {
        return parseAt(score, w, error);
    } else if (kw == "ramp" && w.size() == 7) {
        Ramp r;
        if (!parseNumber(w[1], r.barFrom) || !parseNumber(w[2], r.barTo) || !parseNumber(w[5], r.from) ||
            !parseNumber(w[6], r.to)) { error = "ramp: bad number"; return false; }
        r.instrument = w[3];
        r.param = w[4];
        score.ramps.push_back(r);
    } else if (kw == "events" && w.size() >= 3) {
        EventRule e;
        e.channel = std::atoi(w[1].c_str());
        e.instrument = w[2];
        Params p;
        parseParams(w, 3, p, flags, texts);
        e.gapMs = (int)paramOf(p, "gap", 0);
        e.fromBar = paramOf(p, "from", e.fromBar);
        e.toBar = paramOf(p, "to", e.toBar);
        if (e.channel < 1 || e.channel > 10) { error = "events: channel must be 1 to 10"; return false; }
        if (scoreFindInstrument(score, e.instrument) < 0) { error = "events: unknown instrument " + w[2]; return false; }
        score.events.push_back(e);
    } else if (kw == "envelope" && w.size() >= 3) {
        EnvelopeRule e;
        e.file = w[1];
        e.source = w[2];
        Params p;
        parseParams(w, 3, p, flags, texts);
        e.scale = paramOf(p, "scale", 1.0);
        e.floor = paramOf(p, "floor", 0.0);
        e.attackMs = paramOf(p, "attack", 0.0);
        e.releaseMs = paramOf(p, "release", 0.0);
        e.ceiling = paramOf(p, "ceiling", 0.0);
        if (e.attackMs < 0 || e.releaseMs < 0) { error = "envelope: negative attack or release"; return false; }
        if (e.ceiling < 0) { error = "envelope: negative ceiling"; return false; }
        score.envelopes.push_back(e);
    } else if ((kw == "section" || kw == "accent") && w.size() >= 3) {
        Cue c;
        if (!parseNumber(w[1], c.bar) || c.bar < 0) { error = kw + ": bad bar"; return false; }
        for (size_t i = 2; i < w.size(); i++) c.name += (i > 2 ? " " : "") + w[i];
        std::vector<Cue>& list = kw == "section" ? score.sections : score.accents;
        if (!list.empty() && list.back().bar >= c.bar) { error = kw + ": bars must rise"; return false; }
        list.push_back(c);
    } else {
        error = "cannot read statement \"" + kw + "\"";
        return false;
    }
    return true;
}

// ---- public functions ----------------------------------------------------------------------------

double paramOf(const Params& params, const std::string& key, double fallback)
{
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

int64_t msToFrame(int64_t ms) { return (int64_t)std::llround(ms * (kRate / 1000.0)); }

int scoreFindInstrument(const Score& score, const std::string& name)
{
    for (size_t i = 0; i < score.instruments.size(); i++)
        if (score.instruments[i].name == name) return (int)i;
    return -1;
}

bool scoreLoad(const std::string& path, Score& score, std::string& error)
{
    std::ifstream in(path);
    if (!in) { error = path + ": cannot open"; return false; }
    std::string line;
    int lineNo = 0;
    Pattern* open = nullptr;
    while (std::getline(in, line)) {
        lineNo++;
        std::vector<std::string> w = splitWords(line);
        if (w.empty()) continue;
        std::string lineError;
        if (open) {
            if (w[0] == "end") {
                if (open->tokens.size() != (size_t)open->bars * 16) {
                    error = path + ":" + std::to_string(lineNo) + ": pattern " + open->name + " has " +
                            std::to_string(open->tokens.size()) + " steps, expected " +
                            std::to_string(open->bars * 16);
                    return false;
                }
                open = nullptr;
            } else {
                for (const std::string& tok : w) {
                    // "-7" holds for seven steps, ".7" rests for seven
                    int count = 1;
                    std::string one = tok;
                    if (tok.size() > 1 && (tok[0] == '-' || tok[0] == '.') &&
                        tok.find_first_not_of("0123456789", 1) == std::string::npos) {
                        count = std::atoi(tok.c_str() + 1);
                        one = tok.substr(0, 1);
                    }
                    for (int i = 0; i < count; i++) open->tokens.push_back(one);
                }
            }
            continue;
        }
        if (w[0] == "pattern") {
            double bars;
            if (w.size() != 3 || !parseNumber(w[2], bars) || bars < 1) {
                error = path + ":" + std::to_string(lineNo) + ": pattern NAME BARS";
                return false;
            }
            Pattern& p = score.patterns[w[1]];
            p = Pattern();
            p.name = w[1];
            p.bars = (int)bars;
            open = &p;
            continue;
        }
        if (!parseLine(score, w, lineError)) {
            error = path + ":" + std::to_string(lineNo) + ": " + lineError;
            return false;
        }
    }
    if (open) { error = path + ": pattern " + open->name + " has no end"; return false; }
    applyRamps(score);
    std::stable_sort(score.notes.begin(), score.notes.end(),
                     [](const Note& a, const Note& b) { return a.startMs < b.startMs; });
    return true;
}
