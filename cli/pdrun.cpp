/* pdrun: plays a script against the real plug-ins on the headless host and prints the
   transcript (see pdscript.h). Exit status 0 clean, 1 host error seen (or one that ended
   the run), 2 malformed script. */
#include "pdscript.h"

#include "hostsim.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

/* The build directory: the one above the cli/ folder this program lives in, as built,
   else the one it was configured with. */
static std::string default_plugin_dir()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, (size_t)n);
        std::string dir = path.substr(0, path.rfind('/'));
        size_t slash = dir.rfind('/');
        if (slash != std::string::npos && dir.substr(slash + 1) == "cli") return dir.substr(0, slash);
    }
    return PLUGIN_DIR;
}

static int usage()
{
    fprintf(stderr, "usage: pdrun [-p PLUGINDIR]... SCRIPT\n");
    return 2;
}

int main(int argc, char **argv)
{
    std::vector<std::string> dirs;
    std::string script;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-p")) {
            if (++i == argc) return usage();
            dirs.push_back(argv[i]);
        } else if (argv[i][0] == '-' || !script.empty()) {
            return usage();
        } else {
            script = argv[i];
        }
    }
    if (script.empty()) return usage();
    if (dirs.empty()) dirs.push_back(default_plugin_dir());
    for (const std::string &d : dirs) hostsim::add_plugin_dir(d);
    pdscript::Result r = pdscript::run_file(script, [](const std::string &line) {
        fputs(line.c_str(), stdout);
        fputc('\n', stdout);
    });
    fflush(stdout);
    if (!r.error.empty()) fprintf(stderr, "%s\n", r.error.c_str());
    return r.status;
}
