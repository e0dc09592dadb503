/* Class registration as the real host does it: classes and their creators, the selector
   table of each, and the argument codes it accepts for a method. */
#include "internal.h"
#include "pdconfig.h"

using namespace hs;

t_class *hs::find_class(t_symbol *name, t_newmethod *creator, std::vector<t_atomtype> *args)
{
    for (HsCreator &c : state.creators) {
        if (c.name == name) {
            *creator = c.fn;
            *args = c.args;
            return c.cls;
        }
    }
    return nullptr;
}

static std::vector<t_atomtype> read_codes(t_atomtype first, va_list ap)
{
    std::vector<t_atomtype> codes;
    for (t_atomtype t = first; t != A_NULL; t = (t_atomtype)va_arg(ap, int)) {
        codes.push_back(t);
        if (codes.size() > 10) break;
    }
    return codes;
}

/* The real host type-checks at most MAXPDARG arguments: it says so and keeps the first
   ones, so the method still runs with them (atoms beyond them are dropped). */
static std::vector<t_atomtype> checked_codes(t_symbol *cls, std::vector<t_atomtype> codes)
{
    if (codes.size() > MAXPDARG && !(codes.size() == 1 && codes[0] == A_GIMME)) {
        record(hostsim::Kind::Error, state.context,
               std::string("class ") + (cls ? cls->s_name : "?") + ": sorry: only " + std::to_string(MAXPDARG) +
                   " args typechecked; use A_GIMME");
        codes.resize(MAXPDARG);
    }
    return codes;
}

static t_class *make_class(t_symbol *name, t_newmethod newfn, t_method freefn, size_t size,
                           int flags, std::vector<t_atomtype> codes)
{
    codes = checked_codes(name, codes);
    t_class *c = new _class{};
    c->name = name;
    c->newfn = newfn;
    c->freefn = freefn;
    c->size = size;
    c->flags = flags;
    c->newargs = codes;
    c->helpname = name;
    state.classes.push_back(c);
    if (newfn && name) state.creators.push_back(HsCreator{name, newfn, codes, c});
    return c;
}

/* The header renames class_new to class_new64 in a double-precision build; the host offers
   both names, and refuses the one compiled for the other float size, as the real host does. */
#undef class_new

static t_class *new_class(bool float64, t_symbol *name, t_newmethod newfn, t_method freefn,
                          size_t size, int flags, t_atomtype arg1, va_list ap)
{
    if (float64 != (PD_FLOATSIZE == 64)) {
        std::string sizes = std::string("compiled for ") + (float64 ? "64" : "32") + "-bit floats, the host runs " +
                            std::to_string(PD_FLOATSIZE) + "-bit";
        record(hostsim::Kind::HostError, nullptr, std::string(name ? name->s_name : "?") + ": " + sizes + "; not loaded");
        if (name) state.refused[name->s_name] = sizes;
        return nullptr;
    }
    return make_class(name, newfn, freefn, size, flags, read_codes(arg1, ap));
}

/* m_pd.h gives these functions a t_atomtype, an enum, as the last named parameter, which
   va_start takes through pdconfig.h's wrapper. */
