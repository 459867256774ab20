/*
 * filetest.h: helpers of the file-layer suite: reading a whole file through the layer, running the pack
 * tool, and an independent archive writer (plain zlib) for hand-made and damaged archives.
 */
#ifndef VELTROM_TESTS_FILES_FILETEST_H
#define VELTROM_TESTS_FILES_FILETEST_H

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/sys.h"
#include "testutil.h"

namespace filetest {

// Everything SYS_FileRead gives for the name, or "<open failed>".
inline std::string readThrough(const char *name) {
    SYS_File_p file = SYS_FileOpen(name, SYS_FILE_READ);
    if (file == nullptr) return "<open failed>";
    std::string data;
    char chunk[4096];
    int32 n;
    while ((n = SYS_FileRead(file, chunk, sizeof(chunk))) > 0) data.append(chunk, (size_t)n);
    SYS_FileClose(file);
    return data;
}

// Runs the pack tool with the given arguments; its standard error goes to *err when given.
inline int runQlpack(const std::string &arguments, std::string *err = nullptr) {
    std::string command = testutil::binaryDir() + "/qlpack " + arguments + " >qlpack.out 2>qlpack.err";
    int status = system(command.c_str());
    if (err != nullptr) *err = testutil::readFile("qlpack.err");
    return testutil::exitStatus(status);
}

// Packs one member of the given content into a new archive with the pack tool (scratch files "src" and
// "list" in the current folder) and mounts it; true when both worked.
inline bool packAndMount(const std::string &archive, const std::string &member, const std::string &content) {
    testutil::writeFile("src", content);
    testutil::writeFile("list", member + " src\n");
    return runQlpack("create " + archive + " list") == 0 && SYS_FilePackOpen(archive.c_str()) == 0;
}

inline void putLE32(std::string &out, uint32_t value) {
    for (int i = 0; i < 4; i++) out.push_back((char)(value >> (8 * i)));
}

inline void setLE32(std::string &out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) out[at + i] = (char)(value >> (8 * i));
}

// A compressed block written with plain zlib: unpacked size, stream length, CRC-32, stream.
inline std::string zblock(const std::string &data) {
    uLongf packed = compressBound(data.size());
    std::string stream(packed, '\0');
    compress2((Bytef *)&stream[0], &packed, (const Bytef *)data.data(), data.size(), 6);
    stream.resize(packed);
    std::string block;
    putLE32(block, (uint32_t)data.size());
    putLE32(block, (uint32_t)packed);
    putLE32(block, (uint32_t)crc32(0, (const Bytef *)stream.data(), (uInt)packed));
    return block + stream;
}

// One member of a hand-made archive; the record fields can be overridden to damage the catalog.
struct Member {
    std::string name;
    std::string data;
    bool compressed;
    int64_t stored = -1;      // catalog stored size, -1: the real one
    int64_t offset = -1;      // catalog data offset, -1: the real one
    int64_t nameLength = -1;  // catalog name length, -1: the real one
};

struct Archive {
    std::string bytes;
    size_t catalogOffset;
};

inline Archive buildArchive(const std::vector<Member> &members) {
    Archive archive;
    archive.bytes = "QLPK";
    putLE32(archive.bytes, (uint32_t)members.size());
    putLE32(archive.bytes, 0);
    std::string catalog;
    for (const Member &m : members) {
        std::string stored = m.compressed ? zblock(m.data) : m.data;
        putLE32(catalog, (uint32_t)(m.stored >= 0 ? m.stored : (int64_t)stored.size()));
        putLE32(catalog, (uint32_t)(m.offset >= 0 ? m.offset : (int64_t)archive.bytes.size()));
        catalog.push_back(m.compressed ? 1 : 0);
        uint32_t nameLength = (uint32_t)(m.nameLength >= 0 ? m.nameLength : (int64_t)m.name.size());
        catalog.push_back((char)nameLength);
        catalog.push_back((char)(nameLength >> 8));
        catalog += m.name;
        archive.bytes += stored;
    }
    archive.catalogOffset = archive.bytes.size();
    setLE32(archive.bytes, 8, (uint32_t)archive.catalogOffset);
    archive.bytes += zblock(catalog);
    return archive;
}

}  // namespace filetest

#endif
