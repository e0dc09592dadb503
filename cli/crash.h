/* pdrun's crash report: a plug-in that crashes the runner leaves the transcript so far on
   stdout and one line on stderr naming the script line, the signal, the method and class. */
#ifndef PDRUN_CRASH_H
#define PDRUN_CRASH_H

namespace pdcrash {

/* The exit status of a run a crash ended. */
constexpr int STATUS = 3;

/* From here on a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, abort(); on Windows the access
   violations and other faults the system reports as exceptions) prints the transcript lines
   not yet printed, then "SCRIPT:LINE: plug-in crashed (SIGNAME) in METHOD of CLASS" on
   stderr, and exits with STATUS. */
void install();

} // namespace pdcrash

#endif
