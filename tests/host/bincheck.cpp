/* Checks a built plug-in as the real host will meet it, an ELF file (Linux, 32- or 64-bit), a
   PE one (Windows, 32- or 64-bit) or a Mach-O one (macOS, thin or universal): it exports
   exactly the names given and needs nothing more. */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> problems;

void problem(const std::string &text)
{
    problems.push_back(text);
}

/* The exports found against the names given: each found must be given and each given found. */
void compare_exports(const std::set<std::string> &found, const std::set<std::string> &exports,
                     const std::string &part = "")
{
    for (const std::string &name : found)
        if (!exports.count(name)) problem(part + "exports '" + name + "', which it should not");
    for (const std::string &name : exports)
        if (!found.count(name)) problem(part + "does not export '" + name + "'");
}

/* ---- ELF: the dynamic symbols it exports, the libraries it needs (libc and libm only), what
   it imports (nothing that only the test host or the C++ runtime would provide), and no glibc
   symbol version newer than the oldest systems it is meant to load on provide ---- */

/* Debian 10 and the Raspberry Pi OS of its time ship glibc 2.28. */
const int GLIBC_MAJOR = 2, GLIBC_MINOR = 28;

std::string newest_glibc; /* the newest GLIBC_ version the file asks for */

/* The ELF structures the check reads, laid out as the format has them for each file class
   (little-endian, as every target of the project is). */
struct Elf32 {
    struct Ehdr {
        unsigned char ident[16];
        uint16_t type, machine;
        uint32_t version, entry, phoff, shoff, flags;
        uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
    };
    struct Shdr {
        uint32_t name, type, flags, addr, offset, size, link, info, addralign, entsize;
    };
    struct Sym {
        uint32_t name, value, size;
        uint8_t info, other;
        uint16_t shndx;
    };
    struct Dyn {
        int32_t tag;
        uint32_t val;
    };
};
struct Elf64 {
    struct Ehdr {
        unsigned char ident[16];
        uint16_t type, machine;
        uint32_t version;
        uint64_t entry, phoff, shoff;
        uint32_t flags;
        uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
    };
    struct Shdr {
        uint32_t name, type;
        uint64_t flags, addr, offset, size;
        uint32_t link, info;
        uint64_t addralign, entsize;
    };
    struct Sym {
        uint32_t name;
        uint8_t info, other;
        uint16_t shndx;
        uint64_t value, size;
    };
    struct Dyn {
        int64_t tag;
        uint64_t val;
    };
};
/* the version records, the same in both classes */
struct Verneed {
    uint16_t version, cnt;
    uint32_t file, aux, next;
};
struct Vernaux {
    uint32_t hash;
    uint16_t flags, other;
    uint32_t name, next;
};

const int EI_CLASS = 4, ELFCLASS32 = 1, ELFCLASS64 = 2;
const uint32_t SHT_DYNAMIC = 6, SHT_DYNSYM = 11, SHT_GNU_VERNEED = 0x6ffffffe, SHT_GNU_VERSYM = 0x6fffffff;
const int STB_LOCAL = 0, STV_DEFAULT = 0, STV_PROTECTED = 3, SHN_UNDEF = 0, DT_NULL = 0, DT_NEEDED = 1;

