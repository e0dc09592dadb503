/* pdrun: plays a script against the real plug-ins on the headless host and prints the
   transcript (see pdscript.h), or compares it with an expected one (--expect). Exit status:
   see help(). */
#include "crash.h"
#include "expect.h"
#include "pdscript.h"

#include "hostsim.h"
#include "pdconfig.h"

#if PDCONFIG_WINDOWS
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

/* The build directory: the one above the cli/ folder this program lives in, as built,
   else the one it was configured with. */
#if PDCONFIG_WINDOWS
static std::string program_path()
{
    char exe[4096];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    // A path that does not fit makes the call return the full buffer size, so n < sizeof exe
    // rejects a truncated name.
    std::string path = n > 0 && n < sizeof exe ? std::string(exe, n) : "";
    // default_plugin_dir() splits the path at '/' only.
    for (char &c : path)
        if (c == '\\') c = '/';
    return path;
}
#else
static std::string program_path()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink() adds no terminating zero, so the string is built from the returned length. Where
    // the link can't be read the result is empty, and the caller falls back on PLUGIN_DIR.
    return n > 0 ? std::string(exe, (size_t)n) : "";
}
#endif

static std::string default_plugin_dir()
{
    std::string path = program_path();
    if (!path.empty()) {
        // "/work/build/cli/pdrun" gives dir "/work/build/cli", whose last part is "cli", so the
        // result is "/work/build". A program in "/usr/bin" fails that test and gets PLUGIN_DIR.
        std::string dir = path.substr(0, path.rfind('/'));
        size_t slash = dir.rfind('/');
        if (slash != std::string::npos && dir.substr(slash + 1) == "cli") return dir.substr(0, slash);
    }
    return PLUGIN_DIR;
}

static const char USAGE[] =
    "usage: pdrun [--fail-on-error] [-p PLUGINDIR]... [--expect FILE [--update]] SCRIPT|-\n"
    "       pdrun --help | --version\n";

// Returns the exit status 2 itself, so parse() can report a mistake and stop in one return
// statement.
static int usage(const std::string &why = "")
{
    if (!why.empty()) fprintf(stderr, "pdrun: %s\n", why.c_str());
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
          "                     default: the build directory pdrun is in); it must be a folder\n"
          "  --fail-on-error    exit 1 when any error line was printed, and write each one to\n"
          "                     stderr after the script line that caused it: SCRIPT:LINE: ...\n"
          "  --expect FILE      print no transcript, but compare it with FILE's lines: when they\n"
          "                     differ, print the difference as a unified diff and exit 1\n"
          "  --update           with --expect: write the transcript into FILE instead\n"
          "  -h, --help         print this and exit\n"
          "  --version          print pdrun's version and exit\n"
          "Exit status: 0 clean; 1 a HOST ERROR, or (with --fail-on-error) any error line, or\n"
          "(with --expect) a transcript that differs from FILE; 2 a malformed script line or\n"
          "command line, an unreadable script or FILE; 3 a plug-in crashed: the transcript so\n"
          "far is printed and stderr says SCRIPT:LINE: plug-in crashed (SIGNAME) in METHOD of CLASS.\n"
          "Commands, one per line; a word starting with # begins a comment:\n",
          stdout);
    // The command list comes from the script module, so this text doesn't have to repeat it.
    fputs(pdscript::commands_help().c_str(), stdout);
    return 0;
}

struct Options {
    std::vector<std::string> dirs;
    // An empty string means not given: parse() demands a script, and main() compares transcripts
    // only when expected is set.
    std::string script, expected;
    bool fail_on_error = false, update = false;
};

static bool is_folder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/* -1 to go on, else the exit status of a command line that is done (help, version, error). */
static int parse(int argc, char **argv, Options &o)
{
    // Arguments are handled strictly left to right: --help or --version ends the run at once, but
    // a mistake standing before it is reported first.
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") return help();
        if (a == "--version") {
            printf("pdrun %s\n", PDRUN_VERSION);
            return 0;
        }
        if (a == "--fail-on-error") {
            o.fail_on_error = true;
        } else if (a == "--update") {
            o.update = true;
        } else if (a == "-p" || a == "--expect") {
            // The next argument is taken as it stands, even when it starts with '-': "--expect
            // --update" names a file called "--update".
            if (++i == argc) return usage(a + " needs an argument");
            if (a == "--expect") o.expected = argv[i];
            else if (is_folder(argv[i])) o.dirs.push_back(argv[i]);
            else return usage(std::string("-p ") + argv[i] + ": no such folder");
        } else if ((a[0] == '-' && a.size() > 1) || !o.script.empty()) {
            // A lone "-" is no option but the script name for standard input, hence the size test.
            // What gets here is an unknown option or a second script.
            return usage(a[0] == '-' && a.size() > 1 ? "unknown option '" + a + "'" : "one script only");
        } else {
            o.script = a;
        }
    }
    if (o.script.empty()) return usage();
    // Tested after the loop, so --update may stand before or after --expect.
    if (o.update && o.expected.empty()) return usage("--update needs --expect FILE");
    return -1;
}

