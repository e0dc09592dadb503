/* A plug-in of the tests' own, loaded like the real ones, whose methods exercise each
   behaviour of the host that the externals rely on and report what they saw. */
#include "pdhost.h"

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#ifdef __APPLE__
#include <dlfcn.h>
#else
#include <link.h>
#endif
#include <sched.h>
#include <time.h>
#endif

namespace {

/* ---- the system's part: wall time, giving way to other threads, random() ---- */

#ifdef _WIN32
double probe_wallms(void)
{
    LARGE_INTEGER now, rate;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&rate);
    return (double)now.QuadPart * 1e3 / (double)rate.QuadPart;
}

void probe_yield(void)
{
    SwitchToThread();
}

/* The file this plug-in was loaded from, into buf (UTF-8, '/' between its parts); "?" when
   the system cannot tell. */
void probe_binaryfile(char *buf, size_t size)
{
    HMODULE self;
    wchar_t wide[4096];
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCWSTR)(void *)probe_binaryfile, &self) ||
        !GetModuleFileNameW(self, wide, 4096) ||
        !WideCharToMultiByte(CP_UTF8, 0, wide, -1, buf, (int)size, nullptr, nullptr)) {
        snprintf(buf, size, "?");
        return;
    }
    for (char *c = buf; *c; c++)
        if (*c == '\\') *c = '/';
}

/* The C runtime has no random(); plug-ins that need glibc's sequence carry it (tembril). */
void probe_postrandom(void)
{
    post("probe: random unavailable");
}
#else
double probe_wallms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void probe_yield(void)
{
    sched_yield();
}

void probe_postrandom(void)
{
    post("probe: random %ld", random());
}

#ifdef __APPLE__
/* The loaded image holding this function, by dladdr. */
void probe_binaryfile(char *buf, size_t size)
{
    Dl_info info;
    int found = dladdr((const void *)probe_binaryfile, &info);
    snprintf(buf, size, "%s", found && info.dli_fname ? info.dli_fname : "?");
}
#else
/* The loaded object one of whose segments holds addr: dl_iterate_phdr, which glibc has had
   since 2.2.5, where dladdr moved to a 2.34 symbol version that older systems lack. */
struct probe_search {
    const void *addr;
    const char *file;
};

int probe_holds(struct dl_phdr_info *info, size_t, void *data)
{
    probe_search *search = (probe_search *)data;
    uintptr_t a = (uintptr_t)search->addr;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) *ph = &info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + ph->p_vaddr;
        if (ph->p_type == PT_LOAD && a >= start && a - start < ph->p_memsz) {
            search->file = info->dlpi_name;
            return 1;
        }
    }
    return 0;
}

void probe_binaryfile(char *buf, size_t size)
{
    probe_search search = {(const void *)probe_binaryfile, 0};
    dl_iterate_phdr(probe_holds, &search);
    snprintf(buf, size, "%s", search.file && *search.file ? search.file : "?");
}
#endif
#endif

/* ---- probe: clocks, dispatch, console, files, arrays, allocations ---- */

struct t_probe {
    t_object header;
    t_outlet *out;
    t_clock *clock;
    t_float stored;       /* the float inlet's field */
    t_canvas *canvas;     /* the patch current at creation */
    double created;       /* logical time at creation */
    int left;             /* repeat: ticks still to schedule */
    t_float period;
    int keep_clock;       /* keepclock: the free function forgets the clock */
    int crash_in_tick;    /* crashlater: the next clock callback crashes */
    int header_ok;        /* what the fresh record looked like */
    int dirty_bytes;
    unsigned char pad[200];
};

t_class *probe_class;

/* The record as the host handed it over: the header pointing at the class, every other
   byte zero. probe_free scribbles over the record, so a host that reuses memory without
   zeroing it is caught by the next creation. */
