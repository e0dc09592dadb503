/* The headless host's private state in one record (classes, instances, inlets, outlets,
   clocks, arrays), and the guard that tells host code from plug-in code for heap counting. */
#ifndef HOSTSIM_INTERNAL_H
#define HOSTSIM_INTERNAL_H

#include "hostsim.h"

#include <chrono>
#include <cstdarg>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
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

/* A name an instance is made by: the class's own, or one added by class_addcreator. */
struct HsCreator {
    t_symbol *name;
    t_newmethod fn;
    std::vector<t_atomtype> args;
    t_class *cls;
};

/* What a symbol's s_thing points at while several objects are bound to it: messages to it
   reach each of them. */
struct HsBindlist {
    t_pd pd;
    t_symbol *name;
};

struct HsLoaded {
    std::string cls;    /* the class named */
    std::string binary; /* the file its setup function came from */
};

/* What reset() starts afresh: a new host process, as far as a plug-in can tell. */
struct HsRun {
    double now = 0;                  /* logical time in host units */
    t_float samplerate = 44100;
    bool stopped = false;            /* a HOST ERROR ended the run */
    std::vector<hostsim::Event> events;
    int host_errors = 0;             /* HostError events among them */
    std::string patch_dir = ".";     /* made absolute by reset() and set_patch_dir() */
    std::vector<std::string> search_path; /* add_search_path's directories, in order */
    std::vector<HsInstance *> instances;  /* in creation order */
    int serial = 0;                  /* numbers the instances not named at creation */
    /* Outlets of live instances: a call on any other would be on freed memory in the real
       host. Those of freed instances are kept until reset, so that no new outlet takes the
       address. */
    std::unordered_set<const void *> outlets;
    std::vector<std::unique_ptr<_outlet>> dead_outlets;
    /* Every clock made since reset, freed ones too (kept so that no new clock takes the
       address of a freed one); those not freed; those set, sorted by expiry in host order. */
    std::vector<std::unique_ptr<_clock>> clocks;
    std::unordered_set<const _clock *> live_clocks;
    std::vector<_clock *> pending;
    std::map<t_symbol *, std::vector<t_pd *>> bound; /* names, each with its objects in binding order */
    std::vector<std::unique_ptr<_garray>> arrays;
    std::string partial;             /* a console line begun with startpost() */
};

/* Everything the host holds, in one place. Made once and never destroyed, like the host
   itself: what the plug-ins hold stays reachable to the end. Not here: what the header
   declares as data (the symbols s_float ..., garray_class, sys_verbose, pd_maininstance),
   the symbol table (used already while the program starts, for the host's own class
   names), and the heap count with its guard `counting`, which the system part keeps. */
struct HsState {
    /* for the life of the process, as in the real host: classes and their binaries stay
       loaded, and what a plug-in may keep a pointer to stays valid */
    std::vector<std::string> plugin_dirs;
    std::vector<HsLoaded> loaded;
    std::vector<t_class *> classes;  /* in the order made; a creator added joins the last */
    std::vector<HsCreator> creators;
    std::map<std::string, t_canvas *> canvases;   /* one per patch directory */
    std::map<t_symbol *, HsBindlist *> bindlists; /* one per name bound by several */
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    /* the call in progress: each call puts back what it found, so these are at rest
       whenever the control side runs, and a reset leaves them alone */
    const void *context = nullptr;      /* instance whose code is running */
    t_canvas *current_canvas = nullptr; /* non-null only while an instance is created */
    std::string next_name;              /* the name pd_new gives the instance being created */
    int outlet_depth = 0;               /* outlet calls nested now */
    struct {
        const char *what = nullptr;     /* the plug-in function running: a selector, "new", ... */
        const char *cls = nullptr;      /* the class it belongs to */
    } call;
    std::map<std::string, std::string> refused; /* classes refused at setup, and why */
    /* where events go as they are recorded (hostsim::on_event), instead of run.events */
    std::function<void(const hostsim::Event &)> event_sink;
    HsRun run;
};

/* Calls through the system's calling convention, written in C (call.h). */
#include "call.h"

/* The arguments of a call in declared order. */
using HsArgs = std::vector<hs_arg>;
inline hs_arg hs_int(t_int i) { return hs_arg{0, i, 0}; }
inline hs_arg hs_float(t_floatarg f) { return hs_arg{1, 0, f}; }

