/* Checks a built Windows plug-in as the real host will meet it: a 64-bit DLL whose exports
   are exactly the ones named, importing only from pd.dll, KERNEL32.dll and the C runtime,
   nothing from the C++ runtime, libgcc or the thread library. */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Loads a whole DLL into memory, walks its PE headers through bounds-checked reads, and compares
// its export names and imported DLLs with what is allowed. Findings gather in this shared list, so
// one run reports every mismatch; only a file of the wrong format ends the check early. The exit
// status is 0 for a match, 1 for problems and 2 for bad usage or a file that can't be opened.
std::vector<std::string> problems;

void problem(const std::string &text)
{
    problems.push_back(text);
}

struct Pe {
    // Borrowed, not copied: the vector must outlive the Pe.
    const std::vector<char> &file;
    size_t sections = 0;
    int nsections = 0;

    // Subtracting from the file size, rather than adding to offset, keeps a huge offset from
    // wrapping past the test. On failure *out keeps its old value, so check presets its fields to
    // 0.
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
            // With vaddr 0x1000 and rawptr 0x400, rva 0x1010 gives 0x410. Testing rva >= vaddr
            // first keeps the unsigned subtraction from wrapping.
            if (rva >= vaddr && rva - vaddr < size) return (size_t)rawptr + (rva - vaddr);
        }
        return 0;
    }
    std::string str(uint32_t rva) const
    {
        size_t at = offset(rva);
        if (!at || at >= file.size()) return "";
        // strnlen stops at the end of the file when a name has no terminator.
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
    // Import tables spell names in mixed case, as in KERNEL32.dll, and Windows ignores case.
    // Below, rfind with position 0 matches only a prefix.
    std::string d = lower(dll);
    if (d == "pd.dll" || d == "kernel32.dll" || d == "msvcrt.dll" || d == "ucrtbase.dll" ||
        d.rfind("api-ms-win-crt-", 0) == 0)
        return nullptr;
    if (d.rfind("libstdc++", 0) == 0) return "the C++ runtime";
    if (d.rfind("libgcc", 0) == 0) return "libgcc";
    if (d.rfind("libwinpthread", 0) == 0) return "the thread library";
    return "a library the host does not provide";
}

bool check(const std::vector<char> &file, const std::set<std::string> &exports)
{
    Pe pe{file};
    uint32_t pe_at = 0, signature = 0;
    uint16_t machine = 0, nsections = 0, optsize = 0, magic = 0;
    // The order matters: the size test guards the indexing, and pe_at must be read before the
    // signature it locates.
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z' || !pe.read(0x3c, &pe_at) ||
        !pe.read(pe_at, &signature) || signature != 0x4550) {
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
    // The section table follows the optional header. Until both fields are set, offset() finds no
    // section and returns 0.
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
        // The cap bounds the loop when a damaged file claims a huge count.
        for (uint32_t k = 0; table && k < count && k < 100000; k++) {
            uint32_t name = 0;
            if (pe.read(table + 4 * (size_t)k, &name)) found.insert(pe.str(name));
        }
    }
    size_t id = import_rva ? pe.offset(import_rva) : 0;
    if (!id) problem("imports nothing: not linked against pd.dll");
    // Import descriptors are 20 bytes each, with the DLL name's address at 12; a zero there ends
    // the list.
    for (int k = 0; id && k < 1000; k++, id += 20) {
        uint32_t name = 0;
        if (!pe.read(id + 12, &name) || !name) break;
        std::string dll = pe.str(name);
        if (const char *why = forbidden_dll(dll)) problem("imports from '" + dll + "', " + why);
    }
    for (const std::string &name : found)
        if (!exports.count(name)) problem("exports '" + name + "', which it should not");
    for (const std::string &name : exports)
        if (!found.count(name)) problem("does not export '" + name + "'");
    // The list is never cleared, so the verdict holds for one call per process.
    return problems.empty();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: pecheck PLUGIN EXPORT...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: can't open\n", argv[1]);
        return 2;
    }
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = check(file, std::set<std::string>(argv + 2, argv + argc));
    // Sorted, the report does not depend on the order of the import table.
    std::sort(problems.begin(), problems.end());
    for (const std::string &p : problems) printf("%s: %s\n", argv[1], p.c_str());
    if (ok) printf("%s: exports and imports as shipped\n", argv[1]);
    return ok ? 0 : 1;
}