void probe_inspect(t_probe *x)
{
    const unsigned char *b = (const unsigned char *)x;
    int header_ok = x->header.te_g.g_pd == probe_class;
    int dirty = 0;
    for (size_t i = sizeof(t_pd); i < sizeof(t_probe); i++) dirty += b[i] != 0;
    x->header_ok = header_ok;
    x->dirty_bytes = dirty;
}

void probe_crash(t_probe *, t_symbol *kind, t_floatarg zero);

void probe_tick(t_probe *x)
{
    if (x->crash_in_tick) probe_crash(x, gensym("null"), 0);
    outlet_symbol(x->out, gensym("tick"));
    if (x->left > 0) {
        x->left--;
        clock_delay(x->clock, x->period);
        post("probe: again in %g", x->period);
    }
}

void *probe_new(t_floatarg f)
{
    t_probe *x = (t_probe *)pd_new(probe_class);
    probe_inspect(x);
    x->out = outlet_new(&x->header, &s_float);
    floatinlet_new(&x->header, &x->stored);
    x->clock = clock_new(x, (t_method)probe_tick);
    x->stored = f;
    x->canvas = canvas_getcurrent();
    x->created = clock_getlogicaltime();
    return x;
}

void probe_free(t_probe *x)
{
    if (!x->keep_clock) clock_free(x->clock);
    memset((char *)x + sizeof(t_object), 0xab, sizeof(t_probe) - sizeof(t_object));
}

void probe_record(t_probe *x)
{
    post("probe: header %s, %d bytes after it not zero", x->header_ok ? "set" : "wrong", x->dirty_bytes);
}

void probe_float(t_probe *x, t_floatarg f)
{
    outlet_float(x->out, x->stored);
    outlet_float(x->out, f);
}

void probe_time(t_probe *x)
{
    post("probe: logical %.17g, %.17g ms since creation", clock_getlogicaltime(),
         clock_gettimesince(x->created));
}

/* the host layer's shared pieces, as plug-ins use them */
void probe_msince(t_probe *x)
{
    post("probe: msince %.9g", pdhost_msince(x->created));
}

void probe_trunc(t_probe *, t_floatarg f)
{
    post("probe: trunc %d", pdhost_trunc(f));
}

void probe_delay(t_probe *x, t_floatarg ms)
{
    clock_delay(x->clock, ms);
}

void probe_repeat(t_probe *x, t_floatarg n, t_floatarg ms)
{
    x->left = pdhost_trunc(n);
    x->period = ms;
    clock_delay(x->clock, ms);
}

void probe_unset(t_probe *x)
{
    clock_unset(x->clock);
}

void probe_keepclock(t_probe *x)
{
    x->keep_clock = 1;
}

void probe_crashlater(t_probe *x)
{
    x->crash_in_tick = 1;
}

/* dispatch: one method per argument code, and one mixing them */
void probe_f(t_probe *, t_floatarg f) { post("probe: f %g", f); }
void probe_s(t_probe *, t_symbol *s) { post("probe: s '%s'", s->s_name); }
void probe_df(t_probe *, t_floatarg f) { post("probe: df %g", f); }
void probe_ds(t_probe *, t_symbol *s) { post("probe: ds '%s'", s->s_name); }

void probe_mix(t_probe *, t_floatarg a, t_symbol *s, t_floatarg b, t_symbol *t, t_floatarg c)
{
    post("probe: mix %g '%s' %g '%s' %g", a, s->s_name, b, t->s_name, c);
}

void probe_g(t_probe *, t_symbol *s, int argc, t_atom *argv)
{
    startpost("probe: g %s %d:", s->s_name, argc);
    postatom(argc, argv);
    endpost();
}

void probe_console(t_probe *x)
{
    post("probe: information");
    pdhost_error("probe: global error");
    pd_error(x, "probe: attributed error");
    startpost("probe: built");
    poststring("from");
    postfloat(2.5f);
    endpost();
}

/* files: a guard of '#' after the size given shows whether the host wrote past it */
enum { GUARD = 16 };

