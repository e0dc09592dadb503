/* Host arrays as the real host hands them out: t_word elements, found by name through
   pd_findbyclass, the float-vector accessor refused on 64-bit, redraws recorded; and the
   names objects bind to, each symbol's s_thing pointing at what is bound. */
#include "internal.h"

using namespace hs;

static _class make_host_class(const char *name)
{
    _class c{};
    c.name = gensym(name);
    return c;
}
/* The two classes of the host's own objects, fixed from the start. */
static _class array_class_record = make_host_class("array");
t_class *garray_class = &array_class_record;
static _class bindlist_class_record = make_host_class("bindlist");
t_class *hs::bindlist_class = &bindlist_class_record;

/* s_thing after a change: nothing, the one object bound, or the list of several. */
static void update_thing(t_symbol *s)
{
    std::vector<t_pd *> &v = state.run.bound[s];
    if (v.empty()) {
        s->s_thing = nullptr;
    } else if (v.size() == 1) {
        s->s_thing = v[0];
    } else {
        HsBindlist *&b = state.bindlists[s];
        if (!b) b = new HsBindlist{bindlist_class, s};
        s->s_thing = &b->pd;
    }
}

bool hs::bound_object(const void *x)
{
    for (const auto &a : state.run.arrays)
        if (&a->pd == x) return true;
    for (const auto &b : state.bindlists)
        if (&b.second->pd == x) return true;
    return false;
}

/* The most recently bound first, as the real host keeps its list; an object unbound by an
   earlier receiver is skipped. */
void hs::dispatch_bindlist(t_pd *x, t_symbol *sel, int argc, t_atom *argv)
{
    t_symbol *s = ((HsBindlist *)x)->name;
    std::vector<t_pd *> targets = state.run.bound[s];
    for (size_t i = targets.size(); i-- > 0;) {
        const std::vector<t_pd *> &now = state.run.bound[s];
        bool still = false;
        for (t_pd *y : now) still = still || y == targets[i];
        if (still) hs::dispatch(targets[i], sel, argc, argv);
    }
}

/* An instance freed while bound would leave its name pointing at freed memory. */
void hs::check_unbound(const void *x)
{
    for (auto &b : state.run.bound) {
        std::vector<t_pd *> &v = b.second;
        for (size_t i = v.size(); i-- > 0;) {
            if (v[i] != x) continue;
            record(hostsim::Kind::HostError, x,
                   hostsim::name_of(x) + " freed while bound to '" + b.first->s_name + "'; unbound");
            v.erase(v.begin() + (long)i);
            update_thing(b.first);
        }
    }
}

static _garray *lookup(const std::string &name)
{
    t_symbol *s = gensym(name.c_str());
    for (const auto &a : state.run.arrays)
        if (a->name == s) return a.get();
    return nullptr;
}

extern "C" {

void pd_bind(t_pd *x, t_symbol *s)
{
    HostCode host;
    state.run.bound[s].push_back(x);
    update_thing(s);
}

void pd_unbind(t_pd *x, t_symbol *s)
{
    HostCode host;
    auto &v = state.run.bound[s];
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == x) { v.erase(v.begin() + (long)i); break; }
    update_thing(s);
}

t_pd *pd_findbyclass(t_symbol *s, const t_class *c)
{
    HostCode host;
    if (!s->s_thing) return nullptr;
    if (*s->s_thing != bindlist_class) return *s->s_thing == c ? s->s_thing : nullptr;
    auto it = state.run.bound.find(s);
    if (it == state.run.bound.end()) return nullptr;
    t_pd *found = nullptr;
    int n = 0;
    for (t_pd *x : it->second) {
        if (*x == c) {
            if (!found) found = x;
            n++;
        }
    }
    if (n > 1) record(hostsim::Kind::Post, state.context, std::string("warning: ") + s->s_name + ": multiply defined");
    return found;
}

int garray_getfloatwords(t_garray *x, int *size, t_word **vec)
{
    HostCode host;
    if (!x->floats) {
        record(hostsim::Kind::Error, state.context, std::string(x->name->s_name) + ": needs floating-point 'y' field");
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
        record(hostsim::Kind::Error, state.context,
               std::string("An operation on the array '") + x->name->s_name +
                   "' failed since it uses garray_getfloatarray while running 64-bit!");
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
    record(hostsim::Kind::Redraw, state.context, x->name->s_name);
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
    state.run.arrays.emplace_back(a);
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
    auto &arrays = state.run.arrays;
    for (size_t i = 0; i < arrays.size(); i++)
        if (arrays[i].get() == a) { arrays.erase(arrays.begin() + (long)i); break; }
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
