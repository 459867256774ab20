/*
 * Vorbis.cpp: Ogg Vorbis streams decoded by vorbisfile through the virtual file layer.
 *
 * vorbisfile reads its input through four callbacks (read, seek, close, tell) that work on a file of the
 * file layer, so a stream can be a loose file or a member of a mounted pack archive. The stream must be
 * seekable: its total length and every seek depend on it.
 * Depends on: base (file layer, tracked memory, log, error word), vorbisfile.
 */
#include "qss/Vorbis.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/mem.h"

/* ---- internal: the file-layer callbacks ---- */

enum {
    VORBIS_READ_ALL_STEP = 8192,  // largest single decode of Vorbis_ReadAll
};

// fread contract: items read; vorbisfile always asks for items of one byte. Nothing past the shown end is read.
static size_t _Vorbis_CbRead(void *destination, size_t size, size_t count, void *source) {
    Vorbis_p vorbis = (Vorbis_p)source;
    if (size == 0 || count == 0) return 0;
    int64 left = (int64)vorbis->shown - (int64)SYS_FileTell(vorbis->file);
    if (left <= 0) return 0;
    size_t wanted = count > (size_t)INT32_MAX / size ? (size_t)INT32_MAX / size * size : size * count;
    if ((int64)wanted > left) wanted = (size_t)left;
    int32 got = SYS_FileRead(vorbis->file, destination, (int32)wanted);
    if (got < 0) {
        errno = EIO;  // vorbisfile tells a read error from the end of the data by errno
        return 0;
    }
    return (size_t)got / size;
}

// fseek contract: 0 on success, -1 on failure. Positions are 32-bit and must lie inside the shown part.
static int _Vorbis_CbSeek(void *source, ogg_int64_t offset, int whence) {
    Vorbis_p vorbis = (Vorbis_p)source;
    int64 position;
    switch (whence) {
        case SEEK_SET: position = offset; break;
        case SEEK_CUR: position = (int64)SYS_FileTell(vorbis->file) + offset; break;
        case SEEK_END: position = (int64)vorbis->shown + offset; break;
        default: return -1;
    }
    if (position < 0 || position > vorbis->shown) return -1;
    return SYS_FileSeek(vorbis->file, (int32)position) == 0 ? 0 : -1;
}

static int _Vorbis_CbClose(void *source) {
    SYS_FileClose(((Vorbis_p)source)->file);
    return 0;
}

static long _Vorbis_CbTell(void *source) { return (long)SYS_FileTell(((Vorbis_p)source)->file); }

static const ov_callbacks vorbisCallbacks = {
    _Vorbis_CbRead,   // read: SYS_FileRead, up to the shown end
    _Vorbis_CbSeek,   // seek: SYS_FileSeek to the absolute position
    _Vorbis_CbClose,  // close: SYS_FileClose
    _Vorbis_CbTell,   // tell: SYS_FileTell
};

/* ---- internal: checking the headers before vorbisfile sees them ---- */

// libvorbis trusts parts of the setup header it should not: a codebook of dimension 0 makes its decoder
// divide by zero (which ends the process) or loop without end. So the three header packets are read here
// first, from the stream's opening bytes, and a stream whose headers are damaged that way is refused.

enum {
    VORBIS_HEADER_SPAN = 1 << 20,  // the header packets must lie within the stream's first megabyte
    VORBIS_PAGE_HEADER = 27,
    VORBIS_CODEBOOK_SYNC = 0x564342,
};

// LSB-first bit reader over one packet.
typedef struct VorbisBits_s {
    const uint8 *data;
    int64 bits;  // bits in the packet
    int64 at;    // next bit
} VorbisBits;

// The next n bits (n <= 32), or -1 when the packet ends first.
static int64 _Vorbis_Bits(VorbisBits *reader, int32 n) {
    if (n == 0) return 0;
    if (reader->at + n > reader->bits) {
        reader->at = reader->bits;
        return -1;
    }
    uint64 value = 0;
    for (int32 i = 0; i < n; i++, reader->at++) {
        uint64 bit = (reader->data[reader->at >> 3] >> (reader->at & 7)) & 1;
        value |= bit << i;
    }
    return (int64)value;
}

static int32 _Vorbis_ILog(int64 value) {
    int32 bits = 0;
    for (; value > 0; value >>= 1) bits++;
    return bits;
}

// Largest r with r^dim <= entries (dim >= 1).
static int64 _Vorbis_Lookup1Values(int64 entries, int64 dim) {
    int64 r = (int64)floor(pow((double)entries, 1.0 / (double)dim));
    r = r > 1 ? r - 1 : 0;  // a guess from below, settled by whole numbers
    for (;;) {
        int64 power = 1, next = r + 1;
        for (int64 i = 0; i < dim && power <= entries; i++) power *= next;
        if (power > entries) return r;
        r = next;
    }
}

