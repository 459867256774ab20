/*
 * qlpack.cpp: the pack archive tool.
 *
 *   qlpack create ARCHIVE LIST   LIST: one member per line, "NAME SOURCE-PATH [raw]"; relative source paths
 *                                are taken from the current directory; empty lines and lines starting
 *                                with "#" are skipped. A member is stored as a compressed block unless
 *                                that is not smaller than the data, or raw when the line says "raw".
 *   qlpack create ARCHIVE DIR    every file below DIR becomes a member named by its path relative to DIR
 *                                ("/" between levels, byte order); hidden files and directories (".name")
 *                                and editor back-ups ("name~") are left out, linked directories not followed
 *   qlpack list ARCHIVE          one line per member: name, size, stored size, raw/compressed
 *   qlpack extract ARCHIVE DIR   writes every member below DIR; create refuses the member names that extract
 *                                would refuse
 *   qlpack verify ARCHIVE        every member opens and unpacks to its recorded size
 *
 * Archives are written here and read back only through the framework's pack handler, so the tool
 * exercises the same code as the program. Errors go to standard error naming the member or field at
 * fault; the exit code is then 1 (2 for a wrong command line, which prints the usage).
 * Depends on: base (file layer, pack handler, compressed blocks, SYS_MkDir), zlib.
 */
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "base/sys.h"
#include "base/version.h"

/* ---- types ---- */

typedef struct {
    std::string name;
    std::string source;
    bool raw;  // "raw" given on the line
    int32 line;
} Member_t;

/* ---- internal ---- */

static int32 fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
static int32 fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fputs("qlpack: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    return 1;
}

static void putLE32(std::vector<uint8> &out, uint32 value) {
    for (int32 i = 0; i < 4; i++) out.push_back((uint8)(value >> (8 * i)));
}

static bool readWhole(const std::string &path, std::vector<uint8> &data) {
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    uint8 chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), in)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool ok = !ferror(in);
    fclose(in);
    return ok;
}

// A member name as a relative path below the target directory, or "" when it could leave it.
static std::string safePath(const char *name) {
    std::string path(name);
    for (char &c : path) {
        if (c == '\\') c = '/';
    }
    if (path.empty() || path[0] == '/') return "";
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == "." || part == "..") return "";
    }
    return path.back() == '/' ? "" : path;
}

static int32 parseList(const char *listName, std::vector<Member_t> &members) {
    FILE *in = fopen(listName, "r");
    if (in == nullptr) return fail("%s: cannot be read: %s", listName, strerror(errno));
    std::set<std::string> names;
    char buffer[8192];
    int32 line = 0, result = 0;
    while (result == 0 && fgets(buffer, sizeof(buffer), in) != nullptr) {
        line++;
        if (strchr(buffer, '\n') == nullptr && !feof(in)) {
            result = fail("%s:%d: line longer than %d characters", listName, line, (int32)sizeof(buffer) - 2);
            break;
        }
        std::istringstream fields(buffer);
        Member_t member{"", "", false, line};
        std::string flag, extra;
        if (!(fields >> member.name) || member.name[0] == '#') continue;
        if (!(fields >> member.source)) {
            result = fail("%s:%d: member '%s': no source path", listName, line, member.name.c_str());
        } else if (fields >> flag && flag != "raw") {
            result = fail("%s:%d: member '%s': unknown flag '%s'", listName, line, member.name.c_str(), flag.c_str());
        } else if (fields >> extra) {
            result = fail("%s:%d: member '%s': unexpected '%s'", listName, line, member.name.c_str(), extra.c_str());
        } else if (member.name.size() > 0xFFFF) {
            result = fail("%s:%d: member name longer than 65535 bytes", listName, line);
        } else if (safePath(member.name.c_str()).empty()) {
            // extract would refuse it: an absolute path, "." or ".." parts, or an empty part
            result = fail("%s:%d: member '%s': name could not be extracted safely (absolute, empty, '.' or '..' part)",
                          listName, line, member.name.c_str());
        } else if (!names.insert(member.name).second) {
            result = fail("%s:%d: member '%s' listed twice", listName, line, member.name.c_str());
        } else {
            member.raw = flag == "raw";
            members.push_back(member);
        }
    }
    fclose(in);
    return result;
}