/* A field of the file, or null when the file is too short to hold it. */
template <class T> const T *at(const std::vector<char> &file, size_t offset, size_t count = 1)
{
    if (offset > file.size() || count > (file.size() - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T *>(file.data() + offset);
}

template <class Shdr> std::string str(const std::vector<char> &file, const Shdr &strtab, size_t index)
{
    if (index >= strtab.size || strtab.offset > file.size() || strtab.size > file.size() - strtab.offset)
        return "";
    const char *s = file.data() + strtab.offset + index;
    return std::string(s, strnlen(s, strtab.size - index));
}

/* The C++ runtime and glibc's error(3): resolvable inside the test host, which is a C++
   program, but not in the real host, or bound to the wrong function there. operator new
   is _Znwm where size_t is 64 bits and _Znwj where it is 32. */
const char *forbidden_import(const std::string &name)
{
    if (name == "error") return "glibc's error(3), not the host's error channel";
    if (name.rfind("_Z", 0) == 0 || name.rfind("__gxx_", 0) == 0) return "the C++ runtime";
    if (name.rfind("_Unwind_", 0) == 0) return "the unwinder of the C++ runtime";
    if (name.rfind("__cxa_", 0) == 0 && name != "__cxa_finalize" && name != "__cxa_atexit")
        return "the C++ runtime";
    return nullptr;
}

/* Whether "GLIBC_a.b[.c]" is newer than the ceiling; false for any other version name. */
bool newer_than_ceiling(const std::string &version, long *major, long *minor)
{
    if (version.rfind("GLIBC_", 0) != 0) return false;
    char *end;
    *major = strtol(version.c_str() + 6, &end, 10);
    *minor = *end == '.' ? strtol(end + 1, &end, 10) : 0;
    return *major > GLIBC_MAJOR || (*major == GLIBC_MAJOR && *minor > GLIBC_MINOR);
}

/* Remembers the newest glibc version asked for, the one to state on success. */
void note_glibc(const std::string &version)
{
    long major, minor, newest_major = 0, newest_minor = 0;
    if (version.rfind("GLIBC_", 0) != 0) return;
    newer_than_ceiling(version, &major, &minor);
    if (!newest_glibc.empty()) newer_than_ceiling(newest_glibc, &newest_major, &newest_minor);
    if (newest_glibc.empty() || major > newest_major || (major == newest_major && minor > newest_minor))
        newest_glibc = version;
}

/* The names of the versions the file needs from its libraries, by version index
   (.gnu.version_r). */
template <class E>
std::map<int, std::string> needed_versions(const std::vector<char> &file, const typename E::Shdr *sh, int nsh)
{
    std::map<int, std::string> names;
    for (int i = 0; i < nsh; i++) {
        if (sh[i].type != SHT_GNU_VERNEED || sh[i].link >= (unsigned)nsh) continue;
        const typename E::Shdr &strtab = sh[sh[i].link];
        size_t offset = sh[i].offset;
        for (int n = 0; n < 1000; n++) {
            const Verneed *need = at<Verneed>(file, offset);
            if (!need) break;
            size_t aux_offset = offset + need->aux;
            for (int k = 0; k < need->cnt; k++) {
                const Vernaux *aux = at<Vernaux>(file, aux_offset);
                if (!aux) break;
                names[aux->other] = str(file, strtab, aux->name);
                if (!aux->next) break;
                aux_offset += aux->next;
            }
            if (!need->next) break;
            offset += need->next;
        }
    }
    return names;
}

template <class E> bool check_elf(const std::vector<char> &file, const std::set<std::string> &exports)
{
    const typename E::Ehdr *eh = at<typename E::Ehdr>(file, 0);
    const typename E::Shdr *sh = eh ? at<typename E::Shdr>(file, eh->shoff, eh->shnum) : nullptr;
    if (!sh) {
        problem("truncated section table");
        return false;
    }
    std::map<int, std::string> versions = needed_versions<E>(file, sh, eh->shnum);
    const uint16_t *versym = nullptr;
    size_t nversym = 0;
    for (int i = 0; i < eh->shnum; i++) {
        if (sh[i].type != SHT_GNU_VERSYM) continue;
        nversym = sh[i].size / sizeof(uint16_t);
        versym = at<uint16_t>(file, sh[i].offset, nversym);
    }
    for (const auto &v : versions) note_glibc(v.second);

    std::set<std::string> found;
    bool have_dynsym = false;
    for (int i = 0; i < eh->shnum; i++) {
        if (sh[i].link >= eh->shnum) continue;
        const typename E::Shdr &strtab = sh[sh[i].link];
        if (sh[i].type == SHT_DYNSYM) {
            have_dynsym = true;
            size_t n = sh[i].size / sizeof(typename E::Sym);
            const typename E::Sym *sym = at<typename E::Sym>(file, sh[i].offset, n);
            for (size_t k = 0; sym && k < n; k++) {
                std::string name = str(file, strtab, sym[k].name);
                int bind = sym[k].info >> 4, vis = sym[k].other & 3;
                if (name.empty() || bind == STB_LOCAL) continue;
                if (sym[k].shndx == SHN_UNDEF) {
                    if (const char *why = forbidden_import(name)) problem("imports '" + name + "' from " + why);
                    auto v = versym && k < nversym ? versions.find(versym[k] & 0x7fff) : versions.end();
                    long major, minor;
                    if (v != versions.end() && newer_than_ceiling(v->second, &major, &minor))
                        problem("imports '" + name + "' at " + v->second + ", newer than GLIBC_" +
                                std::to_string(GLIBC_MAJOR) + "." + std::to_string(GLIBC_MINOR));
                } else if (vis == STV_DEFAULT || vis == STV_PROTECTED) {
                    found.insert(name);
                }
            }
        } else if (sh[i].type == SHT_DYNAMIC) {
            size_t n = sh[i].size / sizeof(typename E::Dyn);
            const typename E::Dyn *dyn = at<typename E::Dyn>(file, sh[i].offset, n);
            for (size_t k = 0; dyn && k < n && dyn[k].tag != DT_NULL; k++) {
                if (dyn[k].tag != DT_NEEDED) continue;
                std::string lib = str(file, strtab, dyn[k].val);
                if (lib != "libc.so.6" && lib != "libm.so.6") problem("NEEDED '" + lib + "'");
            }
        }
    }
    if (!have_dynsym) problem("no dynamic symbol table");
    compare_exports(found, exports);
    return problems.empty();
}

/* ---- PE: a DLL (x86-64 or i386) whose exports are those given, importing only from pd.dll,
   KERNEL32.dll and the C runtime, nothing from the C++ runtime, libgcc or the thread
   library ---- */

struct Pe {
    const std::vector<char> &file;
    size_t sections = 0;
    int nsections = 0;

    template <class T> bool read(size_t offset, T *out) const
    {
        if (offset > file.size() || sizeof(T) > file.size() - offset) return false;
        memcpy(out, file.data() + offset, sizeof(T));
        return true;
    }
    /* The file offset of a virtual address, through the section holding it; 0 when none. */
    size_t offset(uint32_t rva) const
    {
        for (int i = 0; i < nsections; i++) {
            size_t s = sections + (size_t)i * 40;
            uint32_t vsize, vaddr, rawsize, rawptr;
            if (!read(s + 8, &vsize) || !read(s + 12, &vaddr) || !read(s + 16, &rawsize) || !read(s + 20, &rawptr))
                return 0;
            uint32_t size = std::max(vsize, rawsize);
            if (rva >= vaddr && rva - vaddr < size) return (size_t)rawptr + (rva - vaddr);
        }
        return 0;
    }
    std::string str(uint32_t rva) const
    {
        size_t at = offset(rva);
        if (!at || at >= file.size()) return "";
        return std::string(file.data() + at, strnlen(file.data() + at, file.size() - at));
    }
};

std::string lower(std::string s)
{
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

/* Why the real host cannot give the plug-in this DLL, or null when it can. */
const char *forbidden_dll(const std::string &dll)
{
    std::string d = lower(dll);
    if (d == "pd.dll" || d == "kernel32.dll" || d == "msvcrt.dll" || d == "ucrtbase.dll" ||
        d.rfind("api-ms-win-crt-", 0) == 0)
        return nullptr;
    if (d.rfind("libstdc++", 0) == 0) return "the C++ runtime";
    if (d.rfind("libgcc", 0) == 0) return "libgcc";
    if (d.rfind("libwinpthread", 0) == 0) return "the thread library";
    return "a library the host does not provide";
}

bool check_pe(const std::vector<char> &file, const std::set<std::string> &exports)
{
    Pe pe{file};
    uint32_t pe_at = 0, signature = 0;
    uint16_t machine = 0, nsections = 0, optsize = 0, magic = 0;
    if (!pe.read(0x3c, &pe_at) || !pe.read(pe_at, &signature) || signature != 0x4550) {
        problem("not a PE file");
        return false;
    }
    pe.read(pe_at + 4, &machine);
    pe.read(pe_at + 6, &nsections);
    pe.read(pe_at + 20, &optsize);
    size_t opt = pe_at + 24;
    pe.read(opt, &magic);
    /* PE32+ for x86-64, PE32 for i386, whose data directories start 16 bytes earlier */
    size_t directories;
    if (machine == 0x8664 && magic == 0x20b) {
        directories = opt + 112;
    } else if (machine == 0x14c && magic == 0x10b) {
        directories = opt + 96;
    } else {
        problem("neither an x86-64 nor an i386 PE file");
        return false;
    }
    pe.sections = opt + optsize;
    pe.nsections = nsections;
    /* the export directory first, then the import directory */
    uint32_t export_rva = 0, import_rva = 0;
    pe.read(directories, &export_rva);
    pe.read(directories + 8, &import_rva);

    std::set<std::string> found;
    if (size_t ed = export_rva ? pe.offset(export_rva) : 0) {
        uint32_t count = 0, names = 0;
        pe.read(ed + 24, &count);
        pe.read(ed + 32, &names);
        size_t table = pe.offset(names);
        for (uint32_t k = 0; table && k < count && k < 100000; k++) {
            uint32_t name = 0;
            if (pe.read(table + 4 * (size_t)k, &name)) found.insert(pe.str(name));
        }
    }
    size_t id = import_rva ? pe.offset(import_rva) : 0;
    if (!id) problem("imports nothing: not linked against pd.dll");
    for (int k = 0; id && k < 1000; k++, id += 20) {
        uint32_t name = 0;
        if (!pe.read(id + 12, &name) || !name) break;
        std::string dll = pe.str(name);
        if (const char *why = forbidden_dll(dll)) problem("imports from '" + dll + "', " + why);
    }
    compare_exports(found, exports);
    return problems.empty();
}


/* ---- Mach-O: a bundle, thin or universal, with a slice for each CPU expected, each made
   for the expected minimum macOS, exporting the names given, depending on libSystem alone,
   taking every other symbol it needs from the host by flat lookup, and only names m_pd.h
   declares; a code signature on arm64, which will not load an unsigned file ---- */

/* What the command line expects of a Mach-O file. */
struct MachoExpect {
    std::set<std::string> cpus; /* "x86_64", "arm64" */
    std::string macos;          /* the minimum version, "11.0" */
    std::set<std::string> host; /* the functions and data m_pd.h declares */
};

/* The names m_pd.h declares EXTERN, functions and data, and the names a macro puts in their
   place (class_new64 for class_new in a double-precision build). Comments and preprocessor
   lines are dropped, the rest split into declarations at each semicolon. */
std::set<std::string> header_names(const std::string &path)
{
    std::ifstream in(path);
    std::string text, line;
    std::map<std::string, std::string> renames;
    while (std::getline(in, line)) {
        size_t hash = line.find_first_not_of(" \t");
        if (hash != std::string::npos && line[hash] == '#') {
            char from[128], to[128];
            if (sscanf(line.c_str() + hash, "# define %127s %127s", from, to) == 2 ||
                sscanf(line.c_str() + hash, "#define %127s %127s", from, to) == 2)
                renames[from] = to;
            continue;
        }
        text += line + "\n";
    }
    for (size_t c; (c = text.find("/*")) != std::string::npos;) {
        size_t end = text.find("*/", c + 2);
        text.erase(c, end == std::string::npos ? std::string::npos : end + 2 - c);
    }
    auto ident = [](char ch) { return isalnum((unsigned char)ch) || ch == '_'; };
    std::set<std::string> names;
    size_t start = 0;
    for (size_t semi; (semi = text.find(';', start)) != std::string::npos; start = semi + 1) {
        std::string decl = text.substr(start, semi - start);
        size_t at = decl.find("EXTERN ");
        if (at == std::string::npos || (at > 0 && ident(decl[at - 1]))) continue;
        decl = decl.substr(at + 7);
        size_t paren = decl.find('(');
        std::vector<std::string> parts;
        if (paren != std::string::npos) {
            /* a function, or a pointer to one: "int (*name)(void)" */
            size_t end = paren;
            if (decl.compare(paren, 2, "(*") == 0) end = decl.find(')', paren);
            size_t from = end;
            while (from > 0 && !ident(decl[from - 1]) && decl[from - 1] != '*') from--;
            std::string before = decl.substr(0, end);
            size_t e = before.find_last_not_of(" \t\n");
            size_t b = e;
            while (b != std::string::npos && b > 0 && ident(before[b - 1])) b--;
            if (e != std::string::npos && ident(before[e])) parts.push_back(before.substr(b, e + 1 - b));
        } else {
            /* data, one name or several: "t_symbol s_pointer, s_float" */
            size_t from = 0;
            for (size_t comma; from <= decl.size(); from = comma + 1) {
                comma = decl.find(',', from);
                if (comma == std::string::npos) comma = decl.size();
                std::string piece = decl.substr(from, comma - from);
                size_t bracket = piece.find('[');
                if (bracket != std::string::npos) piece.erase(bracket);
                size_t e = piece.find_last_not_of(" \t\n");
                size_t b = e;
                while (b != std::string::npos && b > 0 && ident(piece[b - 1])) b--;
                if (e != std::string::npos && ident(piece[e])) parts.push_back(piece.substr(b, e + 1 - b));
            }
        }
        for (const std::string &name : parts) {
            names.insert(name);
            auto r = renames.find(name);
            if (r != renames.end()) names.insert(r->second);
        }
    }
    return names;
}

const uint32_t MH_MAGIC_64 = 0xfeedfacf, FAT_MAGIC = 0xcafebabe, MH_BUNDLE = 8, MH_TWOLEVEL = 0x80;
const uint32_t CPU_X86_64 = 0x01000007, CPU_ARM64 = 0x0100000c;
const uint32_t LC_SYMTAB = 0x2, LC_LOAD_DYLIB = 0xc, LC_CODE_SIGNATURE = 0x1d, LC_LAZY_LOAD_DYLIB = 0x20,
               LC_VERSION_MIN_MACOSX = 0x24, LC_BUILD_VERSION = 0x32, LC_LOAD_WEAK_DYLIB = 0x80000018,
               LC_REEXPORT_DYLIB = 0x8000001f, LC_LOAD_UPWARD_DYLIB = 0x80000023;
const uint8_t N_STAB = 0xe0, N_PEXT = 0x10, N_TYPE = 0x0e, N_EXT = 0x01, N_UNDF = 0x0, N_SECT = 0xe;
const int DYNAMIC_LOOKUP_ORDINAL = 0xfe;
const char *const LIBSYSTEM = "/usr/lib/libSystem.B.dylib";

uint32_t big_endian(const std::vector<char> &file, size_t offset)
{
    const unsigned char *p = at<unsigned char>(file, offset, 4);
    return p ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3] : 0;
}

template <class T> T little(const std::vector<char> &file, size_t offset)
{
    T v = 0;
    if (at<char>(file, offset, sizeof(T))) memcpy(&v, file.data() + offset, sizeof(T));
    return v;
}

std::string version_text(uint32_t v)
{
    std::string text = std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xff);
    if (v & 0xff) text += "." + std::to_string(v & 0xff);
    return text;
}

std::string cpu_name(uint32_t cpu)
{
    if (cpu == CPU_X86_64) return "x86_64";
    if (cpu == CPU_ARM64) return "arm64";
    return "cpu " + std::to_string(cpu);
}

/* SHA-256 (FIPS 180-4), for the page hashes of a code signature. */
std::vector<unsigned char> sha256(const unsigned char *data, size_t n)
{
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<unsigned char> msg(data, data + n);
    msg.push_back(0x80);
    while (msg.size() % 64 != 56) msg.push_back(0);
    for (int i = 7; i >= 0; i--) msg.push_back((unsigned char)(((uint64_t)n * 8) >> (8 * i)));
    auto rotr = [](uint32_t x, int r) { return (x >> r) | (x << (32 - r)); };
    for (size_t block = 0; block < msg.size(); block += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t)msg[block + 4 * i] << 24 | (uint32_t)msg[block + 4 * i + 1] << 16 |
                   (uint32_t)msg[block + 4 * i + 2] << 8 | msg[block + 4 * i + 3];
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; i++) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::vector<unsigned char> out;
    for (uint32_t v : h)
        for (int i = 3; i >= 0; i--) out.push_back((unsigned char)(v >> (8 * i)));
    return out;
}