// Walks the codebooks of a setup packet: false when one is damaged (dimension 0, lengths or lookup table
// past the packet, unknown lookup type).
static bool _Vorbis_CheckCodebooks(const uint8 *packet, int64 length) {
    if (length < 7 || packet[0] != 5 || memcmp(packet + 1, "vorbis", 6) != 0) return false;
    VorbisBits reader = {packet + 7, (length - 7) * 8, 0};
    int64 books = _Vorbis_Bits(&reader, 8) + 1;
    for (int64 book = 0; book < books; book++) {
        if (_Vorbis_Bits(&reader, 24) != VORBIS_CODEBOOK_SYNC) return false;
        int64 dim = _Vorbis_Bits(&reader, 16), entries = _Vorbis_Bits(&reader, 24);
        if (dim < 1 || entries < 0) return false;
        int64 ordered = _Vorbis_Bits(&reader, 1);
        if (ordered < 0) return false;
        if (ordered == 0) {
            int64 sparse = _Vorbis_Bits(&reader, 1);
            if (sparse < 0) return false;
            for (int64 e = 0; e < entries; e++) {
                int64 used = sparse ? _Vorbis_Bits(&reader, 1) : 1;
                if (used < 0 || (used == 1 && _Vorbis_Bits(&reader, 5) < 0)) return false;
            }
        } else {
            if (_Vorbis_Bits(&reader, 5) < 0) return false;
            for (int64 entry = 0; entry < entries;) {
                int64 number = _Vorbis_Bits(&reader, _Vorbis_ILog(entries - entry));
                if (number < 0) return false;
                entry += number;
                if (entry > entries) return false;
                if (number == 0 && reader.at >= reader.bits) return false;
            }
        }
        int64 lookup = _Vorbis_Bits(&reader, 4);
        if (lookup == 0) continue;
        if (lookup != 1 && lookup != 2) return false;
        if (_Vorbis_Bits(&reader, 32) < 0 || _Vorbis_Bits(&reader, 32) < 0) return false;
        int64 valueBits = _Vorbis_Bits(&reader, 4) + 1;
        if (valueBits < 1 || _Vorbis_Bits(&reader, 1) < 0) return false;
        int64 values = lookup == 1 ? _Vorbis_Lookup1Values(entries, dim) : entries * dim;
        if (values > (reader.bits - reader.at) / valueBits) return false;
        reader.at += values * valueBits;
    }
    return true;
}

// The identification packet: channels and a rate whose second of 16-bit PCM fits the 32-bit byte counts
// of this layer (and of the WAV header a capture writes).
static bool _Vorbis_CheckIdentification(const uint8 *packet, int64 length) {
    if (length < 30 || packet[0] != 1 || memcmp(packet + 1, "vorbis", 6) != 0) return false;
    int64 channels = packet[11];
    int64 rate = (int64)packet[12] | ((int64)packet[13] << 8) | ((int64)packet[14] << 16) | ((int64)packet[15] << 24);
    return channels >= 1 && rate >= 1 && rate * channels * 2 <= INT32_MAX;
}

