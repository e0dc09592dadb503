/* pdrun: plays a script against the real plug-ins on the headless host and prints the
   transcript (see pdscript.h). Exit status 0 clean, 1 host error seen (or one that ended
   the run; with --fail-on-error, any error line), 2 malformed script or command line,
   3 a plug-in crashed (crash.h). */
#include "pdscript.h"

#include "crash.h"
#include "hostsim.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

/* The build directory: the one above the cli/ folder this program lives in, as built,
   else the one it was configured with. */
#ifdef _WIN32
static std::string program_path()
{
    char exe[4096];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string path = n > 0 && n < sizeof exe ? std::string(exe, n) : "";
    for (char &c : path)
        if (c == '\\') c = '/';
    return path;
}
#else
static std::string program_path()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, (size_t)n) : "";
}
#endif

static std::string default_plugin_dir()
{
    std::string path = program_path();
    if (!path.empty()) {
        std::string dir = path.substr(0, path.rfind('/'));
        size_t slash = dir.rfind('/');
        if (slash != std::string::npos && dir.substr(slash + 1) == "cli") return dir.substr(0, slash);
    }
    return PLUGIN_DIR;
}

static const char USAGE[] = "usage: pdrun [--fail-on-error] [-p PLUGINDIR]... SCRIPT|-\n";

static int usage()
{
    fputs(USAGE, stderr);
    fputs("pdrun --help lists the options and commands\n", stderr);
    return 2;
}

static int help()
{
    fputs(USAGE, stdout);
    fputs("Plays SCRIPT (- reads it from standard input) against the plug-ins on a headless host\n"
          "and prints what happens, one line per outlet message, console line and array redraw.\n"
          "  -p PLUGINDIR       look for plug-ins there, before the search path (may be repeated;\n"
          "                     default: the build directory pdrun is in)\n"
          "  --fail-on-error    exit 1 when any error line was printed, and write each one to\n"
          "                     stderr after the script line that caused it: SCRIPT:LINE: ...\n"
          "  --help             print this and exit\n"
          "Exit status: 0 clean, 1 a HOST ERROR (or, with --fail-on-error, any error line),\n"
          "2 a malformed script line or command line, 3 a plug-in crashed: the transcript so far\n"
          "is printed and stderr says SCRIPT:LINE: plug-in crashed (SIGNAME) in METHOD of CLASS.\n"
          "Commands, one per line; a word starting with # begins a comment:\n",
          stdout);
    fputs(pdscript::commands_help().c_str(), stdout);
    return 0;
}

int main(int argc, char **argv)
{
    std::vector<std::string> dirs;
    std::string script;
    bool fail_on_error = false;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help")) return help();
        if (!strcmp(argv[i], "--fail-on-error")) {
            fail_on_error = true;
        } else if (!strcmp(argv[i], "-p")) {
            if (++i == argc) return usage();
            dirs.push_back(argv[i]);
        } else if ((argv[i][0] == '-' && argv[i][1]) || !script.empty()) {
            return usage();
        } else {
            script = argv[i];
        }
    }
    if (script.empty()) return usage();
    if (dirs.empty()) dirs.push_back(default_plugin_dir());
    for (const std::string &d : dirs) hostsim::add_plugin_dir(d);
    pdcrash::install();
    /* each line reaches a file or pipe as it is printed, whatever ends the run after it */
    pdscript::Result r = pdscript::run_file(script, [](const std::string &line) {
        fputs(line.c_str(), stdout);
        fputc('\n', stdout);
        fflush(stdout);
    });
    fflush(stdout);
    if (fail_on_error)
        for (const std::string &e : r.errors) fprintf(stderr, "%s\n", e.c_str());
    if (!r.error.empty()) fprintf(stderr, "%s\n", r.error.c_str());
    if (fail_on_error && r.status == 0 && !r.errors.empty()) return 1;
    return r.status;
}
