/* Patch-relative file names and the search path, on real files: the canvas a patch is
   built in, name resolution cut to the size given, and open_via_path's directory search. */
#include "internal.h"

#include <cstdio>
#include <cstring>

using namespace hs;

/* One canvas per patch directory, made when first asked for and kept, as plug-ins keep it. */
t_canvas *hs::patch_canvas(const std::string &dir)
{
    t_canvas *&c = state.canvases[dir];
    if (!c) c = new _glist{gensym(dir.c_str())};
    return c;
}

/* `dir` as an absolute path: a relative one is taken from the working directory, and its
   "." and ".." steps are resolved by name (links are not followed). */
std::string hs::absolute(const std::string &dir)
{
    std::string path = dir;
    if (path.empty() || !is_absolute(path.c_str())) path = working_dir() + "/" + path;
    std::vector<std::string> steps;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string step = path.substr(i, j - i);
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        i = j + 1;
    }
    /* a Windows drive ("C:") leads without a slash before it */
    std::string out;
    for (size_t k = 0; k < steps.size(); k++)
        out += (k == 0 && is_absolute(steps[0].c_str()) ? "" : "/") + steps[k];
    return out.empty() ? "/" : out;
}

/* Copies src into dst of `size` bytes, cut to fit and always terminated. */
static void copy_cut(char *dst, const std::string &src, size_t size)
{
    if (!size) return;
    size_t n = src.size() < size - 1 ? src.size() : size - 1;
    memmove(dst, src.data(), n);
    dst[n] = 0;
}

extern "C" {

/* The real host has a current canvas only while it builds a patch: an object that asks
   later gets nothing to rely on, and one that keeps no pointer of its own has a bug. */
static t_canvas *current_canvas(const char *call)
{
    if (!state.current_canvas)
        record(hostsim::Kind::HostError, state.context,
               std::string(call) + " outside object creation: there is no current canvas then; "
                                   "keep the one met at creation");
    return state.current_canvas;
}

t_glist *canvas_getcurrent(void)
{
    HostCode host;
    return current_canvas("canvas_getcurrent");
}

t_symbol *canvas_getcurrentdir(void)
{
    HostCode host;
    t_canvas *c = current_canvas("canvas_getcurrentdir");
    return c ? c->dir : gensym(".");
}

t_symbol *canvas_getdir(const t_glist *x)
{
    HostCode host;
    return x ? x->dir : gensym(".");
}

void canvas_makefilename(const t_glist *c, const char *file, char *result, int resultsize)
{
    HostCode host;
    std::string name = file;
    if (!hs::is_absolute(file) && c) name = std::string(c->dir->s_name) + "/" + file;
    copy_cut(result, name, resultsize > 0 ? (size_t)resultsize : 0);
}

void sys_bashfilename(const char *from, char *to)
{
    HostCode host;
    /* names are kept with '/' on every system here; the host copies within MAXPDSTRING */
    if (from != to) copy_cut(to, from, MAXPDSTRING);
}

void sys_unbashfilename(const char *from, char *to)
{
    sys_bashfilename(from, to);
}

static int try_open(const std::string &path, char *dirresult, char **nameresult, unsigned int size)
{
    if (path.size() + 1 > size) return -1;
    if (hs::file_kind(path.c_str()) == 2) return -1;
    int fd = hs::file_open_read(path.c_str());
    if (fd < 0) return -1;
    copy_cut(dirresult, path, size);
    char *slash = strrchr(dirresult, '/');
    if (slash) {
        *slash = 0;
        *nameresult = slash + 1;
    } else {
        *nameresult = dirresult;
    }
    return fd;
}

int open_via_path(const char *dir, const char *name, const char *ext, char *dirresult,
                  char **nameresult, unsigned int size, int)
{
    HostCode host;
    std::string file = std::string(name) + ext;
    if (hs::is_absolute(name)) return try_open(file, dirresult, nameresult, size);
    std::vector<std::string> dirs;
    if (dir && *dir) dirs.push_back(dir);
    for (const std::string &d : state.run.search_path) dirs.push_back(d);
    for (const std::string &d : dirs) {
        int fd = try_open(d + "/" + file, dirresult, nameresult, size);
        if (fd >= 0) return fd;
    }
    return -1;
}

int canvas_open(const t_canvas *x, const char *name, const char *ext, char *dirresult,
                char **nameresult, unsigned int size, int bin)
{
    HostCode host;
    return open_via_path(canvas_getdir(x)->s_name, name, ext, dirresult, nameresult, size, bin);
}

/* Patches opened here take no arguments. */
void canvas_getargs(int *argcp, t_atom **argvp)
{
    *argcp = 0;
    *argvp = nullptr;
}

void canvas_setargs(int, const t_atom *) {}

int sys_open(const char *path, int oflag, ...)
{
    HostCode host;
    return hs::file_open(path, oflag, 0666);
}

int sys_close(int fd)
{
    return hs::file_close(fd);
}

FILE *sys_fopen(const char *filename, const char *mode)
{
    return fopen(filename, mode);
}

int sys_fclose(FILE *stream)
{
    return fclose(stream);
}

} // extern "C"
