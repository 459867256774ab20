// veltrom-synth writers: 32-bit float WAV (stems, master for inspection), Ogg Vorbis through
// libvorbisenc, loudness envelopes (uint16 LE per 10 ms, 16384 = 1.0) and the note-event list
// (8-byte records: int32 LE ticks, kind, channel, pitch, unused).
// Depends on synth.h, libvorbisenc/libogg and the C++ standard library.
#include "synth.h"

#include "base/endian.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

// ---- internal functions --------------------------------------------------------------------------

static void putU32(std::vector<uint8_t>& b, uint32_t v)
{
    b.resize(b.size() + 4);
    SYS_WriteLE32(&b[b.size() - 4], v);
}

static void putU16(std::vector<uint8_t>& b, uint16_t v)
{
    b.resize(b.size() + 2);
    SYS_WriteLE16(&b[b.size() - 2], v);
}

static bool writeAll(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

static bool writeOggPages(FILE* f, ogg_stream_state& os, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
        if (std::fwrite(page.header, 1, (size_t)page.header_len, f) != (size_t)page.header_len) return false;
        if (std::fwrite(page.body, 1, (size_t)page.body_len, f) != (size_t)page.body_len) return false;
    }
    return true;
}

// ---- public functions ----------------------------------------------------------------------------

bool writeWavFloat(const std::string& path, const Audio& a)
{
    std::vector<uint8_t> b;
    const uint32_t dataBytes = (uint32_t)(a.frames() * 8);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    putU32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putU32(b, 16);
    putU16(b, 3);                 // IEEE float
    putU16(b, 2);
    putU32(b, kRate);
    putU32(b, kRate * 8);
    putU16(b, 8);
    putU16(b, 32);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    putU32(b, dataBytes);
    b.reserve(b.size() + dataBytes);
    for (size_t i = 0; i < a.frames(); i++) {
        uint32_t l, r;
        std::memcpy(&l, &a.left[i], 4);
        std::memcpy(&r, &a.right[i], 4);
        putU32(b, l);
        putU32(b, r);
    }
    return writeAll(path, b.data(), b.size());
}

bool writeOgg(const std::string& path, const Audio& a, float quality, std::string& error)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, kRate, quality) != 0) {
        vorbis_info_clear(&vi);
        error = "vorbis encoder refused the settings";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "veltrom");
    vorbis_comment_add_tag(&vc, "ARTIST", "veltrom soundtrack synthesiser");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x76656c74);   // fixed serial: identical input gives an identical file
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);

    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && writeOggPages(f, os, true);
    const size_t chunk = 4096;
    size_t pos = 0;
    bool eos = false;
    while (ok && !eos) {
        size_t n = std::min(chunk, a.frames() - pos);
        if (n == 0) vorbis_analysis_wrote(&vd, 0);
        else {
            float** buf = vorbis_analysis_buffer(&vd, (int)n);
            std::memcpy(buf[0], &a.left[pos], n * sizeof(float));
            std::memcpy(buf[1], &a.right[pos], n * sizeof(float));
            vorbis_analysis_wrote(&vd, (int)n);
            pos += n;
        }
        while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                ok = writeOggPages(f, os, false);
                if (packet.e_o_s) eos = true;
            }
        }
    }
    ok = ok && writeOggPages(f, os, true);
    if (f && std::fclose(f) != 0) ok = false;
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    if (!ok) error = path + ": cannot write";
    return ok;
}

