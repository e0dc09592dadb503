/* Loading plug-in binaries as the real host does: the file names it tries in each directory,
   CPU-specific extension first, and the setup function it calls once per class. */
#include "internal.h"


using namespace hs;

namespace {

/* The extensions the real host tries, in its order, for each target it is built for: the
   CPU-specific one before the generic ones with 32-bit floats, one per target with 64-bit
   floats. The row is chosen by the target this host is compiled for. */
struct Target {
    const char *ext32[3];
    const char *ext64[1];
};

const Target targets[] = {
    {{".l_amd64", ".pd_linux", ".so"}, {".linux-amd64-64.so"}},
    {{".l_arm64", ".pd_linux", ".so"}, {".linux-arm64-64.so"}},
    {{".l_arm", ".pd_linux", ".so"}, {".linux-armv7-64.so"}},
    {{".m_amd64", ".dll", nullptr}, {".windows-amd64-64.dll"}},
};

#if defined(_WIN64)
const Target &this_target = targets[3];
#elif defined(__x86_64__)
const Target &this_target = targets[0];
#elif defined(__aarch64__)
const Target &this_target = targets[1];
#elif defined(__arm__)
const Target &this_target = targets[2];
#else
#error "the headless host knows no plug-in extensions for this target"
#endif

std::vector<const char *> extensions()
{
    std::vector<const char *> exts;
    if (PD_FLOATSIZE == 64) {
        for (const char *e : this_target.ext64)
            if (e) exts.push_back(e);
    } else {
        for (const char *e : this_target.ext32)
            if (e) exts.push_back(e);
    }
    return exts;
}

bool exists(const std::string &path)
{
    return file_kind(path.c_str()) == 1;
}

/* `osc~` is set up through osc_tilde_setup, every other name through NAME_setup. */
std::string setup_name(const std::string &cls)
{
    if (!cls.empty() && cls.back() == '~') return cls.substr(0, cls.size() - 1) + "_tilde_setup";
    return cls + "_setup";
}

typedef void (*t_setupfn)(void);

/* Opens the binary through the system's dynamic loader (lib_open, one per system: dlopen
   with the host symbols resolved from this executable, or LoadLibrary against pd.dll) and
   finds the setup function in it. Null with `why` set when either fails. */
t_setupfn open_binary(const std::string &path, const std::string &setup, std::string &why)
{
    std::string error;
    void *lib = lib_open(path, error);
    if (!lib) {
        why = path + ": " + error;
        return nullptr;
    }
    void *fn = lib_symbol(lib, setup);
    if (!fn) {
        why = "load_object: Symbol \"" + setup + "\" not found";
        return nullptr;
    }
    return (t_setupfn)fn;
}

} // namespace

namespace hostsim {

void add_plugin_dir(const std::string &dir)
{
    for (const std::string &d : state.plugin_dirs)
        if (d == dir) return;
    state.plugin_dirs.push_back(dir);
}

/* The plug-in directories, then the search path; in each, every extension in turn as
   NAME.EXT and NAME/NAME.EXT. A binary that fails to open or has no setup function is
   reported and the search goes on. A class not found is looked for again next time. */
bool load(const std::string &cls)
{
    HostCode host;
    for (const HsLoaded &l : state.loaded)
        if (l.cls == cls) return true;
    std::vector<std::string> dirs = state.plugin_dirs;
    for (const std::string &d : state.run.search_path) dirs.push_back(d);
    std::string setup = setup_name(cls);
    for (const std::string &dir : dirs) {
        for (const char *ext : extensions()) {
            for (const std::string &path : {dir + "/" + cls + ext, dir + "/" + cls + "/" + cls + ext}) {
                if (!exists(path)) continue;
                std::string why;
                t_setupfn fn = open_binary(path, setup, why);
                if (!fn) {
                    record(Kind::Error, nullptr, why);
                    continue;
                }
                {
                    PluginCode plug(nullptr);
                    fn();
                }
                state.loaded.push_back(HsLoaded{cls, path});
                return true;
            }
        }
    }
    return false;
}

std::string loaded_from(const std::string &cls)
{
    for (const HsLoaded &l : state.loaded)
        if (l.cls == cls) return l.binary;
    return "";
}

} // namespace hostsim