/* Whether the signature at sigoff of the slice at base holds a code directory whose SHA-256
   page hashes are those of the slice's bytes up to its code limit: a file changed after
   signing (stripped, patched) no longer matches, and arm64 macOS refuses to load it. */
bool signature_matches(const std::vector<char> &file, size_t base, size_t size, uint32_t sigoff)
{
    if (sigoff > size || big_endian(file, base + sigoff) != 0xfade0cc0) return false;
    size_t blob = base + sigoff;
    uint32_t count = big_endian(file, blob + 8);
    for (uint32_t k = 0; k < count && k < 64; k++) {
        uint32_t type = big_endian(file, blob + 12 + 8 * (size_t)k), offset = big_endian(file, blob + 16 + 8 * (size_t)k);
        size_t cd = blob + offset;
        if (type != 0 || big_endian(file, cd) != 0xfade0c02) continue;
        uint32_t hash_offset = big_endian(file, cd + 16), ncode = big_endian(file, cd + 28),
                 limit = big_endian(file, cd + 32);
        const unsigned char *b = at<unsigned char>(file, cd + 36, 4);
        if (!b || b[0] != 32 || b[1] != 2 || b[3] < 9 || b[3] > 16 || limit > size) return false; /* SHA-256 */
        size_t page = (size_t)1 << b[3];
        if (ncode != (limit + page - 1) / page) return false;
        for (uint32_t p = 0; p < ncode; p++) {
            size_t from = (size_t)p * page, n = std::min(page, (size_t)limit - from);
            const unsigned char *want = at<unsigned char>(file, cd + hash_offset + 32 * (size_t)p, 32);
            std::vector<unsigned char> got = sha256((const unsigned char *)file.data() + base + from, n);
            if (!want || memcmp(want, got.data(), 32) != 0) return false;
        }
        return true;
    }
    return false;
}

