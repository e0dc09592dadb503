/* The headless host's system part on Linux: plug-ins loaded with dlopen, their undefined host
   symbols resolved from the executable; allocations counted by alloc.cpp's malloc. */
#include "internal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

void *hs::lib_open(const std::string &path, std::string &error)
{
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!lib) error = dlerror();
    return lib;
}

void *hs::lib_symbol(void *lib, const std::string &name)
{
    return dlsym(lib, name.c_str());
}

/* malloc and its relatives count by themselves here (alloc.cpp). */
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
    return name[0] == '/';
}

void hs::reset_random()
{
    srandom(1);
}

int hs::file_open(const char *path, int flags, int mode)
{
    return open(path, flags, mode);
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
