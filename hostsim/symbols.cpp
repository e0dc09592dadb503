/* Symbols, atoms, the host's memory functions and the small global values of the header:
   everything a plug-in reads without side effects. */
#include "internal.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

using namespace hs;

extern "C" {

t_symbol s_pointer = {"pointer", nullptr, nullptr};
t_symbol s_float = {"float", nullptr, nullptr};
t_symbol s_symbol = {"symbol", nullptr, nullptr};
t_symbol s_bang = {"bang", nullptr, nullptr};
t_symbol s_list = {"list", nullptr, nullptr};
t_symbol s_anything = {"anything", nullptr, nullptr};
t_symbol s_signal = {"signal", nullptr, nullptr};
t_symbol s__N = {"#N", nullptr, nullptr};
t_symbol s__X = {"#X", nullptr, nullptr};
t_symbol s_x = {"x", nullptr, nullptr};
t_symbol s_y = {"y", nullptr, nullptr};
t_symbol s_ = {"", nullptr, nullptr};

t_pdinstance pd_maininstance;
t_pd pd_objectmaker = nullptr;
t_pd pd_canvasmaker = nullptr;
t_class *scalar_class = nullptr;
char sys_font[] = "DejaVu Sans Mono";
char sys_fontweight[] = "normal";
int pd_compatibilitylevel = 100000;
int sys_verbose = 0;
int canvas_dspstate = 0;
int (*sys_idlehook)(void) = nullptr;

t_symbol *gensym(const char *s)
{
    HostCode host;
    static auto &table = *new std::unordered_map<std::string, t_symbol *>; /* symbols are forever */
    if (table.empty()) {
        for (t_symbol *b : {&s_pointer, &s_float, &s_symbol, &s_bang, &s_list, &s_anything,
                            &s_signal, &s__N, &s__X, &s_x, &s_y, &s_})
            table[b->s_name] = b;
    }
    auto it = table.find(s);
    if (it != table.end()) return it->second;
    char *name = strdup(s);
    t_symbol *sym = new t_symbol{name, nullptr, nullptr};
    table[name] = sym;
    return sym;
}

t_float atom_getfloat(const t_atom *a)
{
    return a->a_type == A_FLOAT ? a->a_w.w_float : 0;
}

t_int atom_getint(const t_atom *a)
{
    /* The real host converts with a plain cast; on x86 (64- and 32-bit) a value out of
       t_int's range, or NaN, comes out as the "integer indefinite" value, the most negative
       t_int. limit is 2^63, or 2^31 where t_int is 32 bits. */
    const t_int most_negative = std::numeric_limits<t_int>::min();
    const double limit = -(double)most_negative;
    double f = atom_getfloat(a);
    if (!(f >= -limit && f < limit)) return most_negative;
    return (t_int)f;
}

/* Unlike atom_getsymbolarg, the real host answers a number here with the symbol "float". */
t_symbol *atom_getsymbol(const t_atom *a)
{
    return a->a_type == A_SYMBOL ? a->a_w.w_symbol : &s_float;
}

t_symbol *atom_gensym(const t_atom *a)
{
    if (a->a_type == A_SYMBOL) return a->a_w.w_symbol;
    char buf[64];
    if (a->a_type == A_FLOAT) snprintf(buf, sizeof buf, "%g", (double)a->a_w.w_float);
    else strcpy(buf, "???");
    return gensym(buf);
}

t_float atom_getfloatarg(int which, int argc, const t_atom *argv)
{
    if (argc <= which || which < 0) return 0;
    return atom_getfloat(argv + which);
}

t_int atom_getintarg(int which, int argc, const t_atom *argv)
{
    if (argc <= which || which < 0) return 0;
    return atom_getint(argv + which);
}

t_symbol *atom_getsymbolarg(int which, int argc, const t_atom *argv)
{
    if (argc <= which || which < 0) return &s_;
    return argv[which].a_type == A_SYMBOL ? argv[which].a_w.w_symbol : &s_;
}

void atom_string(const t_atom *a, char *buf, unsigned int bufsize)
{
    if (!bufsize) return;
    if (a->a_type == A_FLOAT) snprintf(buf, bufsize, PD_FLOATSIZE == 32 ? "%g" : "%.14g", (double)a->a_w.w_float);
    else if (a->a_type == A_SYMBOL) snprintf(buf, bufsize, "%s", a->a_w.w_symbol->s_name);
    else snprintf(buf, bufsize, "%s", "???");
}

/* The plug-in's own requests for memory: counted like any allocation it makes. */
void *getbytes(size_t nbytes)
{
    if (nbytes < 1) nbytes = 1;
    return hs::plugin_calloc(nbytes, 1);
}

void *getzbytes(size_t nbytes)
{
    return getbytes(nbytes);
}

void *copybytes(const void *src, size_t nbytes)
{
    void *p = getbytes(nbytes);
    if (p && nbytes) memcpy(p, src, nbytes);
    return p;
}

void freebytes(void *x, size_t)
{
    free(x);
}

/* Grown memory comes zeroed, as everything the host hands out does. */
void *resizebytes(void *x, size_t oldsize, size_t newsize)
{
    if (newsize < 1) newsize = 1;
    char *p = (char *)hs::plugin_realloc(x, newsize);
    if (p && newsize > oldsize) memset(p + oldsize, 0, newsize - oldsize);
    return p;
}

void nullfn(void) {}

/* The host's unit conversions: MIDI pitch and Hz, and decibels where 100 dB is unity. */
#define HS_LOGTEN 2.302585092994046

t_float mtof(t_float f)
{
    if (f <= -1500) return 0;
    if (f > 1499) f = 1499;
    return (t_float)(8.17579891564 * exp(.0577622650 * f));
}

t_float ftom(t_float f)
{
    return f > 0 ? (t_float)(17.3123405046 * log(.12231220585 * f)) : -1500;
}

static t_float todb(t_float f, double scale)
{
    if (f <= 0) return 0;
    double v = 100 + scale / HS_LOGTEN * log(f);
    return (t_float)(v < 0 ? 0 : v);
}

static t_float fromdb(t_float f, double scale, double top)
{
    if (f <= 0) return 0;
    if (f > top) f = (t_float)top;
    return (t_float)exp(HS_LOGTEN / scale * (f - 100.));
}

t_float powtodb(t_float f) { return todb(f, 10); }
t_float rmstodb(t_float f) { return todb(f, 20); }
t_float dbtopow(t_float f) { return fromdb(f, 10, 870); }
t_float dbtorms(t_float f) { return fromdb(f, 20, 485); }

int ilog2(int n)
{
    int r = -1;
    if (n <= 0) return 0;
    while (n) { r++; n >>= 1; }
    return r;
}

t_float sys_getsr(void)
{
    return state.run.samplerate;
}

int sys_getblksize(void)
{
    return 64;
}

int sys_get_inchannels(void) { return 2; }
int sys_get_outchannels(void) { return 2; }
int pd_getdspstate(void) { return 0; }

void sys_getversion(int *major, int *minor, int *bugfix)
{
    if (major) *major = PD_MAJOR_VERSION;
    if (minor) *minor = PD_MINOR_VERSION;
    if (bugfix) *bugfix = PD_BUGFIX_VERSION;
}

/* Wall-clock seconds since the host started (since this program was loaded). */
double sys_getrealtime(void)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - state.started).count();
}

int sys_isabsolutepath(const char *dir)
{
    return dir && hs::is_absolute(dir);
}

void sys_vgui(const char *, ...) {}
void sys_gui(const char *) {}
void sys_lock(void) {}
void sys_unlock(void) {}
int sys_trylock(void) { return 1; }

} // extern "C"