// RMS of every 10 ms window x scale, through an attack/release follower (one-pole, time constants in ms):
// a level rises within its attack time and falls within its release time, so a large element that the
// level switches never appears or vanishes for a single frame; then the floor gate and the ceiling (a level
// that weighs a cross-fade must not pass 1, or the weights turn negative).
std::vector<uint16_t> envelopeCompute(const Audio& a, const EnvelopeRule& rule)
{
    const size_t entries = (a.frames() + kEnvWindow - 1) / kEnvWindow;
    const double stepMs = 1000.0 * kEnvWindow / kRate;
    auto coefficient = [&](double ms) { return ms > 0 ? 1.0 - std::exp(-stepMs / ms) : 1.0; };
    const double attack = coefficient(rule.attackMs), release = coefficient(rule.releaseMs);
    std::vector<uint16_t> out(entries, 0);
    double held = 0;
    for (size_t n = 0; n < entries; n++) {
        size_t from = n * kEnvWindow, to = std::min(a.frames(), from + kEnvWindow);
        double sum = 0;
        for (size_t i = from; i < to; i++) sum += (double)a.left[i] * a.left[i] + (double)a.right[i] * a.right[i];
        double level = std::sqrt(sum / (2.0 * kEnvWindow)) * rule.scale;
        held += (level - held) * (level > held ? attack : release);
        if (held < rule.floor) continue;
        const double written = rule.ceiling > 0 ? std::min(held, rule.ceiling) : held;
        out[n] = (uint16_t)std::min(65535.0, std::round(written * 16384.0));
    }
    return out;
}

bool writeU16File(const std::string& path, const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> b;
    for (uint16_t v : values) putU16(b, v);
    return writeAll(path, b.data(), b.size());
}

std::vector<EventRecord> eventsSelect(const Score& score, std::string& error)
{
    std::vector<EventRecord> records;
    for (const EventRule& rule : score.events) {
        const int ins = scoreFindInstrument(score, rule.instrument);
        int64_t last = -1000000;
        const double barMs = 4 * 60000.0 / score.tempo;
        for (size_t i = 0; i < score.notes.size(); i++) {
            const Note& n = score.notes[i];
            if (n.instrument != ins || n.startMs - last < rule.gapMs) continue;
            if (n.startMs < rule.fromBar * barMs || n.startMs >= rule.toBar * barMs) continue;
            int pitch = n.pitch;   // a chord gives its top note
            for (size_t j = i + 1; j < score.notes.size() && score.notes[j].startMs == n.startMs; j++)
                if (score.notes[j].instrument == ins) pitch = std::max(pitch, score.notes[j].pitch);
            last = n.startMs;
            records.push_back({(int32_t)std::llround(n.startMs * kTicksPerMs), (uint8_t)rule.channel,
                               (uint8_t)pitch, n.startMs});
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const EventRecord& a, const EventRecord& b) {
        return a.ticks != b.ticks ? a.ticks < b.ticks : a.channel < b.channel;
    });

    // The presentation reads records 0-1316 per frame and 1-1321 for the lowest pitches.
    if (records.size() < 1322 || records.size() > 1340) {
        int perChannel[11] = {0};
        for (const EventRecord& r : records) perChannel[r.channel]++;
        error = "event list has " + std::to_string(records.size()) + " records, needs 1322 to 1340 (per channel:";
        for (int c = 1; c <= 10; c++) error += " " + std::to_string(perChannel[c]);
        error += ")";
        return records;
    }
    if (records[1317].ms < 178000) {
        error = "records past 1316 start at " + std::to_string(records[1317].ms) + " ms, before 178 s";
        return records;
    }
    int lowest[11], highest[11];
    std::fill(lowest, lowest + 11, 999);
    std::fill(highest, highest + 11, -1);
    for (size_t r = 1; r <= 1321; r++) {
        lowest[records[r].channel] = std::min(lowest[records[r].channel], (int)records[r].pitch);
        if (r <= 1316) highest[records[r].channel] = std::max(highest[records[r].channel], (int)records[r].pitch);
    }
    if (records[0].pitch < lowest[records[0].channel]) {
        error = "record 0 holds the lowest pitch of its channel";
        return records;
    }
    for (int c = 1; c <= 10; c++)
        if (highest[c] >= 0 && highest[c] - lowest[c] + 1 > 99) {
            error = "channel " + std::to_string(c) + " spans more than 99 semitones";
            return records;
        }
    return records;
}

bool writeEvents(const std::string& path, const std::vector<EventRecord>& records)
{
    std::vector<uint8_t> b;
    for (const EventRecord& r : records) {
        putU32(b, (uint32_t)r.ticks);
        b.push_back(1);
        b.push_back(r.channel);
        b.push_back(r.pitch);
        b.push_back(0);
    }
    return writeAll(path, b.data(), b.size());
}
