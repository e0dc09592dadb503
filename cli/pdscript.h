/* The script interpreter behind pdrun, for the runner and for tests: plays a plain-text
   script against the real plug-ins on the headless host and returns the transcript.

   The commands are the table in script.cpp, which drives their dispatch, their usage
   messages and commands_help() (pdrun --help; the README's list is checked against it).
   The transcript has one line per host event, as hostsim::format_event writes it, plus
   "<ms> - array NAME: v0 v1 ..." for show and the bare text for echo.

   A malformed line stops the run before it does anything: error "SCRIPT:LINE: message",
   status 2. A HOST ERROR that would crash the real host (hostsim::stopped()) ends the run
   after that line: error "SCRIPT:LINE: run ended by a HOST ERROR", status 1. Otherwise the
   status is 1 when the host recorded any HOST ERROR, else 0. A create that fails is an
   error line naming why; a later line naming that instance is not run and gives the error
   line "COMMAND: 'NAME' was not created at line N".

   Every run starts from hostsim::reset(); a Session goes on with the host as it stands.
   Plug-ins are looked up in the directories given to hostsim::add_plugin_dir, which the
   caller sets (tests: PLUGIN_DIR). */
#ifndef PDSCRIPT_H
#define PDSCRIPT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pdscript {

struct Result {
    std::vector<std::string> transcript; /* one line each, without line feed (no `out` sink) */
    std::string error;                   /* "SCRIPT:LINE: message", or empty */
    int status = 0;                      /* 0 clean, 1 host error seen, 2 malformed line */
    std::vector<std::string> errors;     /* "SCRIPT:LINE: " and each error, pd_error and HOST
                                            ERROR line of the transcript, LINE the one that
                                            caused it (no `errors` sink) */
    long error_lines = 0;                /* how many such lines there were */
};

/* A sink for lines as they are made: the line, and the script line that made it. */
using LineFn = std::function<void(const std::string &line, int script_line)>;

/* Runs script text; relative paths are taken from `dir`, and `name` is the script's name
   in error messages. A leading UTF-8 byte-order mark is skipped. With `out` set, each
   transcript line goes there as it is made (events the moment the host records them) and
   none is kept, so a run's memory stays flat however long it runs; with `errors` set, the
   error lines go there and are not kept either. */
Result run(const std::string &text, const std::string &dir = ".", const std::string &name = "script",
           const LineFn &out = nullptr, const LineFn &errors = nullptr);

/* A script as read: its text, the directory its relative paths are taken from and its name
   in error messages. */
struct Script {
    std::string text, dir, name;
};

/* The whole file as bytes (no line-end conversion on any system). False, with `error`
   saying why ("FILE: can't open (REASON)" or "FILE: can't read"), when it cannot be read. */
bool read_bytes(const std::string &path, std::string &text, std::string &error);

/* Reads a script file: dir is the file's directory. "-" reads standard input, named
   "<stdin>", with paths taken from the current directory. False, with `error` saying
   why ("SCRIPT: can't open (REASON)", ...), when it cannot be read. */
bool read_script(const std::string &path, Script &script, std::string &error);

/* read_script, then run; a script that cannot be read gives its error and status 2. */
Result run_file(const std::string &path, const LineFn &out = nullptr, const LineFn &errors = nullptr);

/* A script run in parts on the host as it stands, for tests that mix script lines with their
   own calls: no reset, so the instances, arrays, clocks and time of earlier parts (and of the
   caller) stay, and so do the ticks mode and the line count, which error lines go on with.
   Plug-ins and the patch directory are the caller's to set. With `leave_events`, the events
   stay on the host for the caller to take (hostsim::take_events), and the result carries no
   transcript or error lines, only the error and status of a line that ends the part. */
class Session {
public:
    explicit Session(const std::string &dir = ".", const std::string &name = "session", bool leave_events = false);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    /* Runs the lines of `text` after those run before. */
    Result run(const std::string &text);

private:
    struct Runner;
    std::unique_ptr<Runner> runner;
};

/* The script and line running now, for a crash handler: plain data, no allocation. A null
   script while none runs. */
struct Position {
    const char *script;
    int line;
};
Position running();

/* The commands, one line each: usage and what it does. */
std::string commands_help();

/* The spectrum command's arithmetic (sines.h): re and im get the N bins of the
   unnormalised forward DFT of a sum of cosines; parts holds BIN AMP PHASE triples. */
void spectrum(int n, const std::vector<double> &parts, std::vector<double> &re, std::vector<double> &im);

} // namespace pdscript

#endif