/* One slice, the 64-bit Mach-O file at base of size bytes; its problems are named after its
   CPU. */
void check_macho_slice(const std::vector<char> &file, size_t base, size_t size, const MachoExpect &want,
                       const std::set<std::string> &exports)
{
    std::set<std::string> found;
    uint32_t cpu = little<uint32_t>(file, base + 4);
    std::string slice = cpu_name(cpu) + ": ";
    if (little<uint32_t>(file, base) != MH_MAGIC_64 || size < 32) {
        problem(slice + "not a 64-bit Mach-O file");
        return;
    }
    uint32_t filetype = little<uint32_t>(file, base + 12), ncmds = little<uint32_t>(file, base + 16);
    uint32_t flags = little<uint32_t>(file, base + 24);
    if (filetype != MH_BUNDLE) problem(slice + "not a bundle (file type " + std::to_string(filetype) + ")");
    std::vector<std::string> dylibs;
    std::string minos;
    uint32_t symoff = 0, nsyms = 0, stroff = 0, strsize = 0, sigoff = 0, sigsize = 0;
    size_t cmd = base + 32;
    for (uint32_t k = 0; k < ncmds && k < 1000; k++) {
        uint32_t type = little<uint32_t>(file, cmd), cmdsize = little<uint32_t>(file, cmd + 4);
        if (cmdsize < 8 || cmd + cmdsize > base + size) {
            problem(slice + "truncated load commands");
            return;
        }
        if (type == LC_SYMTAB) {
            symoff = little<uint32_t>(file, cmd + 8);
            nsyms = little<uint32_t>(file, cmd + 12);
            stroff = little<uint32_t>(file, cmd + 16);
            strsize = little<uint32_t>(file, cmd + 20);
        } else if (type == LC_LOAD_DYLIB || type == LC_LOAD_WEAK_DYLIB || type == LC_REEXPORT_DYLIB ||
                   type == LC_LAZY_LOAD_DYLIB || type == LC_LOAD_UPWARD_DYLIB) {
            uint32_t name = little<uint32_t>(file, cmd + 8);
            const char *s = name < cmdsize ? file.data() + cmd + name : "";
            dylibs.push_back(std::string(s, strnlen(s, cmdsize - std::min(name, cmdsize))));
        } else if (type == LC_BUILD_VERSION) {
            minos = version_text(little<uint32_t>(file, cmd + 12));
        } else if (type == LC_VERSION_MIN_MACOSX) {
            minos = version_text(little<uint32_t>(file, cmd + 8));
        } else if (type == LC_CODE_SIGNATURE) {
            sigoff = little<uint32_t>(file, cmd + 8);
            sigsize = little<uint32_t>(file, cmd + 12);
        }
        cmd += cmdsize;
    }
    if (minos != want.macos)
        problem(slice + "made for macOS " + (minos.empty() ? "(no version)" : minos) + " and later, not " + want.macos);
    for (const std::string &lib : dylibs)
        if (lib != LIBSYSTEM) problem(slice + "depends on '" + lib + "'");
    if (cpu == CPU_ARM64 && !sigsize)
        problem(slice + "carries no code signature");
    else if (cpu == CPU_ARM64 && !signature_matches(file, base, size, sigoff))
        problem(slice + "carries a code signature that does not match its contents");

    for (uint32_t k = 0; k < nsyms && k < 1000000; k++) {
        size_t entry = base + symoff + 16 * (size_t)k;
        uint32_t strx = little<uint32_t>(file, entry);
        uint8_t type = little<uint8_t>(file, entry + 4);
        uint16_t desc = little<uint16_t>(file, entry + 6);
        if ((type & N_STAB) || !(type & N_EXT) || strx >= strsize || stroff > size) continue;
        const char *s = file.data() + base + stroff + strx;
        std::string name(s, strnlen(s, strsize - strx));
        std::string c_name = name.rfind("_", 0) == 0 ? name.substr(1) : name;
        if ((type & N_TYPE) == N_SECT && !(type & N_PEXT)) {
            found.insert(c_name);
        } else if ((type & N_TYPE) == N_UNDF) {
            int ordinal = desc >> 8;
            bool flat = !(flags & MH_TWOLEVEL) || ordinal == DYNAMIC_LOOKUP_ORDINAL;
            bool from_libsystem = ordinal >= 1 && ordinal <= (int)dylibs.size() && dylibs[ordinal - 1] == LIBSYSTEM;
            if (flat && !want.host.count(c_name))
                problem(slice + "needs '" + c_name + "', which m_pd.h does not declare");
            else if (!flat && !from_libsystem)
                problem(slice + "takes '" + c_name + "' from " +
                        (ordinal >= 1 && ordinal <= (int)dylibs.size() ? "'" + dylibs[ordinal - 1] + "'"
                                                                       : "library " + std::to_string(ordinal)) +
                        ", not libSystem");
            else if (!flat && want.host.count(c_name))
                problem(slice + "binds '" + c_name + "' to a library instead of looking it up in the host");
        }
    }
    compare_exports(found, exports, slice);
}

