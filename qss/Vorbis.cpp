/*
 * Vorbis.cpp: Ogg Vorbis streams decoded by vorbisfile through the virtual file layer.
 *
 * vorbisfile reads its input through four callbacks (read, seek, close, tell) that work on a file of the
 * file layer, so a stream can be a loose file or a member of a mounted pack archive. The stream must be
 * seekable: its total length and every seek depend on it.
 * Depends on: base (file layer, tracked memory, log, error word), vorbisfile, libogg.
 */
#include "qss/Vorbis.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/endian.h"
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

// libvorbis trusts parts of the setup header it should not. A codebook whose code lengths do not make a whole
// code tree is refused only when decoding starts, and vorbisfile then decodes on with the books that never got
// ready (dimension 0): its residue decoder divides by zero and the process ends. A codebook of dimension 0
// divides by zero or never ends; a huge one sorts its codewords on the stack. So the three header packets are
// taken from the stream's opening bytes exactly as vorbisfile takes them (through the Ogg library), and the
// setup header is read whole, by every rule of the Vorbis I format and by every value libvorbis divides by,
// indexes with or loops over; a stream whose headers break any of them is refused.

enum {
    VORBIS_HEADER_SPAN = 1 << 20,  // the header packets must lie within the stream's first megabyte
    VORBIS_PAGE_HEADER = 27,
    VORBIS_CODEBOOK_SYNC = 0x564342,
    VORBIS_BOOKS_MAX = 256,
    // The largest codebook an encoder writes has a few thousand entries; libvorbis sorts the codewords of one
    // book on the decoding thread's stack (12 bytes each), so a book of millions would overflow it.
    VORBIS_BOOK_ENTRIES_MAX = 65536,
    VORBIS_FLOOR1_X_MAX = 65,  // both ends and at most 63 points between them
    VORBIS_CODEWORD_BITS = 32,
};

// LSB-first bit reader over one packet, as the Ogg library's: a read past the end gives -1, and so does every
// read after it.
typedef struct VorbisBits_s {
    const uint8 *data;
    int64 bits;  // bits in the packet
    int64 at;    // next bit
} VorbisBits;

// The next n bits (n <= 32), or -1 when the packet ends first.
static int64 _Vorbis_Bits(VorbisBits *reader, int32 n) {
    if (n == 0) return 0;
    if (reader->at + n > reader->bits) {
        reader->at = reader->bits + 1;
        return -1;
    }
    uint64 value = 0;
    for (int32 i = 0; i < n; i++, reader->at++) {
        uint64 bit = (reader->data[reader->at >> 3] >> (reader->at & 7)) & 1;
        value |= bit << i;
    }
    return (int64)value;
}

// Passes over n bits; false when the packet holds fewer.
static bool _Vorbis_SkipBits(VorbisBits *reader, int64 n) {
    if (n > reader->bits - reader->at) {
        reader->at = reader->bits + 1;
        return false;
    }
    reader->at += n;
    return true;
}

static int32 _Vorbis_ILog(int64 value) {
    int32 bits = 0;
    for (; value > 0; value >>= 1) bits++;
    return bits;
}

// Largest r with r^dim <= entries (dim >= 1); 0 for a book without entries.
static int64 _Vorbis_Lookup1Values(int64 entries, int64 dim) {
    if (entries < 1) return 0;
    int64 r = (int64)floor(pow((double)entries, 1.0 / (double)dim));
    r = r > 1 ? r - 1 : 0;  // a guess from below, settled by whole numbers
    for (;;) {
        int64 power = 1, next = r + 1;
        for (int64 i = 0; i < dim && power <= entries; i++) power *= next;
        if (power > entries) return r;
        r = next;
    }
}

/* the code tree of a codebook */

// Codewords are given out as the Vorbis I format orders: each used entry, in entry order, takes the lowest
// free codeword of its length. free[n] is the lowest free codeword of length n.
typedef struct VorbisTree_s {
    uint32 free[VORBIS_CODEWORD_BITS + 1];
    int64 used;
} VorbisTree;