extern "C" {

t_class *class_new(t_symbol *name, t_newmethod newmethod, t_method freemethod, size_t size,
                   int flags, t_atomtype arg1, ...)
{
    HostCode host;
    va_list ap;
    PDCONFIG_VA_START_ENUM(ap, arg1);
    t_class *c = new_class(false, name, newmethod, freemethod, size, flags, arg1, ap);
    va_end(ap);
    return c;
}

t_class *class_new64(t_symbol *name, t_newmethod newmethod, t_method freemethod, size_t size,
                     int flags, t_atomtype arg1, ...)
{
    HostCode host;
    va_list ap;
    PDCONFIG_VA_START_ENUM(ap, arg1);
    t_class *c = new_class(true, name, newmethod, freemethod, size, flags, arg1, ap);
    va_end(ap);
    return c;
}

void class_addcreator(t_newmethod newmethod, t_symbol *s, t_atomtype type1, ...)
{
    HostCode host;
    va_list ap;
    PDCONFIG_VA_START_ENUM(ap, type1);
    std::vector<t_atomtype> codes = read_codes(type1, ap);
    va_end(ap);
    /* the creator belongs to the class most recently made, as in the real host */
    t_class *c = state.classes.empty() ? nullptr : state.classes.back();
    codes = checked_codes(s, codes);
    state.creators.push_back(HsCreator{s, newmethod, codes, c});
}

/* Registration mistakes the real host refuses at setup; a plug-in that makes one has a
   method that will never run, so the host records it. */
static void bad_registration(t_class *c, t_symbol *sel, const char *why)
{
    record(hostsim::Kind::HostError, nullptr,
           std::string("class_addmethod: ") + class_getname(c) + "_" + sel->s_name + ": " + why);
}

static bool only(const std::vector<t_atomtype> &codes, t_atomtype t)
{
    return codes.size() == 1 && codes[0] == t;
}

void class_addmethod(t_class *c, t_method fn, t_symbol *sel, t_atomtype arg1, ...)
{
    HostCode host;
    if (!c) return;
    va_list ap;
    PDCONFIG_VA_START_ENUM(ap, arg1);
    std::vector<t_atomtype> codes = read_codes(arg1, ap);
    va_end(ap);
    /* the selectors with a slot of their own take exactly one signature each */
    struct { t_symbol *sel; t_method _class::*slot; bool ok; } slots[] = {
        {&s_bang, &_class::bangfn, codes.empty()},
        {&s_float, &_class::floatfn, only(codes, A_FLOAT)},
        {&s_symbol, &_class::symbolfn, only(codes, A_SYMBOL)},
        {&s_pointer, &_class::pointerfn, only(codes, A_POINTER)},
        {&s_list, &_class::listfn, only(codes, A_GIMME)},
        {&s_anything, &_class::anythingfn, only(codes, A_GIMME)},
    };
    for (auto &slot : slots) {
        if (sel != slot.sel) continue;
        if (slot.ok) c->*slot.slot = fn;
        else bad_registration(c, sel, "bad argument types");
        return;
    }
    bool gimme = only(codes, A_GIMME);
    codes = checked_codes(c->name, codes);
    for (t_atomtype t : codes)
        if (!gimme && t != A_FLOAT && t != A_SYMBOL && t != A_POINTER && t != A_DEFFLOAT && t != A_DEFSYM &&
            t != A_CANT)
            return bad_registration(c, sel, "bad argument types");
    for (HsMethod &m : c->methods) {
        if (m.sel == sel) { m.fn = fn; m.args = codes; return; }
    }
    c->methods.push_back(HsMethod{sel, fn, codes});
}

#undef class_addbang
#undef class_addpointer
#undef class_addsymbol
#undef class_addlist
#undef class_addanything

void class_addbang(t_class *c, t_method fn) { if (c) c->bangfn = fn; }
void class_addpointer(t_class *c, t_method fn) { if (c) c->pointerfn = fn; }
void class_doaddfloat(t_class *c, t_method fn) { if (c) c->floatfn = fn; }
void class_addsymbol(t_class *c, t_method fn) { if (c) c->symbolfn = fn; }
void class_addlist(t_class *c, t_method fn) { if (c) c->listfn = fn; }
void class_addanything(t_class *c, t_method fn) { if (c) c->anythingfn = fn; }
void class_sethelpsymbol(t_class *c, t_symbol *s) { if (c) c->helpname = s; }
void class_setwidget(t_class *, const t_widgetbehavior *) {}
void class_setparentwidget(t_class *, const t_parentwidgetbehavior *) {}
void class_setsavefn(t_class *c, t_savefn f) { if (c) c->savefn = f; }
t_savefn class_getsavefn(const t_class *c) { return c ? c->savefn : nullptr; }
void class_setpropertiesfn(t_class *c, t_propertiesfn f) { if (c) c->propertiesfn = f; }
t_propertiesfn class_getpropertiesfn(const t_class *c) { return c ? c->propertiesfn : nullptr; }
void class_setfreefn(t_class *, t_classfreefn) {}
void class_set_extern_dir(t_symbol *) {}
void class_setdrawcommand(t_class *) {}
int class_isdrawcommand(const t_class *) { return 0; }
const char *class_getname(const t_class *c) { return c && c->name ? c->name->s_name : ""; }
const char *class_gethelpname(const t_class *c) { return c && c->helpname ? c->helpname->s_name : ""; }
const char *class_gethelpdir(const t_class *) { return ""; }
void class_domainsignalin(t_class *, int) {}
/* Classes live as long as the process, as the plug-ins that made them stay loaded. */
void class_free(t_class *) {}

} // extern "C"