/* The lines of the script, for the headings of the difference. */
static std::vector<std::string> script_lines(const std::string &text)
{
    std::vector<std::string> lines;
    // The <= makes a final line feed yield one more, empty line: "a\n" gives "a" and "", and an
    // empty text gives one empty line. Line n of the script is element n - 1, which is how the
    // diff headings look it up.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

/* --expect: the transcript against FILE (or, with --update, written into it). */
static int check(const Options &o, const expect::Run &run, int status)
{
    std::string error;
    if (o.update) {
        // A malformed script has no complete transcript, so FILE keeps its old contents. A run
        // with status 1 is still written, and its status is passed on.
        if (status == 2) {
            fprintf(stderr, "%s: not written, the script is malformed\n", o.expected.c_str());
            return status;
        }
        if (!expect::write_lines(o.expected, run.lines, error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        fprintf(stderr, "%s: written, %zu lines\n", o.expected.c_str(), run.lines.size());
        return status;
    }
    std::vector<std::string> want;
    if (!expect::read_lines(o.expected, want, error)) {
        fprintf(stderr, "%s (--update writes it)\n", error.c_str());
        return 2;
    }
    std::string diff = expect::difference(o.expected, want, run);
    fputs(diff.c_str(), stdout);
    // A difference only turns a 0 into 1; a status of 2 from the script outranks it.
    if (!diff.empty() && status == 0) return 1;
    return status;
}

/* Plays the script: the transcript to stdout, or kept in `kept` (for --expect); error lines
   to stderr as they come with --fail-on-error, else only counted. The run's exit status. */
static int play(const Options &o, const pdscript::Script &script, expect::Run *kept)
{
    pdscript::LineFn out = [](const std::string &line, int) {
        /* each line reaches a file or pipe as it is printed, whatever ends the run after it */
        fputs(line.c_str(), stdout);
        fputc('\n', stdout);
        fflush(stdout);
    };
    if (kept)
        out = [kept](const std::string &line, int n) {
            // The two vectors grow together, so script_lines[j] belongs to lines[j]; the diff's
            // headings index both with the same j.
            kept->lines.push_back(line);
            kept->script_lines.push_back(n);
        };
    pdscript::LineFn errors = [&o](const std::string &line, int) {
        if (o.fail_on_error) fprintf(stderr, "%s\n", line.c_str());
    };
    pdscript::Result r = pdscript::run(script.text, script.dir, script.name, out, errors);
    fflush(stdout);
    if (!r.error.empty()) fprintf(stderr, "%s\n", r.error.c_str());
    // Error lines only raise a status of 0 to 1, so a malformed script still gives 2.
    return o.fail_on_error && r.status == 0 && r.error_lines > 0 ? 1 : r.status;
}

int main(int argc, char **argv)
{
    Options o;
    int done = parse(argc, argv, o);
    if (done >= 0) return done;
    // The built-in folder is used only when no -p was given; it is not added to the folders named
    // there.
    if (o.dirs.empty()) o.dirs.push_back(default_plugin_dir());
    for (const std::string &d : o.dirs) hostsim::add_plugin_dir(d);
    pdscript::Script script;
    std::string error;
    if (!pdscript::read_script(o.script, script, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // Installed just before the script is played, once the command line and script have been read
    // without trouble. A crash from here on ends the process inside the handler, so neither play()
    // nor check() returns.
    pdcrash::install();
    if (o.expected.empty()) return play(o, script, nullptr);
    expect::Run run{{}, {}, script_lines(script.text), script.name};
    // play() fills run through the pointer and, being an argument, finishes before the body of
    // check() starts; check() sees the complete transcript through its reference.
    return check(o, run, play(o, script, &run));
}
