/* The script interpreter behind pdrun, for the runner and for tests: plays a plain-text
   script against the real plug-ins on the headless host and returns the transcript.

   Script: one command per line. A word starting with '#' (other than #nan, #inf and #-inf)
   begins a comment to the end of the line, so a line starting with one is skipped, as are
   blank lines.
     create NAME CLASS [ARGS...]   make an instance of CLASS with creation arguments
     send NAME[:INLET] [MESSAGE]   message-box text to inlet INLET (default 0): "slide 3 500 60",
                                   "60 80" (list), "60" (float), nothing (bang); #nan #inf #-inf.
                                   "a, b" sends a then b there; "; NAME b" sends b to what is
                                   bound to NAME (pd_bind); a text starting with ';' needs no
                                   instance. $1 (no incoming message) is a malformed line
     connect A OUTLET B INLET      A's outlet feeds B's inlet
     delete NAME                   free the instance, as deleting it from a patch does
     advance MS                    run logical time MS ms forward, firing clocks on the way
     ticks on|off                  on: each send waits for the first DSP tick boundary (a
                                   multiple of 64 samples) at or after the script's time,
                                   clocks due before it firing first, as messages from
                                   outside do in the real host; advance counts the script's
                                   time. off (the default): sends happen at once
     sr HZ                         the sample rate sys_getsr() reports
     dir PATH                      patch directory of later creates (default: the script's)
     path PATH                     add a directory to the search path
     array NAME SIZE               make (or resize) a host array of SIZE zeros
     fill NAME V0 V1 ...           set its first values
     readarray NAME FILE           set its first values from a text file of numbers
     spectrum RE IM N BIN AMP PHASE [BIN AMP PHASE ...]
                                   arrays RE and IM (made or resized to N) get the unnormalised
                                   forward DFT of the sum of AMP*cos(2*pi*BIN*t/N + PHASE)
     show NAME [COUNT]             print the array (its first COUNT values)
     echo TEXT                     print TEXT
   Paths are taken relative to the script's directory.

   Transcript: one line per outlet message, console line and array redraw, as
   hostsim::format_event writes them ("25 v outlet 1: float 62.5", "0 v post: ...",
   "0 - error: ...", "0 v pd_error: ...", "0 z redraw: freqs", "0 - HOST ERROR: ..."),
   plus "<ms> - array NAME: v0 v1 ..." for show and the bare text for echo.

   A malformed line (unknown command, wrong argument count, bad or out-of-range number,
   unknown instance or array, missing file, $N in a send) stops the run before it does
   anything: error is "SCRIPT:LINE: message" and status 2.
   A create that fails is an error line naming why; a later line naming that instance is
   not run and gives the error line "COMMAND: 'NAME' was not created at line N".
   A HOST ERROR that would crash the real host (hostsim::stopped(): a null outlet or clock,
   a freed instance or clock used again) ends the run after that line: error is
   "SCRIPT:LINE: run ended by a HOST ERROR" and status 1.
   Otherwise status is 1 when the host recorded any HOST ERROR, else 0.

   Every run starts from hostsim::reset(); a Session goes on with the host as it stands. Plug-ins are looked up in the directories given
   to hostsim::add_plugin_dir, which the caller sets (tests: PLUGIN_DIR). */
#ifndef PDSCRIPT_H
#define PDSCRIPT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pdscript {

struct Result {
    std::vector<std::string> transcript; /* one line each, without line feed */
    std::string error;                   /* "SCRIPT:LINE: message", or empty */
    int status;                          /* 0 clean, 1 host error seen, 2 malformed line */
    std::vector<std::string> errors;     /* "SCRIPT:LINE: " and each error, pd_error and HOST
                                            ERROR line of the transcript, LINE the one that
                                            caused it */
};

using LineFn = std::function<void(const std::string &)>;

/* Runs script text; relative paths are taken from `dir`, and `name` is the script's name
   in error messages. `out`, when set, receives each transcript line as it is made. */
Result run(const std::string &text, const std::string &dir = ".", const std::string &name = "script",
           const LineFn &out = nullptr);

/* Reads and runs a script file; relative paths are taken from the file's directory. "-"
   reads standard input, named "<stdin>", with paths taken from the current directory. */
Result run_file(const std::string &path, const LineFn &out = nullptr);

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

/* Forward DFT of a sum of cosines, as the spectrum command writes it: re and im get N
   values each; parts holds BIN AMP PHASE triples. */
void spectrum(int n, const std::vector<double> &parts, std::vector<double> &re, std::vector<double> &im);

} // namespace pdscript

#endif
