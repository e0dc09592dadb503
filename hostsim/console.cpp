/* The console: post() and its line-building relatives, and the error channels, each kept
   apart in the event record so tests can tell an information line from an error. */
#include "internal.h"

#include <cstdio>

using namespace hs;

static std::string g_partial; /* startpost() ... endpost() */

extern "C" {

void post(const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    record(hostsim::Kind::Post, context, g_partial + s);
    g_partial.clear();
}

void startpost(const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    g_partial += vformat(fmt, ap);
    va_end(ap);
}

void poststring(const char *s)
{
    HostCode host;
    g_partial += " ";
    g_partial += s;
}

void postfloat(t_floatarg f)
{
    HostCode host;
    g_partial += " " + hostsim::format_float(f);
}

void postatom(int argc, const t_atom *argv)
{
    HostCode host;
    for (int i = 0; i < argc; i++) {
        char buf[MAXPDSTRING];
        atom_string(argv + i, buf, sizeof buf);
        poststring(buf);
    }
}

void endpost(void)
{
    HostCode host;
    record(hostsim::Kind::Post, context, g_partial);
    g_partial.clear();
}

void pd_error(const void *object, const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    if (object) record(hostsim::Kind::ObjectError, object, s);
    else record(hostsim::Kind::Error, context, s);
}

void bug(const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    record(hostsim::Kind::Error, context, "consistency check failed: " + s);
}

void logpost(const void *object, int level, const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    if (level <= PD_ERROR) {
        if (object) record(hostsim::Kind::ObjectError, object, s);
        else record(hostsim::Kind::Error, context, s);
    } else {
        record(hostsim::Kind::Post, object ? object : context, s);
    }
}

void verbose(int level, const char *fmt, ...)
{
    HostCode host;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    record(hostsim::Kind::Post, context, "verbose(" + std::to_string(level) + "): " + s);
}

} // extern "C"