int probe_size(t_floatarg f)
{
    int n = pdhost_trunc(f);
    return n < 1 || n > MAXPDSTRING ? MAXPDSTRING : n;
}

const char *probe_guard(const char *buf, int size)
{
    for (int i = size; i < size + GUARD; i++)
        if (buf[i] != '#') return "broken";
    return "intact";
}

void probe_canvas(t_probe *x)
{
    post("probe: patch dir '%s'", x->canvas ? canvas_getdir(x->canvas)->s_name : "(none)");
}

/* the mistake of asking for the current canvas after creation, both ways */
void probe_current(t_probe *)
{
    post("probe: current dir '%s'", canvas_getdir(canvas_getcurrent())->s_name);
    post("probe: current dir '%s'", canvas_getcurrentdir()->s_name);
}

void probe_makefile(t_probe *x, t_symbol *name, t_floatarg f)
{
    char buf[MAXPDSTRING + GUARD];
    int size = probe_size(f);
    memset(buf, '#', sizeof buf);
    canvas_makefilename(x->canvas, name->s_name, buf, size);
    sys_bashfilename(buf, buf);
    post("probe: file '%s', guard %s", buf, probe_guard(buf, size));
}

void probe_open(t_probe *x, t_symbol *name, t_floatarg f)
{
    char dir[MAXPDSTRING + GUARD], line[100] = "";
    char *namepart = 0;
    int size = probe_size(f);
    memset(dir, '#', sizeof dir);
    int fd = open_via_path(canvas_getdir(x->canvas)->s_name, name->s_name, "", dir, &namepart, size, 0);
    if (fd < 0) {
        post("probe: can't open '%s', guard %s", name->s_name, probe_guard(dir, size));
        return;
    }
    FILE *file = fdopen(fd, "r");
    if (!fgets(line, sizeof line, file)) line[0] = 0;
    line[strcspn(line, "\n")] = 0;
    fclose(file);
    post("probe: opened '%s' in '%s': %s, guard %s", namepart, dir, line, probe_guard(dir, size));
}

/* arrays */
t_garray *probe_array(t_symbol *name)
{
    t_garray *a = (t_garray *)pd_findbyclass(name, garray_class);
    if (!a) post("probe: no array '%s'", name->s_name);
    return a;
}

void probe_words(t_probe *, t_symbol *name)
{
    t_garray *a = probe_array(name);
    int n = -1;
    t_word *vec = 0;
    if (!a) return;
    if (!garray_getfloatwords(a, &n, &vec)) {
        post("probe: getfloatwords failed");
        return;
    }
    startpost("probe: %s has %d:", name->s_name, n);
    for (int i = 0; i < n; i++) postfloat(vec[i].w_float);
    endpost();
}

void probe_scale(t_probe *, t_symbol *name, t_floatarg k)
{
    t_garray *a = probe_array(name);
    int n = 0;
    t_word *vec = 0;
    if (!a || !garray_getfloatwords(a, &n, &vec)) return;
    for (int i = 0; i < n; i++) vec[i].w_float *= k;
    garray_redraw(a);
}

void probe_floats(t_probe *, t_symbol *name)
{
    t_garray *a = probe_array(name);
    int n = -1;
    t_float *vec = 0;
    if (!a) return;
    int ok = garray_getfloatarray(a, &n, &vec);
    post("probe: getfloatarray gave %d", ok);
}

void probe_sr(t_probe *)
{
    post("probe: sr %g", sys_getsr());
}

void probe_random(t_probe *)
{
    probe_postrandom();
}

/* allocations: one of each kind of request, then host calls that allocate for themselves;
   the volatile keeps the compiler from dropping an allocation that is freed at once */
void *volatile probe_sink;