// Gives the next used entry a codeword of `length` bits (1-32); false when none is left (too many short codes).
static bool _Vorbis_TreeTake(VorbisTree *tree, int32 length) {
    uint32 word = tree->free[length];
    if (length < VORBIS_CODEWORD_BITS && (word >> length) != 0) return false;
    tree->used++;
    // The next free word of this length, and of each shorter length whose word was the prefix just used up.
    for (int32 n = length; n > 0; n--) {
        if (tree->free[n] & 1) {
            tree->free[n] = n == 1 ? tree->free[1] + 1 : tree->free[n - 1] << 1;
            break;
        }
        tree->free[n]++;
    }
    // Longer words that began with the taken one now begin with the new free word of this length.
    for (int32 n = length + 1; n <= VORBIS_CODEWORD_BITS; n++) {
        if ((tree->free[n] >> 1) != word) break;
        word = tree->free[n];
        tree->free[n] = tree->free[n - 1] << 1;
    }
    return true;
}

// Whole: no codeword of any length is left over. A book of one used entry with a one-bit codeword counts as
// whole; a book without used entries is never decoded from.
static bool _Vorbis_TreeWhole(const VorbisTree *tree) {
    if (tree->used == 0 || (tree->used == 1 && tree->free[2] == 2)) return true;
    for (int32 n = 1; n <= VORBIS_CODEWORD_BITS; n++) {
        if (tree->free[n] & (0xFFFFFFFFu >> (VORBIS_CODEWORD_BITS - n))) return false;
    }
    return true;
}

/* the setup header */

typedef struct VorbisBook_s {
    int64 dim;
    int64 entries;
    int64 lookup;  // 0: scalar only; 1, 2: the book also holds vectors
} VorbisBook;

// What the later parts of a setup header refer back to.
typedef struct VorbisSetup_s {
    VorbisBits bits;
    int64 channels;  // from the identification header
    int64 books;
    VorbisBook book[VORBIS_BOOKS_MAX];
    int64 floors;
    int64 residues;
    int64 mappings;
} VorbisSetup;

static bool _Vorbis_ReadCodeLengths(VorbisBits *bits, int64 entries) {
    VorbisTree tree = {};
    int64 ordered = _Vorbis_Bits(bits, 1);
    if (ordered == 0) {
        int64 sparse = _Vorbis_Bits(bits, 1);
        if (sparse < 0) return false;
        for (int64 entry = 0; entry < entries; entry++) {
            int64 used = sparse ? _Vorbis_Bits(bits, 1) : 1;
            if (used < 0) return false;
            if (used == 0) continue;
            int64 length = _Vorbis_Bits(bits, 5);
            if (length < 0 || !_Vorbis_TreeTake(&tree, (int32)length + 1)) return false;
        }
    } else if (ordered == 1) {
        int64 length = _Vorbis_Bits(bits, 5) + 1;
        if (length < 1) return false;
        for (int64 entry = 0; entry < entries; length++) {
            int64 count = _Vorbis_Bits(bits, _Vorbis_ILog(entries - entry));
            if (count < 0 || count > entries - entry || length > VORBIS_CODEWORD_BITS) return false;
            if (count > 0 && (count - 1) >> (length - 1) > 1) return false;  // more entries than codewords
            for (int64 i = 0; i < count; i++) {
                if (!_Vorbis_TreeTake(&tree, (int32)length)) return false;
            }
            entry += count;
        }
    } else {
        return false;
    }
    return _Vorbis_TreeWhole(&tree);
}

static bool _Vorbis_ReadCodebook(VorbisBits *bits, VorbisBook *book) {
    if (_Vorbis_Bits(bits, 24) != VORBIS_CODEBOOK_SYNC) return false;
    book->dim = _Vorbis_Bits(bits, 16);
    book->entries = _Vorbis_Bits(bits, 24);
    if (book->dim < 1 || book->entries < 0 || book->entries > VORBIS_BOOK_ENTRIES_MAX) return false;
    if (_Vorbis_ILog(book->dim) + _Vorbis_ILog(book->entries) > 24) return false;
    if (!_Vorbis_ReadCodeLengths(bits, book->entries)) return false;
    book->lookup = _Vorbis_Bits(bits, 4);
    if (book->lookup == 0) return true;
    if (book->lookup != 1 && book->lookup != 2) return false;
    if (_Vorbis_Bits(bits, 32) < 0 || _Vorbis_Bits(bits, 32) < 0) return false;  // minimum, step
    int64 valueBits = _Vorbis_Bits(bits, 4) + 1;
    if (valueBits < 1 || _Vorbis_Bits(bits, 1) < 0) return false;  // the sequence flag
    int64 values = book->lookup == 1 ? _Vorbis_Lookup1Values(book->entries, book->dim) : book->entries * book->dim;
    return _Vorbis_SkipBits(bits, values * valueBits);
}

