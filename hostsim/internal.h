/* The headless host's private state: classes, instances, inlets, outlets, clocks, arrays,
   and the guard that tells host code from plug-in code for the allocation counter. */
#ifndef HOSTSIM_INTERNAL_H
#define HOSTSIM_INTERNAL_H

#include "hostsim.h"

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

struct HsMethod {
    t_symbol *sel;
    t_method fn;
    std::vector<t_atomtype> args;
};

struct _class {
    t_symbol *name;
    t_newmethod newfn;
    t_method freefn;
    size_t size;
    int flags;
    std::vector<t_atomtype> newargs;
    t_method bangfn, floatfn, symbolfn, listfn, anythingfn, pointerfn;
    std::vector<HsMethod> methods;
    t_symbol *helpname;
    t_savefn savefn;
    t_propertiesfn propertiesfn;
};

struct HsConn {
    std::function<void(const hostsim::Event &)> fn; /* set for a callback */
    t_pd *dst;                                      /* else an instance inlet */
    int inlet;
};

struct _outlet {
    t_object *owner;
    int index;
    t_symbol *type;
    std::vector<HsConn> conns;
};

struct _inlet {
    t_object *owner;
    int index;
    t_float *fp;     /* floatinlet_new: store here */
    t_symbol **sp;   /* symbolinlet_new: store here */
    t_pd *dest;      /* inlet_new: forward to this object */
    t_symbol *s1, *s2;
};

struct _clock {
    void *owner;
    t_method fn;
    double settime;
    bool pending;
    double unit;   /* clock_setunit: the length of one delay unit, in ms or in samples */
    bool samples;
    bool freed;    /* clock_free was called: kept until reset so no new clock takes the address */
};

struct _glist {
    t_symbol *dir;
};

struct _garray {
    t_pd pd;
    t_symbol *name;
    std::vector<t_word> words;
    bool floats;
};

struct HsInstance {
    t_pd *x;
    t_class *cls;
    std::string name;
    std::vector<_outlet *> outlets;
    std::vector<_inlet *> inlets; /* inlets after the main one */
};

namespace hs {

/* Set while plug-in code runs; host entry points clear it for their own work.  Per thread:
   plug-in code runs on the host's one thread, and what other threads of the process (a
   sanitizer's, a fuzzer's) allocate meanwhile is not the plug-in's. */
extern thread_local int counting;
extern long allocs;

struct HostCode {        /* put at the top of every host entry point */
    int saved;
    HostCode() : saved(counting) { counting = 0; }
    ~HostCode() { counting = saved; }
};
struct PluginCode {      /* around every call from the host into a plug-in */
    int saved;
    const void *saved_ctx;
    explicit PluginCode(const void *ctx);
    ~PluginCode();
};

extern double now;               /* logical time in host units */
extern t_float samplerate;
extern const void *context;      /* instance whose code is running */
extern t_canvas *current_canvas; /* non-null only while an instance is created */
extern std::string next_name;    /* the name pd_new gives the instance being created */

HsInstance *instance(const void *x);
std::vector<HsInstance *> &instances_list();
t_class *find_class(t_symbol *name, t_newmethod *creator, std::vector<t_atomtype> *args);
void record(hostsim::Kind kind, const void *object, const std::string &text);
/* A plug-in bug that would crash the real host: recorded as a HOST ERROR, after which the
   run is over (nothing more is delivered or recorded until reset). */
void fatal(const void *object, const std::string &text);
extern bool stopped;
bool bound_object(const void *x);   /* an array or the list of several bound to a name */
void dispatch_bindlist(t_pd *x, t_symbol *sel, int argc, t_atom *argv);
void check_unbound(const void *x);  /* an instance being freed must have unbound itself */
extern t_class *bindlist_class;
void record_outlet(_outlet *o, t_symbol *sel, int argc, const t_atom *argv);
void dispatch(t_pd *x, t_symbol *sel, int argc, t_atom *argv);
void reset_clocks();
void reset_outlets(); /* those of freed instances, kept until now */
void check_clocks_freed(const void *owner);
void reset_arrays();
void reset_files();
const std::vector<std::string> &search_path(); /* add_search_path's directories, in order */
std::string absolute(const std::string &dir);
void reset_console();
std::string vformat(const char *fmt, va_list ap);

} // namespace hs

/* Calls through Pd's method convention, written in C (call.c). */
extern "C" {
extern int sys_verbose; /* verbose() shows levels up to this; 0 in a new host */
void *hs_call_new(t_newmethod fn, int nint, const t_int *ints, int nfloat, const t_floatarg *floats);
void hs_call_method(t_method fn, int nint, const t_int *ints, int nfloat, const t_floatarg *floats);
}

#endif