// The Ogg page checksum: CRC-32 with the polynomial 0x04C11DB7, most significant bit first, over the page
// with its checksum field taken as zero; a byte at a time through a table made at compile time.
struct VorbisCrcTable {
    uint32 entry[256];
    constexpr VorbisCrcTable() : entry() {
        for (uint32 byte = 0; byte < 256; byte++) {
            uint32 crc = byte << 24;
            for (int32 bit = 0; bit < 8; bit++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            entry[byte] = crc;
        }
    }
};
static constexpr VorbisCrcTable vorbisCrc;

static uint32 _Vorbis_PageCrc(const uint8 *page, int64 length) {
    uint32 crc = 0;
    for (int64 i = 0; i < length; i++) {
        uint8 byte = (i >= 22 && i < 26) ? 0 : page[i];
        crc = (crc << 8) ^ vorbisCrc.entry[(crc >> 24) ^ byte];
    }
    return crc;
}

static uint32 _Vorbis_PageSerial(const uint8 *page) {
    return (uint32)page[14] | ((uint32)page[15] << 8) | ((uint32)page[16] << 16) | ((uint32)page[17] << 24);
}

// Length of the whole page at `at` when it is complete and its checksum holds, else 0.
static int64 _Vorbis_PageAt(const uint8 *data, int64 size, int64 at) {
    if (at + VORBIS_PAGE_HEADER > size || memcmp(data + at, "OggS", 4) != 0) return 0;
    int32 segments = data[at + 26];
    if (at + VORBIS_PAGE_HEADER + segments > size) return 0;
    int64 length = VORBIS_PAGE_HEADER + segments;
    for (int32 i = 0; i < segments; i++) length += data[at + VORBIS_PAGE_HEADER + i];
    if (at + length > size) return 0;
    const uint8 *stored = data + at + 22;
    uint32 crc = (uint32)stored[0] | ((uint32)stored[1] << 8) | ((uint32)stored[2] << 16) | ((uint32)stored[3] << 24);
    return _Vorbis_PageCrc(data + at, length) == crc ? length : 0;
}

// Collects the first three packets of the first logical stream the way the Ogg library does (pages whose
// checksum fails are skipped, leading segments of a continued page without a packet in progress dropped)
// and checks them. Headers that cannot be found within the bytes make the stream unusable.
static bool _Vorbis_CheckHeaders(const uint8 *data, int64 size, uint32 *serialOut) {
    uint8 *packets = (uint8 *)SYS_MemGet(size > 0 ? (size_t)size : 1, "header packets");
    if (packets == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return false;
    }
    int64 start[4] = {0, 0, 0, 0}, filled = 0;
    int32 complete = 0;
    uint32 serial = 0;
    bool first = true;
    for (int64 at = 0; complete < 3 && at < size;) {
        int64 length = _Vorbis_PageAt(data, size, at);
        if (length == 0) {  // no page here: look for the next capture pattern
            at++;
            continue;
        }
        const uint8 *page = data + at;
        uint32 pageSerial = _Vorbis_PageSerial(page);
        if (first) serial = pageSerial, first = false;
        if (pageSerial == serial) {
            int32 segments = page[26];
            const uint8 *lacing = page + VORBIS_PAGE_HEADER;
            int64 offset = VORBIS_PAGE_HEADER + segments;
            int32 i = 0;
            if ((page[5] & 1) && filled == start[complete]) {  // continues a packet that was never begun
                for (; i < segments; i++) {
                    offset += lacing[i];
                    if (lacing[i] < 255) {
                        i++;
                        break;
                    }
                }
            }
            for (; i < segments && complete < 3; i++) {
                memcpy(packets + filled, page + offset, lacing[i]);
                filled += lacing[i];
                offset += lacing[i];
                if (lacing[i] < 255) start[++complete] = filled;  // a packet ends here
            }
        }
        at += length;
    }
    bool sound = complete == 3 && _Vorbis_CheckIdentification(packets + start[0], start[1] - start[0]) &&
                 _Vorbis_CheckCodebooks(packets + start[2], start[3] - start[2]);
    *serialOut = serial;
    SYS_MemFree(&packets);
    return sound;
}

// Reads the stream's opening bytes and checks its headers; the file is back at its start afterwards. A check
// that ran out of memory leaves ERR_NO_MEMORY in the error word. The first stream's serial number goes to
// serial.
static bool _Vorbis_HeadersSound(SYS_File_p file, uint32 *serial) {
    int64 span = file->size < 0 ? 0 : file->size < VORBIS_HEADER_SPAN ? file->size : VORBIS_HEADER_SPAN;
    uint8 *data = (uint8 *)SYS_MemGet(span > 0 ? (size_t)span : 1, "header bytes");
    if (data == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return false;
    }
    int32 got = span > 0 ? SYS_FileRead(file, data, (int32)span) : 0;
    bool sound = got > 0 && _Vorbis_CheckHeaders(data, got, serial) && SYS_FileSeek(file, 0) == 0;
    SYS_MemFree(&data);
    return sound;
}

/* ---- internal: the part of a file vorbisfile is shown ---- */

// When the last page of a file belongs to another logical stream than the first, vorbisfile takes the file
// for a chain of streams and reads the headers of the further links, and where it refuses those it does not
// release what it took. So such a file is shown to it only up to the last page of the first stream: the first
// stream plays, whatever follows it is left out.

enum {
    VORBIS_TAIL_STEP = 65536,  // vorbisfile looks for the last page this far before the end, then as far again
};

// The last page found by the Ogg library's synchronisation scanning data[0, size) when nothing more follows:
// a complete page with a good checksum is taken whole, anything else is skipped to the next 'O', and an
// incomplete page ends the scan. lastAt is -1 when there is none; cutAt is the first page found after the
// last page of stream `own` (or the first page found, when none of `own` is), -1 when that last page is own.
typedef struct VorbisTailScan_s {
    int64 lastAt;
    uint32 lastSerial;
    int64 cutAt;
} VorbisTailScan;

static VorbisTailScan _Vorbis_ScanTail(const uint8 *data, int64 size, uint32 own) {
    VorbisTailScan scan = {-1, 0, -1};
    for (int64 at = 0; size - at >= VORBIS_PAGE_HEADER;) {
        const uint8 *page = data + at;
        int64 length = 0;
        if (memcmp(page, "OggS", 4) == 0) {
            int64 header = VORBIS_PAGE_HEADER + page[26];
            if (size - at < header) break;
            length = header;
            for (int32 i = 0; i < page[26]; i++) length += page[VORBIS_PAGE_HEADER + i];
            if (size - at < length) break;
            if (_Vorbis_PageAt(data, size, at) == 0) length = 0;
        }
        if (length == 0) {
            const void *next = memchr(page + 1, 'O', (size_t)(size - at - 1));
            if (next == nullptr) break;
            at = (const uint8 *)next - data;
            continue;
        }
        scan.lastAt = at;
        scan.lastSerial = _Vorbis_PageSerial(page);
        if (scan.lastSerial == own) scan.cutAt = -1;
        else if (scan.cutAt < 0) scan.cutAt = at;
        at += length;
    }
    return scan;
}

// How many bytes from the start vorbisfile is shown: the whole file, or up to where the last page of the stream
// `own` is the last it finds. -1 when nothing of that stream is found, or out of memory (ERR_NO_MEMORY set).
static int64 _Vorbis_ShownEnd(SYS_File_p file, uint32 own) {
    int64 end = file->size;
    uint8 *data = nullptr;
    int64 capacity = 0;
    while (end > 0) {
        VorbisTailScan scan = {-1, 0, -1};
        int64 begin = end;
        while (scan.lastAt < 0 && begin > 0) {  // as vorbisfile: further back while no page is found
            begin = begin > VORBIS_TAIL_STEP ? begin - VORBIS_TAIL_STEP : 0;
            int64 span = end - begin;
            if (span > capacity) {
                SYS_MemFree(&data);
                capacity = 0;
                data = (uint8 *)SYS_MemGet((size_t)span, "tail bytes");
                if (data == nullptr) {
                    errSetLastError(ERR_NO_MEMORY);
                    return -1;
                }
                capacity = span;
            }
            int32 got = SYS_FileSeek(file, (int32)begin) == 0 ? SYS_FileRead(file, data, (int32)span) : -1;
            if (got < 0) break;
            scan = _Vorbis_ScanTail(data, got, own);
        }
        if (scan.lastAt < 0) {
            end = -1;
            break;
        }
        if (scan.cutAt < 0) break;  // the stream's own page comes last
        end = begin + scan.cutAt;
    }
    SYS_MemFree(&data);
    return end > 0 && SYS_FileSeek(file, 0) == 0 ? end : -1;
}

/* ---- internal: decoding without the error word ---- */

int32 _Vorbis_Read(Vorbis_p vorbis, void *destination, int32 count) {
    if (count <= 0) return 0;
    return (int32)ov_read(vorbis->vf, (char *)destination, count, 0, 2, 1, nullptr);
}

int32 _Vorbis_Seek(Vorbis_p vorbis, int32 position) {
    ogg_int64_t frame = (ogg_int64_t)(position / vorbis->channels) / 2;
    return ov_pcm_seek(vorbis->vf, frame);
}

int32 _Vorbis_TimeSeek(Vorbis_p vorbis, int32 milliseconds) {
    float seconds = (float)milliseconds * 0.001f;  // formed in single precision
    return ov_time_seek(vorbis->vf, seconds);
}

int64 _Vorbis_Tell(Vorbis_p vorbis) { return (int64)ov_pcm_tell(vorbis->vf) * vorbis->channels * 2; }

double _Vorbis_TimeTell(Vorbis_p vorbis) { return ov_time_tell(vorbis->vf); }

static void _Vorbis_Release(Vorbis_p *vorbis) {
    SYS_MemFree(&(*vorbis)->vf);
    SYS_MemFree(vorbis);
}

static bool _Vorbis_Valid(Vorbis_p vorbis) {
    if (vorbis != nullptr && vorbis->vf != nullptr) return true;
    errSetLastError(ERR_INVALID_ARG);
    return false;
}

/* ---- public functions ---- */

Vorbis_p Vorbis_Open(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    // The file first: a failed open may reach the error callback, which ends the program there, and then
    // nothing of this stream must be held yet.
    SYS_File_p file = SYS_FileOpen(name, SYS_FILE_READ);
    if (file == nullptr) {
        errSetLastError(errGetLastError() == ERR_NO_MEMORY ? ERR_NO_MEMORY : ERR_NOT_FOUND);
        return nullptr;
    }
    Vorbis_p vorbis = (Vorbis_p)SYS_MemGet(sizeof(Vorbis_t), "struct");
    if (vorbis != nullptr) vorbis->vf = (OggVorbis_File *)SYS_MemGet(sizeof(OggVorbis_File), "file struct");
    if (vorbis == nullptr || vorbis->vf == nullptr) {
        if (vorbis != nullptr) _Vorbis_Release(&vorbis);
        SYS_FileClose(file);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    vorbis->file = file;
    errClear();
    uint32 serial = 0;
    int64 shown = _Vorbis_HeadersSound(vorbis->file, &serial) ? _Vorbis_ShownEnd(vorbis->file, serial) : -1;
    if (shown < 0) {
        // Damaged headers that would stop libvorbis itself, or no page of the stream where vorbisfile looks for
        // its end: refused before it decodes anything.
        int32 code = errGetLastError() == ERR_NO_MEMORY ? ERR_NO_MEMORY : ERR_NOT_FOUND;
        SYS_FileClose(vorbis->file);
        _Vorbis_Release(&vorbis);
        errSetLastError(code);
        return nullptr;
    }
    vorbis->shown = (int32)shown;
    if (ov_open_callbacks(vorbis, vorbis->vf, nullptr, 0, vorbisCallbacks) != 0) {
        SYS_FileClose(vorbis->file);  // a failed open leaves the input to its owner
        _Vorbis_Release(&vorbis);
        errSetLastError(ERR_NOT_FOUND);
        return nullptr;
    }
    vorbis_info *info = ov_info(vorbis->vf, -1);
    ogg_int64_t frames = ov_pcm_total(vorbis->vf, -1);
    if (info == nullptr || info->channels <= 0 || frames < 0) {
        // Not seekable or without stream information: nothing can be played from it.
        ov_clear(vorbis->vf);
        _Vorbis_Release(&vorbis);
        errSetLastError(ERR_NOT_FOUND);
        return nullptr;
    }
    vorbis->channels = info->channels;
    vorbis->rate = (int32)info->rate;
    int64 size = (int64)frames * vorbis->channels * 2;
    vorbis->size = size > INT32_MAX ? INT32_MAX : (int32)size;
    SYS_MSG(2, "vorbis", "stream: %s\n", name);
    SYS_MSG(2, "vorbis", " - channels: %d\n", vorbis->channels);
    SYS_MSG(2, "vorbis", " - rate: %dHz\n", vorbis->rate);
    SYS_MSG(2, "vorbis", " - size: %d bytes\n", vorbis->size);
    return vorbis;
}

int32 Vorbis_Read(Vorbis_p vorbis, void *destination, int32 count) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    if (destination == nullptr || count < 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    return _Vorbis_Read(vorbis, destination, count);
}

void *Vorbis_ReadAll(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return nullptr;
    if (vorbis->size <= 0) {  // nothing to hold: an empty (or damaged) stream
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    uint8 *buffer = (uint8 *)SYS_MemGet((size_t)vorbis->size, "buffer");
    if (buffer == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    int32 total = 0;
    for (;;) {
        int32 at = total & ~1;
        int32 space = vorbis->size - at;
        int32 got = _Vorbis_Read(vorbis, buffer + at, space < VORBIS_READ_ALL_STEP ? space : VORBIS_READ_ALL_STEP);
        if (got <= 0) break;  // the end, or a decoder error: keep what was decoded
        total = at + got;
    }
    return buffer;
}

void Vorbis_Close(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return;
    ov_clear(vorbis->vf);  // closes the input through the close callback
    _Vorbis_Release(&vorbis);
}

int32 Vorbis_Seek(Vorbis_p vorbis, int32 position) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    return _Vorbis_Seek(vorbis, position);
}

int32 Vorbis_TimeSeek(Vorbis_p vorbis, int32 milliseconds) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    return _Vorbis_TimeSeek(vorbis, milliseconds);
}

int64 Vorbis_Tell(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    return _Vorbis_Tell(vorbis);
}

double Vorbis_TimeTell(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1.0;
    return _Vorbis_TimeTell(vorbis);
}

int64 Vorbis_Size(Vorbis_p vorbis) {
    errClear();
    if (!_Vorbis_Valid(vorbis)) return -1;
    return (int64)ov_pcm_total(vorbis->vf, -1) * vorbis->channels * 2;
}
