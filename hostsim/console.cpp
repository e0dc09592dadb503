/* The console: post() and its line-building relatives, and the error channels, each kept
   apart in the event record so tests can tell an information line from an error. */
#include "internal.h"

#include <cstdio>

using namespace hs;

/* The real host formats each call into a buffer of MAXPDSTRING bytes, keeping one for
   the line feed it adds, so a longer line is cut, and the cut shows on its console. */
std::string hs::vformat(const char *fmt, va_list ap)
{
    char buf[MAXPDSTRING];
    vsnprintf(buf, MAXPDSTRING - 1, fmt, ap);
    return buf;
}

static void record_error(const void *object, const std::string &text)
{
    if (object) record(hostsim::Kind::ObjectError, object, text);
    else record(hostsim::Kind::Error, state.context, text);
}

extern "C" {

void post(const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    record(hostsim::Kind::Post, state.context, state.run.partial + s);
    state.run.partial.clear();
}

void startpost(const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    state.run.partial += vformat(fmt, ap);
    va_end(ap);
}

void poststring(const char *s)
{
    HostCode host;
    state.run.partial += " ";
    state.run.partial += s;
}

/* Numbers are written as atoms are, with the host's %g. */
void postatom(int argc, const t_atom *argv)
{
    HostCode host;
    for (int i = 0; i < argc; i++) {
        char buf[MAXPDSTRING];
        atom_string(argv + i, buf, sizeof buf);
        poststring(buf);
    }
}

void postfloat(t_floatarg f)
{
    HostCode host;
    t_atom a;
    SETFLOAT(&a, f);
    postatom(1, &a);
}

void endpost(void)
{
    HostCode host;
    record(hostsim::Kind::Post, state.context, state.run.partial);
    state.run.partial.clear();
}

void pd_error(const void *object, const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    record_error(object, s);
}

/* Pd 0.53's header declares no error(); a plug-in that declares and calls its own would,
   outside this host, meet glibc's error(3) instead. Here it is caught and its line kept. */
void error(const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    record(hostsim::Kind::HostError, state.context, "error() called; the host header has none, use pd_error(NULL, ...)");
    record(hostsim::Kind::Error, state.context, s);
}

void bug(const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    record(hostsim::Kind::Error, state.context, "consistency check failed: " + s);
}

/* As the real host's console shows it at its default log level, PD_NORMAL: critical and
   error lines as errors (tied to the object given), normal ones as information, and the
   debug and verbose levels above it not at all. */
void logpost(const void *object, int level, const char *fmt, ...)
{
    HostCode host;
    if (level > PD_NORMAL) return;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    if (level <= PD_ERROR) record_error(object, s);
    else record(hostsim::Kind::Post, object ? object : state.context, s);
}

/* Shown only up to the host's verbosity, sys_verbose: 0 unless a plug-in raises it. */
void verbose(int level, const char *fmt, ...)
{
    HostCode host;
    if (level > sys_verbose) return;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    record(hostsim::Kind::Post, state.context, "verbose(" + std::to_string(level) + "): " + s);
}

} // extern "C"
