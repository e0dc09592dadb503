/* The headless host's system part on POSIX systems: plug-ins loaded with dlopen, their
   undefined host symbols resolved from the executable; allocations counted where malloc is. */
#include "internal.h"
#include "pdpath.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

/* The loader names the first symbol it could not bind: "...: undefined symbol: NAME" (one
   with ", version V" after it is a C library's, not the host's). */
static std::string missing_symbol(const std::string &error)
{
    const std::string mark = "undefined symbol: ";
    size_t at = error.rfind(mark);
    if (at == std::string::npos) return "";
    std::string name = error.substr(at + mark.size());
    return name.find_first_of(", ") == std::string::npos ? name : "";
}

void *hs::lib_open(const std::string &path, std::string &error, std::string &missing)
{
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        error = dlerror();
        missing = missing_symbol(error);
    }
    return lib;
}

void *hs::lib_symbol(void *lib, const std::string &name)
{
    return dlsym(lib, name.c_str());
}

/* malloc and its relatives count by themselves here (system_glibc.cpp). */
void *hs::plugin_calloc(size_t n, size_t size)
{
    return calloc(n, size);
}

void *hs::plugin_realloc(void *p, size_t size)
{
    return realloc(p, size);
}

bool hs::is_absolute(const char *name)
{
    return pdpath_isabsolute(name);
}

void hs::reset_random()
{
    srandom(1);
}

int hs::file_open(const char *path, int flags, int mode)
{
    return open(path, flags, mode);
}

int hs::file_open_read(const char *path)
{
    return open(path, O_RDONLY);
}

int hs::file_close(int fd)
{
    return close(fd);
}

int hs::file_kind(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    return S_ISREG(st.st_mode) ? 1 : S_ISDIR(st.st_mode) ? 2 : 0;
}

std::string hs::working_dir()
{
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "/";
}
