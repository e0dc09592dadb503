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
   finds the setup function in it. Null with `why` set when either fails: a host function
   the binary needs and this host lacks is named, any other failure given in the loader's
   words. */
t_setupfn open_binary(const std::string &cls, const std::string &path, const std::string &setup, std::string &why)
{
    std::string error, missing;
    void *lib = lib_open(path, error, missing);
    if (!lib && !missing.empty()) {
        why = cls + " needs " + missing + ", which the headless host does not provide (" + path + ")";
        return nullptr;
    }
    if (!lib) {
        /* the loader's message names the file itself on some systems */
        if (error.compare(0, path.size() + 2, path + ": ") == 0) error.erase(0, path.size() + 2);
        why = path + " did not load: " + error;
        return nullptr;
    }
    void *fn = lib_symbol(lib, setup);
    if (!fn) {
        why = path + " has no setup function " + setup;
        return nullptr;
    }
    return (t_setupfn)fn;
}

/* Runs the setup function, as plug-in code. */
void run_setup(t_setupfn fn, const std::string &setup, const std::string &cls)
{
    PluginCode plug(nullptr, setup.c_str(), cls.c_str());
    fn();
}

std::string joined(const std::vector<std::string> &parts, const char *between)
{
    std::string s;
    for (const std::string &p : parts) s += (s.empty() ? "" : between) + p;
    return s;
}

} // namespace

/* The plug-in directories, then the search path; in each, every extension in turn as
   NAME.EXT and NAME/NAME.EXT. A binary that fails to open or has no setup function is
   passed over and the search goes on: when a later one loads, each failure is an error
   line; when none does, `why` says what was tried and what failed. A class not found is
   looked for again next time. */
bool hs::load_class(const std::string &cls, std::string &why)
{
    for (const HsLoaded &l : state.loaded)
        if (l.cls == cls) return true;
    std::vector<std::string> dirs = state.plugin_dirs;
    for (const std::string &d : state.run.search_path) dirs.push_back(d);
    std::string setup = setup_name(cls);
    std::vector<std::string> tried, failed;
    for (const std::string &dir : dirs) {
        for (const char *ext : extensions()) {
            for (const std::string &path : {dir + "/" + cls + ext, dir + "/" + cls + "/" + cls + ext}) {
                tried.push_back(path);
                if (!exists(path)) continue;
                std::string failure;
                t_setupfn fn = open_binary(cls, path, setup, failure);
                if (!fn) {
                    failed.push_back(failure);
                    continue;
                }
                for (const std::string &f : failed) record(hostsim::Kind::Error, nullptr, f);
                run_setup(fn, setup, cls);
                state.loaded.push_back(HsLoaded{cls, path});
                return true;
            }
        }
    }
    why = failed.empty() ? "no class '" + cls + "' on the path; tried " + joined(tried, ", ") : joined(failed, "; ");
    return false;
}
