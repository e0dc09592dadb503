/* Host arrays as the real host hands them out: t_word elements, found by name through
   pd_findbyclass, the float-vector accessor refused on 64-bit, redraws recorded. */
#include "internal.h"

using namespace hs;

static _class make_array_class()
{
    _class c{};
    c.name = gensym("array");
    return c;
}
/* The class of the host's arrays, fixed from the start. */
static _class array_class_record = make_array_class();
t_class *garray_class = &array_class_record;

_garray *hs::find_array(const std::string &name)
{
    t_symbol *s = gensym(name.c_str());
    for (const auto &a : state.run.arrays)
        if (a->name == s) return a.get();
    return nullptr;
}

extern "C" {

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
