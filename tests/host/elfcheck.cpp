/* Checks a built plug-in as the real host will meet it: the dynamic symbols it exports
   are exactly the ones named, it needs no library but libc and libm, and it imports
   nothing that only the test host or the C++ runtime would provide. */
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> problems;

void problem(const std::string &text)
{
    problems.push_back(text);
}

/* A field of the file, or null when the file is too short to hold it. */
template <class T> const T *at(const std::vector<char> &file, size_t offset, size_t count = 1)
{
    if (offset > file.size() || count > (file.size() - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T *>(file.data() + offset);
}

std::string str(const std::vector<char> &file, const Elf64_Shdr &strtab, size_t index)
{
    if (index >= strtab.sh_size) return "";
    const char *s = file.data() + strtab.sh_offset + index;
    return std::string(s, strnlen(s, strtab.sh_size - index));
}

/* The C++ runtime and glibc's error(3): resolvable inside the test host, which is a C++
   program, but not in the real host, or bound to the wrong function there. */
const char *forbidden_import(const std::string &name)
{
    if (name == "error") return "glibc's error(3), not the host's error channel";
    if (name.rfind("_Z", 0) == 0 || name.rfind("__gxx_", 0) == 0) return "the C++ runtime";
    if (name.rfind("_Unwind_", 0) == 0) return "the unwinder of the C++ runtime";
    if (name.rfind("__cxa_", 0) == 0 && name != "__cxa_finalize" && name != "__cxa_atexit")
        return "the C++ runtime";
    return nullptr;
}

bool check(const std::vector<char> &file, const std::set<std::string> &exports)
{
    const Elf64_Ehdr *eh = at<Elf64_Ehdr>(file, 0);
    if (!eh || memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) {
        problem("not a 64-bit ELF file");
        return false;
    }
    const Elf64_Shdr *sh = at<Elf64_Shdr>(file, eh->e_shoff, eh->e_shnum);
    if (!sh) {
        problem("truncated section table");
        return false;
    }
    std::set<std::string> found;
    bool have_dynsym = false;
    for (int i = 0; i < eh->e_shnum; i++) {
        if (sh[i].sh_link >= eh->e_shnum) continue;
        const Elf64_Shdr &strtab = sh[sh[i].sh_link];
        if (sh[i].sh_type == SHT_DYNSYM) {
            have_dynsym = true;
            size_t n = sh[i].sh_size / sizeof(Elf64_Sym);
            const Elf64_Sym *sym = at<Elf64_Sym>(file, sh[i].sh_offset, n);
            for (size_t k = 0; sym && k < n; k++) {
                std::string name = str(file, strtab, sym[k].st_name);
                int bind = ELF64_ST_BIND(sym[k].st_info), vis = ELF64_ST_VISIBILITY(sym[k].st_other);
                if (name.empty() || bind == STB_LOCAL) continue;
                if (sym[k].st_shndx == SHN_UNDEF) {
                    if (const char *why = forbidden_import(name)) problem("imports '" + name + "' from " + why);
                } else if (vis == STV_DEFAULT || vis == STV_PROTECTED) {
                    found.insert(name);
                }
            }
        } else if (sh[i].sh_type == SHT_DYNAMIC) {
            size_t n = sh[i].sh_size / sizeof(Elf64_Dyn);
            const Elf64_Dyn *dyn = at<Elf64_Dyn>(file, sh[i].sh_offset, n);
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
    if (ok) printf("%s: exports and NEEDED as shipped\n", argv[1]);
    return ok ? 0 : 1;
}
