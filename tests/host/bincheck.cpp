/* Checks a built plug-in as the real host will meet it, an ELF file (Linux, 32- or 64-bit) or
   a PE one (Windows, 64-bit): it exports exactly the names given and needs nothing more. */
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
void compare_exports(const std::set<std::string> &found, const std::set<std::string> &exports)
{
    for (const std::string &name : found)
        if (!exports.count(name)) problem("exports '" + name + "', which it should not");
    for (const std::string &name : exports)
        if (!found.count(name)) problem("does not export '" + name + "'");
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

/* ---- PE: a 64-bit DLL whose exports are those given, importing only from pd.dll,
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
    if (machine != 0x8664 || magic != 0x20b) {
        problem("not a 64-bit x86-64 PE file");
        return false;
    }
    pe.sections = opt + optsize;
    pe.nsections = nsections;
    /* data directories of PE32+: export at 112, import at 120 */
    uint32_t export_rva = 0, import_rva = 0;
    pe.read(opt + 112, &export_rva);
    pe.read(opt + 120, &import_rva);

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

} // namespace

/* The format by its first bytes: "MZ" for PE, "\177ELF" and the file class for ELF. The line
   on success says what was checked. */
int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: bincheck PLUGIN EXPORT...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: can't open\n", argv[1]);
        return 2;
    }
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> exports(argv + 2, argv + argc);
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
    } else {
        problem("neither an ELF nor a PE file");
    }
    std::sort(problems.begin(), problems.end());
    for (const std::string &p : problems) printf("%s: %s\n", argv[1], p.c_str());
    if (ok) printf("%s: %s\n", argv[1], checked.c_str());
    return ok ? 0 : 1;
}