static bool _Vorbis_BookExists(const VorbisSetup *setup, int64 number) { return number >= 0 && number < setup->books; }

// A book read as vectors (floor 0, residue stages) must hold vectors.
static bool _Vorbis_VectorBook(const VorbisSetup *setup, int64 number) {
    return _Vorbis_BookExists(setup, number) && setup->book[number].lookup != 0;
}

static bool _Vorbis_ReadFloor0(VorbisSetup *setup) {
    VorbisBits *bits = &setup->bits;
    int64 order = _Vorbis_Bits(bits, 8), rate = _Vorbis_Bits(bits, 16), barkMap = _Vorbis_Bits(bits, 16);
    int64 amplitudeBits = _Vorbis_Bits(bits, 6), amplitudeOffset = _Vorbis_Bits(bits, 8);
    int64 books = _Vorbis_Bits(bits, 4) + 1;
    if (order < 1 || rate < 1 || barkMap < 1 || amplitudeBits < 0 || amplitudeOffset < 0 || books < 1) return false;
    for (int64 i = 0; i < books; i++) {
        if (!_Vorbis_VectorBook(setup, _Vorbis_Bits(bits, 8))) return false;
    }
    return true;
}

static bool _Vorbis_ReadFloor1(VorbisSetup *setup) {
    VorbisBits *bits = &setup->bits;
    int64 partitions = _Vorbis_Bits(bits, 5), partitionClass[31], maxClass = -1;
    if (partitions < 0) return false;
    for (int64 p = 0; p < partitions; p++) {
        partitionClass[p] = _Vorbis_Bits(bits, 4);
        if (partitionClass[p] < 0) return false;
        if (partitionClass[p] > maxClass) maxClass = partitionClass[p];
    }
    int64 classDim[16];
    for (int64 c = 0; c <= maxClass; c++) {
        classDim[c] = _Vorbis_Bits(bits, 3) + 1;
        int64 subclassBits = _Vorbis_Bits(bits, 2);
        if (classDim[c] < 1 || subclassBits < 0) return false;
        if (subclassBits > 0 && !_Vorbis_BookExists(setup, _Vorbis_Bits(bits, 8))) return false;
        for (int64 s = 0; s < (1 << subclassBits); s++) {
            int64 subBook = _Vorbis_Bits(bits, 8) - 1;  // -1: none
            if (subBook < -1 || subBook >= setup->books) return false;
        }
    }
    if (_Vorbis_Bits(bits, 2) < 0) return false;  // the multiplier
    int64 rangeBits = _Vorbis_Bits(bits, 4);
    if (rangeBits < 0) return false;
    // The X list: both ends, then each partition's points; no two alike (a segment of length 0 divides by 0).
    int64 x[VORBIS_FLOOR1_X_MAX] = {0, (int64)1 << rangeBits};
    int32 count = 2;
    for (int64 p = 0; p < partitions; p++) {
        for (int64 k = 0; k < classDim[partitionClass[p]]; k++) {
            if (count == VORBIS_FLOOR1_X_MAX) return false;
            x[count] = _Vorbis_Bits(bits, (int32)rangeBits);
            if (x[count] < 0) return false;
            count++;
        }
    }
    for (int32 i = 0; i < count; i++) {
        for (int32 j = i + 1; j < count; j++) {
            if (x[i] == x[j]) return false;
        }
    }
    return true;
}