void probe_alloc(t_probe *, t_symbol *kind)
{
    const char *k = kind->s_name;
    if (!strcmp(k, "malloc")) probe_sink = malloc(24);
    else if (!strcmp(k, "calloc")) probe_sink = calloc(3, 8);
    else if (!strcmp(k, "realloc")) probe_sink = realloc(0, 24);
    else if (!strcmp(k, "getbytes")) {
        probe_sink = getbytes(24);
        freebytes(probe_sink, 24);
        return;
    } else return;
    free(probe_sink);
}

/* spin MS: plug-in code that runs for MS milliseconds of wall time without calling the host,
   letting other threads run meanwhile even where only one runs at a time (valgrind) */
void probe_spin(t_probe *, t_floatarg ms)
{
    double start = probe_wallms();
    do {
        probe_yield();
    } while (probe_wallms() - start < ms);
}

/* names: bind to one, look at what its s_thing is, send a float to it */
void probe_bind(t_probe *x, t_symbol *name)
{
    pd_bind(&x->header.ob_pd, name);
}

void probe_unbind(t_probe *x, t_symbol *name)
{
    pd_unbind(&x->header.ob_pd, name);
}

void probe_thing(t_probe *x, t_symbol *name)
{
    t_pd *thing = name->s_thing;
    const char *what = !thing ? "nothing" : thing == &x->header.ob_pd ? "this probe" : class_getname(*thing);
    post("probe: %s is bound to %s", name->s_name, what);
}

void probe_tell(t_probe *, t_symbol *name, t_floatarg f)
{
    if (name->s_thing) pd_float(name->s_thing, f);
}

/* a signal object's dsp method, which only the DSP chain calls */
void probe_dsp(t_probe *, t_signal **)
{
    post("probe: dsp");
}

/* a creator that makes nothing, as one refusing its arguments does */
void *probe_nothing_new(void)
{
    return 0;
}

void probe_logpost(t_probe *x, t_floatarg level)
{
    logpost(x, pdhost_trunc(level), "probe: logpost %d", pdhost_trunc(level));
}

/* A plug-in fault of each kind a runner must survive to report: a write through a null
   pointer (made from the argument 0, so the compiler cannot see it coming), an integer
   divided by the argument 0 (a trap on x86), abort(), and the other signals raised. The
   undefined-behaviour sanitizer leaves this function alone: a sanitized build would report
   the fault instead of letting it happen, as it does in a plug-in built as shipped. */
__attribute__((no_sanitize("undefined"))) void probe_crash(t_probe *, t_symbol *kind, t_floatarg zero)
{
    volatile int z = pdhost_trunc(zero);
    if (!strcmp(kind->s_name, "null")) *(volatile int *)(uintptr_t)z = 1;
    if (!strcmp(kind->s_name, "divide")) post("probe: %d", 100 / z);
    if (!strcmp(kind->s_name, "abort")) abort();
#ifdef SIGBUS
    if (!strcmp(kind->s_name, "bus")) raise(SIGBUS);
#endif
    if (!strcmp(kind->s_name, "ill")) raise(SIGILL);
    post("probe: no crash '%s'", kind->s_name);
}

void probe_verbose(t_probe *, t_floatarg level)
{
    verbose(pdhost_trunc(level), "probe: verbose %d", pdhost_trunc(level));
}

void probe_spin(t_probe *, t_floatarg ms);

/* realtime MS: the wall clock before and after MS ms of spinning */
void probe_realtime(t_probe *x, t_floatarg ms)
{
    double before = sys_getrealtime();
    probe_spin(x, ms);
    post("probe: realtime %.9f %.9f", before, sys_getrealtime());
}

/* more typed arguments than the host checks, for a method and for a creator */
struct t_probe_wide {
    t_object header;
};

t_class *probe_wide_class;

void *probe_wide_new(t_floatarg a, t_floatarg b, t_floatarg c, t_floatarg d, t_floatarg e)
{
    post("probe_wide: made with %g %g %g %g %g", a, b, c, d, e);
    return pd_new(probe_wide_class);
}