// Whether a file or directory found below a source directory stays out of the archive: hidden names
// (".name": editor swap files, version-control folders) and editor back-ups ("name~").
static bool skippedName(const std::string &name) { return name[0] == '.' || name.back() == '~'; }

// Every regular file below directory (relative path prefix), in byte order at each level; the archive being
// written is never its own member.
static int32 collectDirectory(const std::string &root, const std::string &prefix, const std::string &archive,
                              std::vector<Member_t> &members) {
    namespace fs = std::filesystem;
    std::string directory = prefix.empty() ? root : root + "/" + prefix;
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator entry(fs::u8path(directory), error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().u8string();
        if (!skippedName(name)) names.push_back(name);
    }
    if (error) return fail("%s: cannot be read: %s", directory.c_str(), error.message().c_str());
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string relative = prefix.empty() ? name : prefix + "/" + name;
        std::string path = root + "/" + relative;
        fs::file_status info = fs::status(fs::u8path(path), error);
        if (error) continue;  // a dangling link
        if (fs::is_directory(info)) {
            if (fs::is_symlink(fs::symlink_status(fs::u8path(path), error))) continue;  // a link back up the tree would never end
            if (collectDirectory(root, relative, archive, members) != 0) return 1;
        } else if (fs::is_regular_file(info)) {
            if (fs::equivalent(fs::u8path(path), fs::u8path(archive), error)) continue;
            if (name.find('\\') != std::string::npos) {
                return fail("%s: '%s': the program reads \\ in a name as a separator; rename the file", root.c_str(),
                            relative.c_str());
            }
            if (relative.size() > 0xFFFF) return fail("%s: '%s': name longer than 65535 bytes", root.c_str(), relative.c_str());
            members.push_back(Member_t{relative, path, false, 0});
        }
    }
    return 0;
}

// A compressed block of data (the framework's format); an empty catalog gets a block of an empty stream.
static bool compressBlock(const std::vector<uint8> &data, std::vector<uint8> &block) {
    if (!data.empty()) {
        void *out = nullptr;
        uint32 length = 0;
        if (SYS_ZCompress(data.data(), (uint32)data.size(), &out, &length) != 0) return false;
        block.assign((uint8 *)out, (uint8 *)out + length);
        SYS_MemFree(&out);
        return true;
    }
    uint8 stream[64];
    uLongf packed = sizeof(stream);
    if (compress2(stream, &packed, (const Bytef *)"", 0, 9) != Z_OK) return false;
    block.clear();
    putLE32(block, 0);
    putLE32(block, (uint32)packed);
    putLE32(block, (uint32)crc32(0, stream, (uInt)packed));
    block.insert(block.end(), stream, stream + packed);
    return true;
}

static int32 writeArchive(const char *archive, const std::vector<uint8> &bytes) {
    std::string temporary = std::string(archive) + ".tmp";
    FILE *out = fopen(temporary.c_str(), "wb");
    if (out == nullptr) return fail("%s: cannot be written: %s", temporary.c_str(), strerror(errno));
    bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = fclose(out) == 0 && ok;
    // The archive appears whole or not at all; an archive already there is replaced (on every system).
    std::error_code error;
    if (ok) std::filesystem::rename(std::filesystem::u8path(temporary), std::filesystem::u8path(archive), error);
    if (!ok || error) {
        remove(temporary.c_str());
        return fail("%s: cannot be written: %s", archive, ok ? error.message().c_str() : strerror(errno));
    }
    return 0;
}