static bool _Vorbis_ReadResidue(VorbisSetup *setup) {
    VorbisBits *bits = &setup->bits;
    int64 begin = _Vorbis_Bits(bits, 24), end = _Vorbis_Bits(bits, 24), partitionSize = _Vorbis_Bits(bits, 24) + 1;
    int64 classifications = _Vorbis_Bits(bits, 6) + 1, classBook = _Vorbis_Bits(bits, 8);
    if (begin < 0 || end < 0 || partitionSize < 1 || classifications < 1 || !_Vorbis_BookExists(setup, classBook)) {
        return false;
    }
    int64 cascade[64];
    for (int64 c = 0; c < classifications; c++) {
        int64 low = _Vorbis_Bits(bits, 3), flag = _Vorbis_Bits(bits, 1);
        int64 high = flag == 1 ? _Vorbis_Bits(bits, 5) : 0;
        if (low < 0 || flag < 0 || high < 0) return false;
        cascade[c] = low | high << 3;
    }
    for (int64 c = 0; c < classifications; c++) {
        for (int32 stage = 0; stage < 8; stage++) {
            if ((cascade[c] >> stage & 1) && !_Vorbis_VectorBook(setup, _Vorbis_Bits(bits, 8))) return false;
        }
    }
    // One classification word names `dim` partitions: the classifications^dim combinations must be entries of
    // the classification book (the decoder divides by that dimension and indexes with those words).
    const VorbisBook *words = &setup->book[classBook];
    int64 combinations = 1;
    for (int64 d = 0; d < words->dim; d++) {
        combinations *= classifications;
        if (combinations > words->entries) return false;
    }
    return true;
}

static bool _Vorbis_ReadMapping(VorbisSetup *setup) {
    VorbisBits *bits = &setup->bits;
    int64 flag = _Vorbis_Bits(bits, 1);
    int64 submaps = flag == 1 ? _Vorbis_Bits(bits, 4) + 1 : 1;
    if (flag < 0 || submaps < 1) return false;
    flag = _Vorbis_Bits(bits, 1);
    if (flag < 0) return false;
    if (flag == 1) {
        int64 steps = _Vorbis_Bits(bits, 8) + 1;
        if (steps < 1) return false;
        int32 channelBits = _Vorbis_ILog(setup->channels - 1);
        for (int64 s = 0; s < steps; s++) {
            int64 magnitude = _Vorbis_Bits(bits, channelBits), angle = _Vorbis_Bits(bits, channelBits);
            if (magnitude < 0 || angle < 0 || magnitude == angle) return false;
            if (magnitude >= setup->channels || angle >= setup->channels) return false;
        }
    }
    if (_Vorbis_Bits(bits, 2) != 0) return false;  // reserved
    if (submaps > 1) {
        for (int64 c = 0; c < setup->channels; c++) {
            int64 mux = _Vorbis_Bits(bits, 4);
            if (mux < 0 || mux >= submaps) return false;
        }
    }
    for (int64 s = 0; s < submaps; s++) {
        if (_Vorbis_Bits(bits, 8) < 0) return false;  // a time configuration, unused
        int64 floor = _Vorbis_Bits(bits, 8), residue = _Vorbis_Bits(bits, 8);
        if (floor < 0 || floor >= setup->floors || residue < 0 || residue >= setup->residues) return false;
    }
    return true;
}

static bool _Vorbis_ReadModes(VorbisSetup *setup) {
    VorbisBits *bits = &setup->bits;
    int64 modes = _Vorbis_Bits(bits, 6) + 1;
    if (modes < 1) return false;
    for (int64 m = 0; m < modes; m++) {
        int64 blockFlag = _Vorbis_Bits(bits, 1), window = _Vorbis_Bits(bits, 16), transform = _Vorbis_Bits(bits, 16);
        int64 mapping = _Vorbis_Bits(bits, 8);
        if (blockFlag < 0 || window != 0 || transform != 0 || mapping < 0 || mapping >= setup->mappings) return false;
    }
    return true;
}

// Reads `count` + 1 entries of one kind, each a 16-bit type (below `types`) and its configuration.
static bool _Vorbis_ReadConfigurations(VorbisSetup *setup, int32 countBits, int64 types, int64 *count,
                                       bool (*read[])(VorbisSetup *)) {
    *count = _Vorbis_Bits(&setup->bits, countBits) + 1;
    if (*count < 1) return false;
    for (int64 i = 0; i < *count; i++) {
        int64 type = _Vorbis_Bits(&setup->bits, 16);
        if (type < 0 || type >= types || !read[type](setup)) return false;
    }
    return true;
}