namespace hs {

extern HsState &state;

/* Set while plug-in code runs; host entry points clear it for their own work.  Per thread:
   plug-in code runs on the host's one thread, and what other threads of the process (a
   sanitizer's, a fuzzer's) allocate meanwhile is not the plug-in's. Kept, with the count
   of heap allocations made while it was set, by the system part, whose allocation hooks
   count (system_glibc.cpp, system_win32.cpp). */
extern thread_local int counting;
extern long allocs;

struct HostCode {        /* put at the top of every host entry point */
    int saved;
    HostCode() : saved(counting) { counting = 0; }
    ~HostCode() { counting = saved; }
};
/* Around every call from the host into a plug-in: `ctx` the instance whose code runs,
   `what` the method, creator ("new"), free method, clock callback or setup function, and
   `cls` its class (text that outlives the call). */
struct PluginCode {
    int saved;
    const void *saved_ctx;
    const char *saved_what, *saved_class;
    PluginCode(const void *ctx, const char *what, const char *cls);
    ~PluginCode();
};

/* The layers, lowest first (layers.txt); each part calls only its own layer or below. */

/* system_*.cpp: the system's part, one file per system: loading a plug-in binary and
   finding a symbol in it (`missing` names the host function a binary needs that this host
   lacks, when that is why it failed), the heap requests the host makes on a plug-in's
   behalf (getbytes), what counts as an absolute file name, and files by their UTF-8 names. */
void *lib_open(const std::string &path, std::string &error, std::string &missing);
void *lib_symbol(void *lib, const std::string &name);
void *plugin_calloc(size_t n, size_t size);
void *plugin_realloc(void *p, size_t size);
bool is_absolute(const char *name);
/* open(2)'s flags and mode; file_kind 1 regular file, 2 directory, 0 other or missing */
int file_open(const char *path, int flags, int mode);
int file_open_read(const char *path);
int file_close(int fd);
int file_kind(const char *path);
/* The process's working directory, with '/' between its parts. */
std::string working_dir();
/* random() as a new host process finds it, never seeded; nothing where the C runtime has
   none and each plug-in carries its own generator. */
void reset_random();

/* record.cpp, transcript.cpp, text.cpp: the event record and its text */
void keep(const hostsim::Event &e); /* into the record, or to the event sink */
void record(hostsim::Kind kind, const void *object, const std::string &text);
/* A plug-in bug that would crash the real host: recorded as a HOST ERROR, after which the
   run is over (nothing more is delivered or recorded until reset). */
void fatal(const void *object, const std::string &text);
HsInstance *instance(const void *x);
std::string format_atoms(const std::vector<t_atom> &atoms); /* " a 1 b", each atom after a space */
t_symbol *take_selector(std::vector<t_atom> &atoms);        /* a message box's selector, taken off */

/* The host's model: classes, objects, messages, clocks, names, arrays, files, loading. */
/* classes.cpp: the class a name makes, with the creator's argument codes */
t_class *find_class(t_symbol *name, t_newmethod *creator, std::vector<t_atomtype> *args);
/* dispatch.cpp: a message to an object's main inlet; to any inlet of an instance; the
   atoms as a method's or (with `creation`) a creator's arguments, false when refused */
void dispatch(t_pd *x, t_symbol *sel, int argc, t_atom *argv);
void deliver(t_pd *x, int inlet, t_symbol *sel, const std::vector<t_atom> &args);
bool method_args(const std::vector<t_atomtype> &codes, t_symbol *sel, int argc, t_atom *argv, bool creation,
                 HsArgs &args);
/* names.cpp: bound names */
extern t_class *bindlist_class;
bool bound_object(const void *x);   /* an array or the list of several bound to a name */
void check_unbound(const void *x);  /* an instance being freed must have unbound itself */
/* arrays.cpp */
_garray *find_array(const std::string &name);
/* clocks.cpp: fire the clocks due up to `end` (before it, with `before`), then move there */
void check_clocks_freed(const void *owner);
void run_clocks(double end, bool before);
/* files.cpp, console.cpp */
std::string absolute(const std::string &dir);
t_canvas *patch_canvas(const std::string &dir);
std::string vformat(const char *fmt, va_list ap);
/* loader.cpp: load a class's binary once; false with `why` when none loads */
bool load_class(const std::string &cls, std::string &why);

} // namespace hs


extern "C" {
extern int sys_verbose; /* verbose() shows levels up to this; 0 in a new host */
}

#endif