static int32 create(const char *archive, const char *listName) {
    std::vector<Member_t> members;
    std::error_code error;
    bool fromDirectory = std::filesystem::is_directory(std::filesystem::u8path(listName), error);
    if (fromDirectory ? collectDirectory(listName, "", archive, members) != 0 : parseList(listName, members) != 0) {
        return 1;
    }
    std::vector<uint8> bytes(SYS_PACK_HEADER, 0), catalog;
    memcpy(bytes.data(), SYS_PACK_SIGNATURE, 4);
    for (const Member_t &member : members) {
        std::vector<uint8> data, block;
        if (!readWhole(member.source, data)) {
            return fail("%s:%d: member '%s': source '%s' cannot be read: %s", listName, member.line,
                        member.name.c_str(), member.source.c_str(), strerror(errno));  // line 0: from a directory
        }
        bool compressed = !member.raw && !data.empty() && compressBlock(data, block) && block.size() < data.size();
        const std::vector<uint8> &stored = compressed ? block : data;
        if (bytes.size() + stored.size() > (size_t)INT32_MAX) {
            return fail("%s: member '%s' makes the archive larger than 2 GB", archive, member.name.c_str());
        }
        putLE32(catalog, (uint32)stored.size());
        putLE32(catalog, (uint32)bytes.size());
        catalog.push_back(compressed ? SYS_PACK_COMPRESSED : 0);
        catalog.push_back((uint8)member.name.size());
        catalog.push_back((uint8)(member.name.size() >> 8));
        catalog.insert(catalog.end(), member.name.begin(), member.name.end());
        bytes.insert(bytes.end(), stored.begin(), stored.end());
    }
    std::vector<uint8> catalogBlock;
    if (!compressBlock(catalog, catalogBlock)) return fail("%s: catalog cannot be compressed", archive);
    if (bytes.size() + catalogBlock.size() > (size_t)INT32_MAX) {
        return fail("%s: catalog makes the archive larger than 2 GB", archive);
    }
    uint32 count = (uint32)members.size(), offset = (uint32)bytes.size();
    for (int32 i = 0; i < 4; i++) {
        bytes[4 + i] = (uint8)(count >> (8 * i));
        bytes[8 + i] = (uint8)(offset >> (8 * i));
    }
    bytes.insert(bytes.end(), catalogBlock.begin(), catalogBlock.end());
    return writeArchive(archive, bytes);
}

// Mounts the archive through the pack handler; the mounted record or null after reporting why.
static SYS_Pack_p mount(const char *archive) {
    if (SYS_FilePackOpen_pack(archive) != 0) {
        int32 code = errGetLastError();
        const char *why = SYS_PackError();
        fail("%s (code %d)", why[0] != '\0' ? why : archive, code);
        return nullptr;
    }
    return (SYS_Pack_p)SYS_PackGetList()->data;
}

// The member's whole data read through the pack handler, checked against its recorded size.
static int32 readMember(const char *archive, const SYS_PackEntry_t *entry, std::vector<uint8> &data) {
    SYS_File_p file = SYS_FileOpenHandler(&SYS_FileHandler_pack, entry->name, SYS_FILE_READ);
    if (file == nullptr) {
        int32 code = errGetLastError();
        return fail("%s (code %d)", SYS_PackError()[0] != '\0' ? SYS_PackError() : archive, code);
    }
    data.assign(entry->size, 0);
    int32 got = SYS_FileRead(file, data.data(), (int32)entry->size);
    uint8 probe;
    int32 more = SYS_FileRead(file, &probe, 1);
    SYS_FileClose(file);
    if (got != (int32)entry->size || more != 0) {
        return fail("%s: member '%s': read %d bytes, recorded size %u", archive, entry->name, got, entry->size);
    }
    return 0;
}

static int32 list(const char *archive) {
    SYS_Pack_p pack = mount(archive);
    if (pack == nullptr) return 1;
    for (int32 i = 0; i < pack->count; i++) {
        const SYS_PackEntry_t &entry = pack->entries[i];
        printf("%s %u %u %s\n", entry.name, entry.size, entry.storedSize,
               (entry.flags & SYS_PACK_COMPRESSED) ? "compressed" : "raw");
    }
    return 0;
}