/* A universal file (big-endian header, 32-bit offsets) or a thin one. */
bool check_macho(const std::vector<char> &file, const std::set<std::string> &exports, const MachoExpect &want)
{
    std::set<std::string> cpus;
    auto slice = [&](size_t base, size_t size) {
        cpus.insert(cpu_name(little<uint32_t>(file, base + 4)));
        check_macho_slice(file, base, size, want, exports);
    };
    if (big_endian(file, 0) == FAT_MAGIC) {
        uint32_t n = big_endian(file, 4);
        for (uint32_t k = 0; k < n && k < 16; k++) {
            size_t arch = 8 + 20 * (size_t)k;
            uint32_t offset = big_endian(file, arch + 8), size = big_endian(file, arch + 12);
            if (offset > file.size() || size > file.size() - offset) {
                problem("truncated universal file");
                return false;
            }
            slice(offset, size);
        }
    } else {
        slice(0, file.size());
    }
    if (cpus != want.cpus) {
        std::string have, expected;
        for (const std::string &c : cpus) have += " " + c;
        for (const std::string &c : want.cpus) expected += " " + c;
        problem("slices" + have + ", expected" + expected);
    }
    return problems.empty();
}

} // namespace

/* The format by its first bytes: "MZ" for PE, "\177ELF" and the file class for ELF, a Mach-O
   or universal magic for macOS, which needs the options saying what to expect. The line on
   success says what was checked. */