void probe_wide(t_probe *, t_floatarg a, t_symbol *s, t_floatarg b, t_floatarg c, t_floatarg d)
{
    post("probe: wide %g '%s' %g %g %g", a, s->s_name, b, c, d);
}

void probe_addwide(t_probe *)
{
    class_addmethod(probe_class, (t_method)probe_wide, gensym("wide"), A_FLOAT, A_SYMBOL, A_FLOAT, A_FLOAT,
                    A_DEFFLOAT, A_FLOAT, A_NULL);
    probe_wide_class = class_new(gensym("probe_wide"), (t_newmethod)probe_wide_new, 0, sizeof(t_probe_wide),
                                 CLASS_DEFAULT, A_DEFFLOAT, A_DEFFLOAT, A_DEFFLOAT, A_DEFFLOAT, A_DEFFLOAT,
                                 A_DEFFLOAT, A_NULL);
}

/* plug-in bugs: calls on a null outlet or clock, and on what a freed probe left behind
   (kept by `remember`) */
t_pd *probe_kept;
t_outlet *probe_kept_outlet;
t_clock *probe_kept_clock;

void probe_remember(t_probe *x)
{
    probe_kept = &x->header.ob_pd;
    probe_kept_outlet = x->out;
    probe_kept_clock = x->clock;
}

void probe_misuse(t_probe *, t_symbol *what)
{
    const char *w = what->s_name;
    if (!strcmp(w, "outlet")) outlet_float(0, 1);
    else if (!strcmp(w, "clock")) clock_delay(0, 1);
    else if (!strcmp(w, "freed-outlet")) outlet_float(probe_kept_outlet, 1);
    else if (!strcmp(w, "freed-object")) pd_float(probe_kept, 1);
    else if (!strcmp(w, "freed-clock")) clock_delay(probe_kept_clock, 1);
    post("probe: misuse %s returned", w);
}

void probe_hostcalls(t_probe *x)
{
    post("probe: a line long enough to be kept outside the string itself");
    pd_error(x, "probe: an error line long enough to need the heap");
    outlet_float(x->out, 1);
    clock_delay(x->clock, 5);
    gensym("probe-a-symbol-made-while-counting");
    pd_findbyclass(gensym("probe-nothing-bound-here"), garray_class);
}

/* ---- probe_list: a class with nothing but a list method ---- */

struct t_probe_list {
    t_object header;
};

t_class *probe_list_class;

void *probe_list_new(void)
{
    return pd_new(probe_list_class);
}

/* made through an A_GIMME creator under a second name */
void *probe_list_gimme(t_symbol *s, int argc, t_atom *argv)
{
    startpost("probe_list: made as %s with %d:", s->s_name, argc);
    postatom(argc, argv);
    endpost();
    return pd_new(probe_list_class);
}

void probe_list_list(t_probe_list *, t_symbol *s, int argc, t_atom *argv)
{
    startpost("probe_list: selector %s, %d:", s ? s->s_name : "null", argc);
    postatom(argc, argv);
    endpost();
}

/* ---- probe_pair: a float inlet that stores and an inlet that runs a method ---- */

struct t_probe_pair {
    t_object header;
    t_float a;
};

t_class *probe_pair_class;

void *probe_pair_new(void)
{
    t_probe_pair *x = (t_probe_pair *)pd_new(probe_pair_class);
    floatinlet_new(&x->header, &x->a);
    inlet_new(&x->header, &x->header.ob_pd, &s_float, gensym("ft2"));
    return x;
}

void probe_pair_float(t_probe_pair *x, t_floatarg f)
{
    post("probe_pair: float %g with %g", f, x->a);
}

void probe_pair_ft2(t_probe_pair *, t_floatarg f)
{
    post("probe_pair: ft2 %g", f);
}

/* ---- probe_inlets: each kind of inlet that stores or forwards, and a float method that
   passes the number on plus one, so that connected to itself it feeds back forever ---- */

