/* Host arrays as the real host hands them out: t_word elements, found by name through
   pd_findbyclass, the float-vector accessor refused on 64-bit, redraws recorded. */
#include "internal.h"

using namespace hs;

static _class make_garray_class()
{
    _class c{};
    c.name = gensym("array");
    return c;
}
static _class g_garray_class_rec = make_garray_class();
t_class *garray_class = &g_garray_class_rec;

/* Never destroyed, like the host itself: what the plug-ins hold stays reachable to the end. */
static auto &g_bound = *new std::map<t_symbol *, std::vector<t_pd *>>;
static auto &g_arrays = *new std::vector<_garray *>;

/* Called once every instance is gone, so nothing bound is left alive. */
void hs::reset_arrays()
{
    g_bound.clear();
    for (_garray *a : g_arrays) delete a;
    g_arrays.clear();
}

static _garray *lookup(const std::string &name)
{
    t_symbol *s = gensym(name.c_str());
    for (_garray *a : g_arrays)
        if (a->name == s) return a;
    return nullptr;
}

extern "C" {

void pd_bind(t_pd *x, t_symbol *s)
{
    HostCode host;
    g_bound[s].push_back(x);
}

void pd_unbind(t_pd *x, t_symbol *s)
{
    HostCode host;
    auto &v = g_bound[s];
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == x) { v.erase(v.begin() + (long)i); break; }
}

t_pd *pd_findbyclass(t_symbol *s, const t_class *c)
{
    HostCode host;
    auto it = g_bound.find(s);
    if (it == g_bound.end()) return nullptr;
    t_pd *found = nullptr;
    int n = 0;
    for (t_pd *x : it->second) {
        if (*x == c) {
            if (!found) found = x;
            n++;
        }
    }
    if (n > 1) record(hostsim::Kind::Post, context, std::string("warning: ") + s->s_name + ": multiply defined");
    return found;
}

int garray_getfloatwords(t_garray *x, int *size, t_word **vec)
{
    HostCode host;
    if (!x->floats) {
        record(hostsim::Kind::Error, context, std::string(x->name->s_name) + ": needs floating-point 'y' field");
        return 0;
    }
    *size = (int)x->words.size();
    *vec = x->words.empty() ? nullptr : x->words.data();
    return 1;
}

/* The elements are t_words; only when a t_float is as wide (a double-precision host, or a
   32-bit host such as armv7) can they pass for a plain float vector. */
int garray_getfloatarray(t_garray *x, int *size, t_float **vec)
{
    HostCode host;
    if (sizeof(t_float) != sizeof(t_word)) {
        record(hostsim::Kind::Error, context,
               std::string(x->name->s_name) +
                   ": garray_getfloatarray() can't hand out a float vector when running 64-bit; use garray_getfloatwords()");
        return 0;
    }
    t_word *words;
    if (!garray_getfloatwords(x, size, &words)) return 0;
    *vec = (t_float *)words;
    return 1;
}

void garray_redraw(t_garray *x)
{
    HostCode host;
    record(hostsim::Kind::Redraw, context, x->name->s_name);
}

int garray_npoints(t_garray *x)
{
    return (int)x->words.size();
}

char *garray_vec(t_garray *x)
{
    return x->words.empty() ? nullptr : (char *)x->words.data();
}

void garray_resize_long(t_garray *x, long n)
{
    HostCode host;
    x->words.resize(n < 1 ? 1 : (size_t)n, t_word{});
}

void garray_resize(t_garray *x, t_floatarg f)
{
    garray_resize_long(x, (long)f);
}

void garray_usedindsp(t_garray *) {}
void garray_setsaveit(t_garray *, int) {}

} // extern "C"

namespace hostsim {

t_garray *array_new(const std::string &name, int n, bool floats)
{
    HostCode host;
    _garray *a = new _garray{garray_class, gensym(name.c_str()), {}, floats};
    a->words.resize(n > 0 ? (size_t)n : 0);
    for (t_word &w : a->words) w.w_float = 0;
    g_arrays.push_back(a);
    pd_bind(&a->pd, a->name);
    return a;
}

void array_resize(const std::string &name, int n)
{
    HostCode host;
    _garray *a = lookup(name);
    if (!a) return;
    t_word zero;
    zero.w_float = 0;
    a->words.resize(n > 0 ? (size_t)n : 0, zero);
}

void array_delete(const std::string &name)
{
    HostCode host;
    _garray *a = lookup(name);
    if (!a) return;
    pd_unbind(&a->pd, a->name);
    for (size_t i = 0; i < g_arrays.size(); i++)
        if (g_arrays[i] == a) { g_arrays.erase(g_arrays.begin() + (long)i); break; }
    delete a;
}

std::vector<t_word> *array_words(const std::string &name)
{
    _garray *a = lookup(name);
    return a ? &a->words : nullptr;
}

std::vector<t_float> array_values(const std::string &name)
{
    std::vector<t_float> out;
    _garray *a = lookup(name);
    if (a)
        for (const t_word &w : a->words) out.push_back(w.w_float);
    return out;
}

void array_set(const std::string &name, const std::vector<t_float> &values, int from)
{
    _garray *a = lookup(name);
    if (!a) return;
    for (size_t i = 0; i < values.size(); i++) {
        size_t k = (size_t)from + i;
        if (k < a->words.size()) a->words[k].w_float = values[i];
    }
}

} // namespace hostsim
