/* The headless host's system part on Windows: plug-ins loaded with LoadLibrary, their heap
   calls counted by pointing the C runtime's malloc, calloc, realloc and free in each plug-in's
   import table at counting wrappers; stdout and stderr in binary mode (no CR before LF). */
#include "internal.h"
#include "pdpath.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

thread_local int hs::counting = 0;
long hs::allocs = 0;

namespace {

void *counting_malloc(size_t n)
{
    if (hs::counting) hs::allocs++;
    return malloc(n);
}

void *counting_calloc(size_t n, size_t size)
{
    if (hs::counting) hs::allocs++;
    return calloc(n, size);
}

void *counting_realloc(void *p, size_t n)
{
    if (hs::counting) hs::allocs++;
    return realloc(p, n);
}

void counting_free(void *p)
{
    free(p);
}

struct Wrapper {
    const char *name;
    void *fn;
};
const Wrapper wrappers[] = {
    {"malloc", (void *)counting_malloc},
    {"calloc", (void *)counting_calloc},
    {"realloc", (void *)counting_realloc},
    {"free", (void *)counting_free},
};

/* The C runtimes a plug-in may take its heap from. */
bool is_c_runtime(const char *dll)
{
    return !_stricmp(dll, "msvcrt.dll") || !_stricmp(dll, "ucrtbase.dll") ||
           !_strnicmp(dll, "api-ms-win-crt-heap-", 20);
}

void set_entry(ULONG_PTR *slot, void *fn)
{
    DWORD old;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
    *slot = (ULONG_PTR)fn;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

/* Walks the module's import descriptors; in each from a C runtime, the entries imported by
   the name of a wrapped function are pointed at the wrapper. Returns how many were. */
int patch_imports(HMODULE module)
{
    BYTE *base = (BYTE *)module;
    IMAGE_DOS_HEADER *dos = (IMAGE_DOS_HEADER *)base;
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return 0;
    int patched = 0;
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; d++) {
        if (!is_c_runtime((const char *)(base + d->Name)) || !d->OriginalFirstThunk) continue;
        IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char *name = (const char *)((IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData))->Name;
            for (const Wrapper &w : wrappers) {
                if (strcmp(name, w.name)) continue;
                set_entry(&slots->u1.Function, w.fn);
                patched++;
            }
        }
    }
    return patched;
}

std::string last_error()
{
    char text[512];
    DWORD code = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) n--;
    return n ? std::string(text, n) : "error " + std::to_string(code);
}

/* Transcripts are the same bytes as on Linux: no CR put before each LF. */
int binary_streams = (_setmode(_fileno(stdout), _O_BINARY), _setmode(_fileno(stderr), _O_BINARY), 1);

/* The first function the module imports from pd.dll that pd.dll does not export, or "". */
std::string missing_import(HMODULE module)
{
    HMODULE host = GetModuleHandleA("pd.dll");
    BYTE *base = (BYTE *)module;
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!host || !dir.VirtualAddress) return "";
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; d++) {
        if (_stricmp((const char *)(base + d->Name), "pd.dll")) continue;
        DWORD thunks = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        for (IMAGE_THUNK_DATA *t = (IMAGE_THUNK_DATA *)(base + thunks); t->u1.AddressOfData; t++) {
            if (IMAGE_SNAP_BY_ORDINAL(t->u1.Ordinal)) continue;
            const char *name = (const char *)((IMAGE_IMPORT_BY_NAME *)(base + t->u1.AddressOfData))->Name;
            if (!GetProcAddress(host, name)) return name;
        }
    }
    return "";
}

/* A binary that would not bind is mapped again without binding its imports, to read which
   host function it is missing; Windows itself says only that a procedure was not found. */
std::string missing_host_function(const wchar_t *path)
{
    HMODULE image = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!image) return "";
    std::string name = missing_import(image);
    FreeLibrary(image);
    return name;
}

} // namespace

void *hs::lib_open(const std::string &path, std::string &error, std::string &missing)
{
    wchar_t wide[MAX_PATH * 4];
    if (!pdpath_widen(path.c_str(), wide, (int)(sizeof wide / sizeof wide[0]))) {
        error = "name is no UTF-8, or too long";
        return nullptr;
    }
    HMODULE lib = LoadLibraryW(wide);
    if (!lib) {
        bool unbound = GetLastError() == ERROR_PROC_NOT_FOUND;
        error = last_error();
        if (unbound) missing = missing_host_function(wide);
        return nullptr;
    }
    /* wine binds a missing import to a stub that fails only when called: refused here
       alike, as Windows refuses the load */
    missing = missing_import(lib);
    if (!missing.empty()) {
        FreeLibrary(lib);
        error = "a function it imports from pd.dll is missing";
        return nullptr;
    }
    patch_imports(lib);
    return (void *)lib;
}

void *hs::lib_symbol(void *lib, const std::string &name)
{
    return (void *)GetProcAddress((HMODULE)lib, name.c_str());
}

/* What the host allocates for a plug-in (getbytes) counts as the plug-in's, as its own
   calls do through the wrappers. */
void *hs::plugin_calloc(size_t n, size_t size)
{
    return counting_calloc(n, size);
}

void *hs::plugin_realloc(void *p, size_t size)
{
    return counting_realloc(p, size);
}

bool hs::is_absolute(const char *name)
{
    return pdpath_isabsolute(name);
}

/* msvcrt has no random(): each plug-in carries its own generator, which no host resets. */
void hs::reset_random() {}

int hs::file_open(const char *path, int flags, int mode)
{
    wchar_t wide[4096];
    return pdpath_widen(path, wide, 4096) ? _wopen(wide, flags, mode) : -1;
}

int hs::file_open_read(const char *path)
{
    return hs::file_open(path, _O_RDONLY, 0);
}

int hs::file_close(int fd)
{
    return _close(fd);
}

int hs::file_kind(const char *path)
{
    wchar_t wide[4096];
    struct _stat st;
    if (!pdpath_widen(path, wide, 4096) || _wstat(wide, &st) != 0) return 0;
    return (st.st_mode & _S_IFMT) == _S_IFREG ? 1 : (st.st_mode & _S_IFMT) == _S_IFDIR ? 2 : 0;
}

/* "/music/patch", rooted on the current drive, which every name here is relative to, as the
   tests' own "/tmp/..." names are. */
std::string hs::working_dir()
{
    wchar_t wide[4096];
    char cwd[4096 * 3];
    if (!_wgetcwd(wide, 4096) || !WideCharToMultiByte(CP_UTF8, 0, wide, -1, cwd, sizeof cwd, nullptr, nullptr))
        return "/";
    for (char *c = cwd; *c; c++)
        if (*c == '\\') *c = '/';
    return cwd[0] && cwd[1] == ':' ? cwd + 2 : cwd;
}