static bool _Vorbis_CheckSetup(const uint8 *packet, int64 length, int64 channels) {
    if (length < 7 || packet[0] != 5 || memcmp(packet + 1, "vorbis", 6) != 0) return false;
    VorbisSetup setup = {};
    setup.bits = {packet + 7, (length - 7) * 8, 0};
    setup.channels = channels;
    VorbisBits *bits = &setup.bits;
    setup.books = _Vorbis_Bits(bits, 8) + 1;
    if (setup.books < 1) return false;
    for (int64 b = 0; b < setup.books; b++) {
        if (!_Vorbis_ReadCodebook(bits, &setup.book[b])) return false;
    }
    int64 times = _Vorbis_Bits(bits, 6) + 1;
    if (times < 1) return false;
    for (int64 t = 0; t < times; t++) {
        if (_Vorbis_Bits(bits, 16) != 0) return false;  // the only time type, a placeholder
    }
    bool (*floors[])(VorbisSetup *) = {_Vorbis_ReadFloor0, _Vorbis_ReadFloor1};
    bool (*residues[])(VorbisSetup *) = {_Vorbis_ReadResidue, _Vorbis_ReadResidue, _Vorbis_ReadResidue};
    bool (*mappings[])(VorbisSetup *) = {_Vorbis_ReadMapping};
    return _Vorbis_ReadConfigurations(&setup, 6, 2, &setup.floors, floors) &&
           _Vorbis_ReadConfigurations(&setup, 6, 3, &setup.residues, residues) &&
           _Vorbis_ReadConfigurations(&setup, 6, 1, &setup.mappings, mappings) && _Vorbis_ReadModes(&setup) &&
           _Vorbis_Bits(bits, 1) == 1;  // the framing bit
}

/* the identification and comment headers */

static bool _Vorbis_IsHeader(const ogg_packet *packet, uint8 type) {
    return packet->bytes >= 7 && packet->packet[0] == type && memcmp(packet->packet + 1, "vorbis", 6) == 0;
}

// The identification packet: version 0, channels and a rate whose second of 16-bit PCM fits the 32-bit byte
// counts of this layer (and of the WAV header a capture writes), block sizes of 64 to 8192 samples with the
// short one not longer than the long one, and the framing bit.
static bool _Vorbis_CheckIdentification(const ogg_packet *packet, int64 *channels) {
    const uint8 *data = packet->packet;
    if (packet->bytes < 30) return false;
    uint32 version = SYS_ReadLE32(data + 7);
    int64 rate = SYS_ReadLE32(data + 12);
    int32 shortBlock = data[28] & 15, longBlock = data[28] >> 4;
    *channels = data[11];
    return version == 0 && *channels >= 1 && rate >= 1 && rate * *channels * 2 <= INT32_MAX && shortBlock >= 6 &&
           shortBlock <= longBlock && longBlock <= 13 && (data[29] & 1) == 1;
}

/* the header packets as vorbisfile takes them */

// The next whole page with a good checksum, found as vorbisfile finds it; false when the bytes end first.
static bool _Vorbis_NextPage(ogg_sync_state *sync, ogg_page *page) {
    for (;;) {
        long step = ogg_sync_pageseek(sync, page);
        if (step > 0) return true;
        if (step == 0) return false;
    }
}