struct t_probe_inlets {
    t_object header;
    t_outlet *out;
    t_float f;
    t_symbol *s;
};

t_class *probe_inlets_class;

/* made as probe_inlets with an optional symbol, or as probe_named with a required one */
void *probe_inlets_new(t_symbol *s)
{
    t_probe_inlets *x = (t_probe_inlets *)pd_new(probe_inlets_class);
    x->out = outlet_new(&x->header, &s_float);
    floatinlet_new(&x->header, &x->f);
    symbolinlet_new(&x->header, &x->s);
    inlet_new(&x->header, &x->header.ob_pd, &s_float, gensym("ft"));
    inlet_new(&x->header, &x->header.ob_pd, &s_symbol, gensym("st"));
    inlet_new(&x->header, &x->header.ob_pd, &s_float, gensym("pair"));
    x->s = s;
    return x;
}

void probe_inlets_bang(t_probe_inlets *x)
{
    post("probe_inlets: f %g s '%s'", x->f, x->s->s_name);
}

void probe_inlets_float(t_probe_inlets *x, t_floatarg f)
{
    outlet_float(x->out, f + 1);
}

void probe_inlets_ft(t_probe_inlets *, t_floatarg f)
{
    post("probe_inlets: ft %g", f);
}

void probe_inlets_st(t_probe_inlets *, t_symbol *s)
{
    post("probe_inlets: st '%s'", s->s_name);
}

/* two numbers, the second optional: shows how many atoms a forwarding inlet passes on */
void probe_inlets_pair(t_probe_inlets *, t_floatarg a, t_floatarg b)
{
    post("probe_inlets: pair %g %g", a, b);
}

/* ---- probe~: set up through probe_tilde_setup, and says which file it was loaded from ---- */

struct t_probe_tilde {
    t_object header;
};

t_class *probe_tilde_class;

void *probe_tilde_new(void)
{
    return pd_new(probe_tilde_class);
}

/* The file the host opened, from the loader's own record of this function's address. */
void probe_tilde_where(t_probe_tilde *)
{
    char file[4096];
    probe_binaryfile(file, sizeof file);
    post("probe~: loaded from %s", file);
}

} // namespace

PDHOST_EXPORT void probe_tilde_setup(void)
{
    probe_tilde_class = class_new(gensym("probe~"), (t_newmethod)probe_tilde_new, 0,
                                  sizeof(t_probe_tilde), CLASS_DEFAULT, A_NULL);
    class_addmethod(probe_tilde_class, (t_method)probe_tilde_where, gensym("where"), A_NULL);
}

