/* Loading plug-in binaries as the real host does: the file names it tries in each directory,
   CPU-specific extension first, and the setup function it calls once per class. */
#include "internal.h"
#include "plugin_extensions.h"

#include <iterator>

using namespace hs;

namespace {

/* The extensions the real host tries, in its order, for the target this host is built for
   (the row of packaging/targets.txt, made into plugin_extensions.h when configuring). */
const char *const plugin_extensions[] = {HS_PLUGIN_EXTENSIONS};

std::vector<const char *> extensions()
{
    return std::vector<const char *>(std::begin(plugin_extensions), std::end(plugin_extensions));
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