int main(int argc, char **argv)
{
    MachoExpect macho;
    std::string header;
    int arg = 1;
    for (; arg + 1 < argc && strncmp(argv[arg], "--", 2) == 0; arg += 2) {
        std::string option = argv[arg], value = argv[arg + 1];
        if (option == "--macos") {
            macho.macos = value;
        } else if (option == "--cpus") {
            for (size_t from = 0, comma; from <= value.size(); from = comma + 1) {
                comma = std::min(value.find(',', from), value.size());
                macho.cpus.insert(value.substr(from, comma - from));
            }
        } else if (option == "--header") {
            header = value;
        } else {
            break;
        }
    }
    if (argc - arg < 2) {
        fprintf(stderr, "usage: bincheck [--macos VERSION --cpus CPU,... --header m_pd.h] PLUGIN EXPORT...\n");
        return 2;
    }
    const char *path = argv[arg];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: can't open\n", path);
        return 2;
    }
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> exports(argv + arg + 1, argv + argc);
    uint32_t magic = file.size() >= 32 ? little<uint32_t>(file, 0) : 0;
    bool ok = false;
    std::string checked;
    if (file.size() >= 64 && file[0] == 'M' && file[1] == 'Z') {
        ok = check_pe(file, exports);
        checked = "exports and imports as shipped";
    } else if (file.size() >= 16 && memcmp(file.data(), "\177ELF", 4) == 0) {
        if (file[EI_CLASS] == ELFCLASS64) ok = check_elf<Elf64>(file, exports);
        else if (file[EI_CLASS] == ELFCLASS32) ok = check_elf<Elf32>(file, exports);
        else problem("neither a 32-bit nor a 64-bit ELF file");
        checked = "exports and NEEDED as shipped, glibc versions up to " +
                  (newest_glibc.empty() ? std::string("none") : newest_glibc);
    } else if (magic == MH_MAGIC_64 || big_endian(file, 0) == FAT_MAGIC) {
        if (macho.macos.empty() || macho.cpus.empty() || header.empty()) {
            fprintf(stderr, "%s: a Mach-O file needs --macos, --cpus and --header\n", path);
            return 2;
        }
        macho.host = header_names(header);
        if (macho.host.size() < 100) {
            fprintf(stderr, "%s: only %zu names found in %s\n", path, macho.host.size(), header.c_str());
            return 2;
        }
        ok = check_macho(file, exports, macho);
        checked = "bundle for macOS " + macho.macos + " and later, slices";
        for (const std::string &c : macho.cpus) checked += " " + c;
        checked += ", exports and imports as shipped";
    } else {
        problem("neither an ELF, a PE nor a Mach-O file");
    }
    std::sort(problems.begin(), problems.end());
    for (const std::string &p : problems) printf("%s: %s\n", path, p.c_str());
    if (ok) printf("%s: %s\n", path, checked.c_str());
    return ok ? 0 : 1;
}