PDHOST_EXPORT void probe_setup(void)
{
    probe_class = class_new(gensym("probe"), (t_newmethod)probe_new, (t_method)probe_free,
                            sizeof(t_probe), CLASS_DEFAULT, A_DEFFLOAT, A_NULL);
    class_addfloat(probe_class, probe_float);
    struct { const char *sel; t_method fn; } plain[] = {
        {"record", (t_method)probe_record}, {"time", (t_method)probe_time},
        {"unset", (t_method)probe_unset}, {"console", (t_method)probe_console},
        {"canvas", (t_method)probe_canvas}, {"current", (t_method)probe_current}, {"sr", (t_method)probe_sr},
        {"hostcalls", (t_method)probe_hostcalls}, {"keepclock", (t_method)probe_keepclock},
        {"crashlater", (t_method)probe_crashlater},
        {"random", (t_method)probe_random}, {"msince", (t_method)probe_msince},
    };
    for (auto &m : plain) class_addmethod(probe_class, m.fn, gensym(m.sel), A_NULL);
    struct { const char *sel; t_method fn; } named[] = {
        {"bind", (t_method)probe_bind}, {"unbind", (t_method)probe_unbind},
        {"thing", (t_method)probe_thing}, {"misuse", (t_method)probe_misuse},
    };
    for (auto &m : named) class_addmethod(probe_class, m.fn, gensym(m.sel), A_SYMBOL, A_NULL);
    class_addmethod(probe_class, (t_method)probe_tell, gensym("tell"), A_SYMBOL, A_FLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_verbose, gensym("verbose"), A_FLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_logpost, gensym("logpost"), A_FLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_dsp, gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_crash, gensym("crash"), A_SYMBOL, A_DEFFLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_realtime, gensym("realtime"), A_FLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_addwide, gensym("addwide"), A_NULL);
    class_addmethod(probe_class, (t_method)probe_remember, gensym("remember"), A_NULL);
    class_addmethod(probe_class, (t_method)probe_delay, gensym("delay"), A_FLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_repeat, gensym("repeat"), A_FLOAT, A_FLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_trunc, gensym("trunc"), A_FLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_f, gensym("f"), A_FLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_s, gensym("s"), A_SYMBOL, A_NULL);
    class_addmethod(probe_class, (t_method)probe_df, gensym("df"), A_DEFFLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_ds, gensym("ds"), A_DEFSYM, A_NULL);
    class_addmethod(probe_class, (t_method)probe_mix, gensym("mix"), A_FLOAT, A_SYMBOL, A_FLOAT,
                    A_SYMBOL, A_DEFFLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_g, gensym("g"), A_GIMME, A_NULL);
    class_addmethod(probe_class, (t_method)probe_makefile, gensym("makefile"), A_SYMBOL, A_DEFFLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_open, gensym("open"), A_SYMBOL, A_DEFFLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_words, gensym("words"), A_SYMBOL, A_NULL);
    class_addmethod(probe_class, (t_method)probe_scale, gensym("scale"), A_SYMBOL, A_FLOAT, A_NULL);
    class_addmethod(probe_class, (t_method)probe_floats, gensym("floats"), A_SYMBOL, A_NULL);
    class_addmethod(probe_class, (t_method)probe_alloc, gensym("alloc"), A_SYMBOL, A_NULL);
    class_addmethod(probe_class, (t_method)probe_spin, gensym("spin"), A_FLOAT, A_NULL);

    probe_list_class = class_new(gensym("probe_list"), (t_newmethod)probe_list_new, 0,
                                 sizeof(t_probe_list), CLASS_DEFAULT, A_NULL);
    class_addlist(probe_list_class, probe_list_list);
    class_addcreator((t_newmethod)probe_list_gimme, gensym("probe_gimme"), A_GIMME, A_NULL);

    probe_pair_class = class_new(gensym("probe_pair"), (t_newmethod)probe_pair_new, 0,
                                 sizeof(t_probe_pair), CLASS_DEFAULT, A_NULL);
    class_addfloat(probe_pair_class, probe_pair_float);
    class_addmethod(probe_pair_class, (t_method)probe_pair_ft2, gensym("ft2"), A_FLOAT, A_NULL);

    probe_inlets_class = class_new(gensym("probe_inlets"), (t_newmethod)probe_inlets_new, 0,
                                   sizeof(t_probe_inlets), CLASS_DEFAULT, A_DEFSYM, A_NULL);
    class_addcreator((t_newmethod)probe_inlets_new, gensym("probe_named"), A_SYMBOL, A_NULL);
    class_addcreator((t_newmethod)probe_nothing_new, gensym("probe_nothing"), A_NULL);
    class_addbang(probe_inlets_class, probe_inlets_bang);
    class_addfloat(probe_inlets_class, probe_inlets_float);
    class_addmethod(probe_inlets_class, (t_method)probe_inlets_ft, gensym("ft"), A_FLOAT, A_NULL);
    class_addmethod(probe_inlets_class, (t_method)probe_inlets_st, gensym("st"), A_SYMBOL, A_NULL);
    class_addmethod(probe_inlets_class, (t_method)probe_inlets_pair, gensym("pair"), A_FLOAT, A_DEFFLOAT, A_NULL);
}