// The stream's opening pages name every logical stream; the first whose first packet is a Vorbis
// identification header is the one vorbisfile plays. Its next two packets are the comment and setup headers.
static bool _Vorbis_CheckPackets(ogg_sync_state *sync, ogg_stream_state *stream, uint32 *serial) {
    ogg_page page;
    ogg_packet packet;
    int64 channels = 0;
    bool found = false;
    if (!_Vorbis_NextPage(sync, &page)) return false;
    while (ogg_page_bos(&page)) {
        if (!found) {
            ogg_stream_reset_serialno(stream, ogg_page_serialno(&page));
            ogg_stream_pagein(stream, &page);
            if (ogg_stream_packetout(stream, &packet) > 0 && packet.b_o_s && _Vorbis_IsHeader(&packet, 1)) {
                if (!_Vorbis_CheckIdentification(&packet, &channels)) return false;
                found = true;
            }
        }
        if (!_Vorbis_NextPage(sync, &page)) return false;
        if (found && ogg_page_serialno(&page) == stream->serialno) {
            ogg_stream_pagein(stream, &page);
            break;
        }
    }
    if (!found) return false;
    *serial = (uint32)stream->serialno;
    for (uint8 type = 3; type <= 5; type += 2) {  // the comment header, then the setup header
        int result;
        while ((result = ogg_stream_packetout(stream, &packet)) == 0) {
            do {
                if (!_Vorbis_NextPage(sync, &page)) return false;
            } while (ogg_page_serialno(&page) != stream->serialno);
            ogg_stream_pagein(stream, &page);
        }
        if (result < 0 || !_Vorbis_IsHeader(&packet, type)) return false;  // a gap in the packets, or out of order
        if (type == 5 && !_Vorbis_CheckSetup(packet.packet, packet.bytes, channels)) return false;
    }
    return true;
}

// Reads the stream's opening bytes and checks its headers; the file is back at its start afterwards. A check
// that ran out of memory leaves ERR_NO_MEMORY in the error word. The played stream's serial number goes to
// serial.
static bool _Vorbis_HeadersSound(SYS_File_p file, uint32 *serial) {
    int64 span = file->size < 0 ? 0 : file->size < VORBIS_HEADER_SPAN ? file->size : VORBIS_HEADER_SPAN;
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init(&sync);
    ogg_stream_init(&stream, 0);
    char *data = ogg_sync_buffer(&sync, (long)(span > 0 ? span : 1));
    if (data == nullptr) errSetLastError(ERR_NO_MEMORY);
    int32 got = data != nullptr && span > 0 ? SYS_FileRead(file, data, (int32)span) : 0;
    bool sound = got > 0 && ogg_sync_wrote(&sync, got) == 0 && _Vorbis_CheckPackets(&sync, &stream, serial) &&
                 SYS_FileSeek(file, 0) == 0;
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return sound;
}

/* the page check the end search uses */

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
    return SYS_ReadLE32(page + 14);
}

// Length of the whole page at `at` when it is complete and its checksum holds, else 0.
static int64 _Vorbis_PageAt(const uint8 *data, int64 size, int64 at) {
    if (at + VORBIS_PAGE_HEADER > size || memcmp(data + at, "OggS", 4) != 0) return 0;
    int32 segments = data[at + 26];
    if (at + VORBIS_PAGE_HEADER + segments > size) return 0;
    int64 length = VORBIS_PAGE_HEADER + segments;
    for (int32 i = 0; i < segments; i++) length += data[at + VORBIS_PAGE_HEADER + i];
    if (at + length > size) return 0;
    return _Vorbis_PageCrc(data + at, length) == SYS_ReadLE32(data + at + 22) ? length : 0;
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

// Bytes of 16-bit PCM in `frames` frames, held at the ends of the 64-bit range instead of overflowing: frame
// counts come from granule positions in the file and may be anything.
static int64 _Vorbis_Bytes(int64 frames, int32 channels) {
    int64 perFrame = (int64)channels * 2;
    if (perFrame <= 0) return 0;
    if (frames > INT64_MAX / perFrame) return INT64_MAX;
    if (frames < INT64_MIN / perFrame) return INT64_MIN;
    return frames * perFrame;
}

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

int64 _Vorbis_Tell(Vorbis_p vorbis) { return _Vorbis_Bytes(ov_pcm_tell(vorbis->vf), vorbis->channels); }

// The stream shown to vorbisfile is one link (a chain is cut to its first stream), so its time is the sample
// position over the rate. A damaged stream can leave that position negative, and vorbisfile's own time lookup
// then reads before its table of links.
double _Vorbis_TimeTell(Vorbis_p vorbis) {
    ogg_int64_t frame = ov_pcm_tell(vorbis->vf);
    if (frame <= 0 || vorbis->rate <= 0) return 0.0;
    return (double)frame / (double)vorbis->rate;
}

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
    int64 size = _Vorbis_Bytes(frames, vorbis->channels);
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
    return _Vorbis_Bytes(ov_pcm_total(vorbis->vf, -1), vorbis->channels);
}