static int32 verify(const char *archive) {
    SYS_Pack_p pack = mount(archive);
    if (pack == nullptr) return 1;
    std::set<std::string> names;
    int32 result = 0;
    for (int32 i = 0; i < pack->count; i++) {
        const SYS_PackEntry_t &entry = pack->entries[i];
        if (!names.insert(entry.name).second) {
            result = fail("%s: member '%s': name used twice, only the first is reachable", archive, entry.name);
            continue;
        }
        std::vector<uint8> data;
        if (readMember(archive, &entry, data) != 0) result = 1;
    }
    if (result == 0) printf("%s: %d members verified\n", archive, pack->count);
    return result;
}

static int32 extract(const char *archive, const char *directory) {
    SYS_Pack_p pack = mount(archive);
    if (pack == nullptr) return 1;
    int32 result = 0;
    for (int32 i = 0; i < pack->count; i++) {
        const SYS_PackEntry_t &entry = pack->entries[i];
        std::string relative = safePath(entry.name);
        if (relative.empty()) {
            result = fail("%s: member '%s': name leaves the target directory, not extracted", archive, entry.name);
            continue;
        }
        std::vector<uint8> data;
        if (readMember(archive, &entry, data) != 0) {
            result = 1;
            continue;
        }
        std::string target = std::string(directory) + "/" + relative;
        std::string parent = target.substr(0, target.rfind('/'));
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::u8path(parent), error)) SYS_MkDir(parent.c_str());
        FILE *out = fopen(target.c_str(), "wb");
        bool ok = out != nullptr && (data.empty() || fwrite(data.data(), 1, data.size(), out) == data.size());
        if (out != nullptr) ok = fclose(out) == 0 && ok;
        if (!ok) result = fail("%s: member '%s': '%s' cannot be written: %s", archive, entry.name, target.c_str(),
                               strerror(errno));
    }
    return result;
}

static const char *qlpackUsage =
    "usage: qlpack create ARCHIVE LIST | list ARCHIVE | extract ARCHIVE DIR | verify ARCHIVE\n"
    "  create ARCHIVE LIST   write ARCHIVE from LIST, one member per line: \"NAME SOURCE-PATH\" (stored as a\n"
    "                        compressed block when that is smaller) or \"NAME SOURCE-PATH raw\" (stored as it\n"
    "                        is); relative source paths from the current directory; empty lines and lines\n"
    "                        starting with \"#\" are skipped; NAME must be a relative path without \".\", \"..\"\n"
    "                        or empty parts, so that extract can write it back\n"
    "  create ARCHIVE DIR    write ARCHIVE from every file below DIR, each named by its path relative to DIR;\n"
    "                        hidden files and directories (\".name\") and back-ups (\"name~\") are left out\n"
    "  list ARCHIVE          one line per member: name, size, stored size, raw or compressed\n"
    "  extract ARCHIVE DIR   write every member below DIR (members whose names would leave DIR are refused)\n"
    "  verify ARCHIVE        check that every member opens and unpacks to its recorded size\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "Exit code 0 on success, 1 when an archive, list or member is at fault, 2 for a wrong command line.\n";

// The usage: asked for, on standard output (exit code 0), or after a wrong command line, on standard error (2).
static int32 usage(bool asked) {
    fputs(qlpackUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

/* ---- main ---- */

int main(int argc, char **argv) {
    if (SYS_VersionAsked(argc, argv, "qlpack")) return 0;
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) return usage(true);
    if (argc < 3) return usage(false);
    std::string command = argv[1];
    int32 result;
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    if (command == "create" && argc == 4) result = create(argv[2], argv[3]);
    else if (command == "list" && argc == 3) result = list(argv[2]);
    else if (command == "extract" && argc == 4) result = extract(argv[2], argv[3]);
    else if (command == "verify" && argc == 3) result = verify(argv[2]);
    else result = usage(false);
    SYS_BaseDone();
    return result;
}
