/* Checks a built plug-in (32- or 64-bit ELF) as the real host will meet it: the dynamic symbols
   it exports are exactly the ones named, it needs no library but libc and libm, it imports
   nothing that only the test host or the C++ runtime would provide, and no glibc symbol
   version newer than the oldest systems it is meant to load on provide. */
#include <elf.h>

#include <algorithm>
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

/* Debian 10 and the Raspberry Pi OS of its time ship glibc 2.28. */
const int GLIBC_MAJOR = 2, GLIBC_MINOR = 28;

std::vector<std::string> problems;
std::string newest_glibc; /* the newest GLIBC_ version the file asks for */

void problem(const std::string &text)
{
    problems.push_back(text);
}

/* The ELF structures of one file class. */
struct Elf32 {
    using Ehdr = Elf32_Ehdr;
    using Shdr = Elf32_Shdr;
    using Sym = Elf32_Sym;
    using Dyn = Elf32_Dyn;
    static int bind(const Sym &s) { return ELF32_ST_BIND(s.st_info); }
    static int visibility(const Sym &s) { return ELF32_ST_VISIBILITY(s.st_other); }
};
struct Elf64 {
    using Ehdr = Elf64_Ehdr;
    using Shdr = Elf64_Shdr;
    using Sym = Elf64_Sym;
    using Dyn = Elf64_Dyn;
    static int bind(const Sym &s) { return ELF64_ST_BIND(s.st_info); }
    static int visibility(const Sym &s) { return ELF64_ST_VISIBILITY(s.st_other); }
};

/* A field of the file, or null when the file is too short to hold it. */
template <class T> const T *at(const std::vector<char> &file, size_t offset, size_t count = 1)
{
    if (offset > file.size() || count > (file.size() - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T *>(file.data() + offset);
}

template <class Shdr> std::string str(const std::vector<char> &file, const Shdr &strtab, size_t index)
{
    if (index >= strtab.sh_size || strtab.sh_offset > file.size() || strtab.sh_size > file.size() - strtab.sh_offset)
        return "";
    const char *s = file.data() + strtab.sh_offset + index;
    return std::string(s, strnlen(s, strtab.sh_size - index));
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
   (.gnu.version_r, whose records are the same in both file classes). */
template <class E>
std::map<int, std::string> needed_versions(const std::vector<char> &file, const typename E::Shdr *sh, int nsh)
{
    std::map<int, std::string> names;
    for (int i = 0; i < nsh; i++) {
        if (sh[i].sh_type != SHT_GNU_verneed || sh[i].sh_link >= (unsigned)nsh) continue;
        const typename E::Shdr &strtab = sh[sh[i].sh_link];
        size_t offset = sh[i].sh_offset;
        for (int n = 0; n < 1000; n++) {
            const Elf64_Verneed *need = at<Elf64_Verneed>(file, offset);
            if (!need) break;
            size_t aux_offset = offset + need->vn_aux;
            for (int k = 0; k < need->vn_cnt; k++) {
                const Elf64_Vernaux *aux = at<Elf64_Vernaux>(file, aux_offset);
                if (!aux) break;
                names[aux->vna_other] = str(file, strtab, aux->vna_name);
                if (!aux->vna_next) break;
                aux_offset += aux->vna_next;
            }
            if (!need->vn_next) break;
            offset += need->vn_next;
        }
    }
    return names;
}

template <class E> bool check(const std::vector<char> &file, const std::set<std::string> &exports)
{
    const typename E::Ehdr *eh = at<typename E::Ehdr>(file, 0);
    const typename E::Shdr *sh = eh ? at<typename E::Shdr>(file, eh->e_shoff, eh->e_shnum) : nullptr;
    if (!sh) {
        problem("truncated section table");
        return false;
    }
    std::map<int, std::string> versions = needed_versions<E>(file, sh, eh->e_shnum);
    const Elf64_Half *versym = nullptr;
    size_t nversym = 0;
    for (int i = 0; i < eh->e_shnum; i++) {
        if (sh[i].sh_type != SHT_GNU_versym) continue;
        nversym = sh[i].sh_size / sizeof(Elf64_Half);
        versym = at<Elf64_Half>(file, sh[i].sh_offset, nversym);
    }
    for (const auto &v : versions) note_glibc(v.second);

    std::set<std::string> found;
    bool have_dynsym = false;
    for (int i = 0; i < eh->e_shnum; i++) {
        if (sh[i].sh_link >= eh->e_shnum) continue;
        const typename E::Shdr &strtab = sh[sh[i].sh_link];
        if (sh[i].sh_type == SHT_DYNSYM) {
            have_dynsym = true;
            size_t n = sh[i].sh_size / sizeof(typename E::Sym);
            const typename E::Sym *sym = at<typename E::Sym>(file, sh[i].sh_offset, n);
            for (size_t k = 0; sym && k < n; k++) {
                std::string name = str(file, strtab, sym[k].st_name);
                int bind = E::bind(sym[k]), vis = E::visibility(sym[k]);
                if (name.empty() || bind == STB_LOCAL) continue;
                if (sym[k].st_shndx == SHN_UNDEF) {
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
        } else if (sh[i].sh_type == SHT_DYNAMIC) {
            size_t n = sh[i].sh_size / sizeof(typename E::Dyn);
            const typename E::Dyn *dyn = at<typename E::Dyn>(file, sh[i].sh_offset, n);
            for (size_t k = 0; dyn && k < n && dyn[k].d_tag != DT_NULL; k++) {
                if (dyn[k].d_tag != DT_NEEDED) continue;
                std::string lib = str(file, strtab, dyn[k].d_un.d_val);
                if (lib != "libc.so.6" && lib != "libm.so.6") problem("NEEDED '" + lib + "'");
            }
        }
    }
    if (!have_dynsym) problem("no dynamic symbol table");
    for (const std::string &name : found)
        if (!exports.count(name)) problem("exports '" + name + "', which it should not");
    for (const std::string &name : exports)
        if (!found.count(name)) problem("does not export '" + name + "'");
    return problems.empty();
}

bool check(const std::vector<char> &file, const std::set<std::string> &exports)
{
    if (file.size() < EI_NIDENT || memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        problem("not an ELF file");
        return false;
    }
    if (file[EI_CLASS] == ELFCLASS64) return check<Elf64>(file, exports);
    if (file[EI_CLASS] == ELFCLASS32) return check<Elf32>(file, exports);
    problem("neither a 32-bit nor a 64-bit ELF file");
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: elfcheck PLUGIN EXPORT...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: can't open\n", argv[1]);
        return 2;
    }
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = check(file, std::set<std::string>(argv + 2, argv + argc));
    std::sort(problems.begin(), problems.end());
    for (const std::string &p : problems) printf("%s: %s\n", argv[1], p.c_str());
    if (ok)
        printf("%s: exports and NEEDED as shipped, glibc versions up to %s\n", argv[1],
               newest_glibc.empty() ? "none" : newest_glibc.c_str());
    return ok ? 0 : 1;
}
