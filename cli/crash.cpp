/* The crash report of pdrun: the signal or exception caught, the line on stderr written
   without allocating, then what the host recorded on the crashing line, then exit. */
#include "crash.h"

#include "hostsim.h"
#include "pdconfig.h"
#include "pdscript.h"

#if PDCONFIG_WINDOWS
#include <windows.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* The line is built in a fixed buffer: the heap may be what the plug-in broke. */
struct Line {
    char text[1024];
    size_t n = 0;
    void add(const char *s)
    {
        while (*s && n + 1 < sizeof text) text[n++] = *s++;
    }
    void add(int v)
    {
        char digits[16];
        int k = 0;
        do digits[k++] = (char)('0' + v % 10); while ((v /= 10) > 0 && k < 16);
        while (k > 0 && n + 1 < sizeof text) text[n++] = digits[--k];
    }
};

void write_stderr(const char *s, size_t n)
{
#if PDCONFIG_WINDOWS
    _write(2, s, (unsigned)n);
#else
    while (n > 0) {
        ssize_t k = write(2, s, n);
        if (k <= 0) return;
        s += k;
        n -= (size_t)k;
    }
#endif
}

/* The crash line first, while the least can go wrong; then the events recorded on the
   crashing line (those of earlier lines are printed already), which may allocate: if that
   faults again, the default action ends the process, with the crash line out. */
[[noreturn]] void report(const char *signame)
{
    pdscript::Position at = pdscript::running();
    const char *what, *cls;
    Line l;
    if (at.script) {
        l.add(at.script);
        l.add(":");
        l.add(at.line);
        l.add(": ");
    }
    if (hostsim::plugin_call(&what, &cls)) {
        l.add("plug-in crashed (");
        l.add(signame);
        l.add(") in ");
        l.add(what);
        l.add(" of ");
        l.add(cls);
    } else {
        l.add("pdrun crashed (");
        l.add(signame);
        l.add(") outside plug-in code");
    }
    l.add("\n");
    write_stderr(l.text, l.n);
    for (const hostsim::Event &e : hostsim::take_events()) {
        fputs(hostsim::format_event(e).c_str(), stdout);
        fputc('\n', stdout);
    }
    fflush(stdout);
    _exit(pdcrash::STATUS);
}

struct Signal {
    int number;
    const char *name;
};
const Signal signals[] = {
    {SIGSEGV, "SIGSEGV"},
#ifdef SIGBUS
    {SIGBUS, "SIGBUS"},
#endif
    {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},
    {SIGABRT, "SIGABRT"},
};

void on_signal(int number)
{
    for (const Signal &s : signals)
        signal(s.number, SIG_DFL);
    for (const Signal &s : signals)
        if (s.number == number) report(s.name);
    report("signal");
}

#if PDCONFIG_WINDOWS
/* The exceptions a fault raises, by the name of the signal the same fault raises on POSIX
   systems, so a report reads alike everywhere. */
const char *exception_signal(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "SIGSEGV";
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "SIGBUS";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return "SIGILL";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK: return "SIGFPE";
    default: return nullptr;
    }
}

LONG WINAPI on_exception(EXCEPTION_POINTERS *info)
{
    const char *name = exception_signal(info->ExceptionRecord->ExceptionCode);
    if (!name) return EXCEPTION_CONTINUE_SEARCH;
    report(name);
}

void install_system()
{
    SetUnhandledExceptionFilter(on_exception);
}
#else
/* A stack overflowed by runaway recursion leaves no room for the handler: it runs on a
   stack of its own. */
void install_system()
{
    static char stack[64 * 1024];
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = sizeof stack;
    sigaltstack(&alt, nullptr);
    for (const Signal &s : signals) {
        struct sigaction act{};
        act.sa_handler = on_signal;
        act.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&act.sa_mask);
        sigaction(s.number, &act, nullptr);
    }
}
#endif

} // namespace

void pdcrash::install()
{
#if PDCONFIG_WINDOWS
    for (const Signal &s : signals) signal(s.number, on_signal);
#endif
    install_system();
}
