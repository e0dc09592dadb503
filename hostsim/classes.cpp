/* Classes, instances, inlets, outlets and message dispatch, as the real host does them:
   selector tables, argument codes that refuse a message, and the default handlers. */
#include "internal.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

using namespace hs;


static std::vector<t_class *> &classes()
{
    static auto &list = *new std::vector<t_class *>; /* classes live as long as the process */
    return list;
}

struct HsCreator {
    t_symbol *name;
    t_newmethod fn;
    std::vector<t_atomtype> args;
    t_class *cls;
};

static std::vector<HsCreator> &creators()
{
    static auto &list = *new std::vector<HsCreator>;
    return list;
}

t_class *hs::find_class(t_symbol *name, t_newmethod *creator, std::vector<t_atomtype> *args)
{
    for (HsCreator &c : creators()) {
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
        record(hostsim::Kind::Error, context,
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
    classes().push_back(c);
    if (newfn && name) creators().push_back(HsCreator{name, newfn, codes, c});
    return c;
}

/* The header renames class_new to class_new64 in a double-precision build; the host offers
   both names, and refuses the one compiled for the other float size, as the real host does. */
#undef class_new

static t_class *new_class(bool float64, t_symbol *name, t_newmethod newfn, t_method freefn,
                          size_t size, int flags, t_atomtype arg1, va_list ap)
{
    if (float64 != (PD_FLOATSIZE == 64)) {
        record(hostsim::Kind::HostError, nullptr,
               std::string(name ? name->s_name : "?") + ": compiled for " + (float64 ? "64" : "32") +
                   "-bit floats, the host runs " + std::to_string(PD_FLOATSIZE) + "-bit; not loaded");
        return nullptr;
    }
    return make_class(name, newfn, freefn, size, flags, read_codes(arg1, ap));
}

/* Outlets of live instances: a call on any other would be on freed memory in the real host.
   Those of freed instances are kept until reset, so that no new outlet takes the address. */
static auto &g_outlets = *new std::unordered_set<const void *>;
static auto &g_dead_outlets = *new std::vector<_outlet *>;

void hs::reset_outlets()
{
    for (_outlet *o : g_dead_outlets) delete o;
    g_dead_outlets.clear();
}

static bool outlet_ok(const t_outlet *x, const char *call)
{
    if (!x) fatal(context, std::string(call) + " on a null outlet");
    else if (!g_outlets.count(x)) fatal(context, std::string(call) + " on an outlet of a freed instance, or never made");
    return x && g_outlets.count(x) && !stopped;
}

/* What a message may be sent to: a live instance, an array, a list of bound objects. */
static bool receiver_ok(const t_pd *x, const char *call)
{
    if (!x) fatal(context, std::string(call) + " to a null object");
    else if (!instance(x) && !bound_object(x)) fatal(context, std::string(call) + " to a freed or unknown object");
    return x && (instance(x) || bound_object(x)) && !stopped;
}

/* m_pd.h gives these functions a t_atomtype, an enum, as the last named parameter; C++ counts
   an enum among the promoted types va_start warns about, but every target here passes it as
   the int it is, so the warning is silenced for these four va_start calls only. */
#ifdef __clang__
#define VA_START_AFTER_ATOMTYPE(ap, last)                                        \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wvarargs\"") \
    va_start(ap, last) _Pragma("clang diagnostic pop")
#else
#define VA_START_AFTER_ATOMTYPE(ap, last) va_start(ap, last)
#endif

extern "C" {

t_class *class_new(t_symbol *name, t_newmethod newmethod, t_method freemethod, size_t size,
                   int flags, t_atomtype arg1, ...)
{
    HostCode host;
    va_list ap;
    VA_START_AFTER_ATOMTYPE(ap, arg1);
    t_class *c = new_class(false, name, newmethod, freemethod, size, flags, arg1, ap);
    va_end(ap);
    return c;
}

t_class *class_new64(t_symbol *name, t_newmethod newmethod, t_method freemethod, size_t size,
                     int flags, t_atomtype arg1, ...)
{
    HostCode host;
    va_list ap;
    VA_START_AFTER_ATOMTYPE(ap, arg1);
    t_class *c = new_class(true, name, newmethod, freemethod, size, flags, arg1, ap);
    va_end(ap);
    return c;
}

void class_addcreator(t_newmethod newmethod, t_symbol *s, t_atomtype type1, ...)
{
    HostCode host;
    va_list ap;
    VA_START_AFTER_ATOMTYPE(ap, type1);
    std::vector<t_atomtype> codes = read_codes(type1, ap);
    va_end(ap);
    /* the creator belongs to the class most recently made, as in the real host */
    t_class *c = classes().empty() ? nullptr : classes().back();
    codes = checked_codes(s, codes);
    creators().push_back(HsCreator{s, newmethod, codes, c});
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
    VA_START_AFTER_ATOMTYPE(ap, arg1);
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
        if (!gimme && t != A_FLOAT && t != A_SYMBOL && t != A_POINTER && t != A_DEFFLOAT && t != A_DEFSYM)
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

t_object *pd_checkobject(t_pd *x)
{
    HostCode host;
    return instance(x) ? (t_object *)x : nullptr;
}

t_pd *pd_new(t_class *cls)
{
    HostCode host;
    t_pd *x = (t_pd *)calloc(1, cls->size < sizeof(t_pd) ? sizeof(t_pd) : cls->size);
    *x = cls;
    HsInstance *in = new HsInstance{x, cls, next_name, {}, {}};
    next_name.clear(); /* a creator making helper objects names only the first */
    hs::instances_list().push_back(in);
    context = x;
    return x;
}

void pd_free(t_pd *x)
{
    HostCode host;
    HsInstance *in = instance(x);
    if (!in) return;
    t_class *c = in->cls;
    if (c->freefn) {
        PluginCode plug(x);
        hs_arg a = hs_int((t_int)x);
        hs_call_method(c->freefn, 1, &a);
    }
    check_clocks_freed(x);
    check_unbound(x);
    /* drop connections into this instance */
    for (HsInstance *other : hs::instances_list())
        for (_outlet *o : other->outlets)
            for (size_t i = o->conns.size(); i-- > 0;)
                if (o->conns[i].dst == x) o->conns.erase(o->conns.begin() + (long)i);
    for (_outlet *o : in->outlets) {
        g_outlets.erase(o);
        o->conns.clear();
        g_dead_outlets.push_back(o);
    }
    for (_inlet *i : in->inlets) delete i;
    auto &list = hs::instances_list();
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == in) { list.erase(list.begin() + (long)i); break; }
    delete in;
    free(x);
}

t_pd *pd_newest(void)
{
    auto &list = hs::instances_list();
    return list.empty() ? nullptr : list.back()->x;
}

t_outlet *outlet_new(t_object *owner, t_symbol *s)
{
    HostCode host;
    HsInstance *in = instance(owner);
    if (!in) return nullptr;
    _outlet *o = new _outlet{owner, (int)in->outlets.size(), s, {}};
    in->outlets.push_back(o);
    g_outlets.insert(o);
    return o;
}

void outlet_free(t_outlet *) {}

t_symbol *outlet_getsymbol(t_outlet *x)
{
    HostCode host;
    return outlet_ok(x, "outlet_getsymbol") ? x->type : &s_;
}

void outlet_bang(t_outlet *x)
{
    HostCode host;
    if (!outlet_ok(x, "outlet_bang")) return;
    record_outlet(x, &s_bang, 0, nullptr);
}

void outlet_float(t_outlet *x, t_float f)
{
    HostCode host;
    if (!outlet_ok(x, "outlet_float")) return;
    t_atom a;
    SETFLOAT(&a, f);
    record_outlet(x, &s_float, 1, &a);
}

void outlet_symbol(t_outlet *x, t_symbol *s)
{
    HostCode host;
    if (!outlet_ok(x, "outlet_symbol")) return;
    t_atom a;
    SETSYMBOL(&a, s);
    record_outlet(x, &s_symbol, 1, &a);
}

void outlet_pointer(t_outlet *x, t_gpointer *)
{
    HostCode host;
    if (!outlet_ok(x, "outlet_pointer")) return;
    record_outlet(x, &s_pointer, 0, nullptr);
}

void outlet_list(t_outlet *x, t_symbol *, int argc, t_atom *argv)
{
    HostCode host;
    if (!outlet_ok(x, "outlet_list")) return;
    record_outlet(x, &s_list, argc, argv);
}

void outlet_anything(t_outlet *x, t_symbol *s, int argc, t_atom *argv)
{
    HostCode host;
    if (!outlet_ok(x, "outlet_anything")) return;
    record_outlet(x, s, argc, argv);
}

static _inlet *add_inlet(t_object *owner)
{
    HsInstance *in = instance(owner);
    if (!in) return nullptr;
    _inlet *i = new _inlet{owner, 1 + (int)in->inlets.size(), nullptr, nullptr, nullptr, nullptr, nullptr};
    in->inlets.push_back(i);
    return i;
}

t_inlet *floatinlet_new(t_object *owner, t_float *fp)
{
    HostCode host;
    _inlet *i = add_inlet(owner);
    if (i) i->fp = fp;
    return i;
}

t_inlet *symbolinlet_new(t_object *owner, t_symbol **sp)
{
    HostCode host;
    _inlet *i = add_inlet(owner);
    if (i) i->sp = sp;
    return i;
}

t_inlet *pointerinlet_new(t_object *owner, t_gpointer *)
{
    HostCode host;
    return add_inlet(owner);
}

t_inlet *inlet_new(t_object *owner, t_pd *dest, t_symbol *s1, t_symbol *s2)
{
    HostCode host;
    _inlet *i = add_inlet(owner);
    if (i) {
        i->dest = dest;
        i->s1 = s1;
        i->s2 = s2;
    }
    return i;
}

void inlet_free(t_inlet *) {}

} // extern "C"

/* ---- dispatch ---- */

static void no_method(t_pd *x, t_symbol *sel)
{
    record(hostsim::Kind::ObjectError, x,
           std::string((*x)->name->s_name) + ": no method for '" + sel->s_name + "'");
}

/* Calls a method with the object first, then the arguments in declared order. */
static void call(t_pd *x, t_method fn, HsArgs args)
{
    args.insert(args.begin(), hs_int((t_int)x));
    PluginCode plug(x);
    hs_call_method(fn, (int)args.size(), args.data());
}

static void call_gimme(t_pd *x, t_method fn, t_symbol *sel, int argc, t_atom *argv)
{
    call(x, fn, {hs_int((t_int)sel), hs_int((t_int)argc), hs_int((t_int)argv)});
}

static void obj_list_spread(t_pd *x, int argc, t_atom *argv);

/* A bang, float or symbol that falls back on the list method arrives there with a null
   selector, as in the real host: a list method must not rely on its selector. */
static void dispatch_float(t_pd *x, t_float f)
{
    t_class *c = *x;
    t_atom a;
    SETFLOAT(&a, f);
    if (c->floatfn) call(x, c->floatfn, {hs_float(f)});
    else if (c->listfn) call_gimme(x, c->listfn, nullptr, 1, &a);
    else if (c->anythingfn) call_gimme(x, c->anythingfn, &s_float, 1, &a);
    else no_method(x, &s_float);
}

static void dispatch_symbol(t_pd *x, t_symbol *s)
{
    t_class *c = *x;
    t_atom a;
    SETSYMBOL(&a, s);
    if (c->symbolfn) call(x, c->symbolfn, {hs_int((t_int)s)});
    else if (c->listfn) call_gimme(x, c->listfn, nullptr, 1, &a);
    else if (c->anythingfn) call_gimme(x, c->anythingfn, &s_symbol, 1, &a);
    else no_method(x, &s_symbol);
}

static void dispatch_bang(t_pd *x)
{
    t_class *c = *x;
    if (c->bangfn) call(x, c->bangfn, {});
    else if (c->listfn) call_gimme(x, c->listfn, nullptr, 0, nullptr);
    else if (c->anythingfn) call_gimme(x, c->anythingfn, &s_bang, 0, nullptr);
    else no_method(x, &s_bang);
}

/* A list with no list method: empty to the bang method, one atom to the method of its
   type, then the anything method, and failing all that spread over the inlets. */
static void dispatch_list(t_pd *x, int argc, t_atom *argv)
{
    t_class *c = *x;
    if (c->listfn) return call_gimme(x, c->listfn, &s_list, argc, argv);
    if (argc == 0 && c->bangfn) return dispatch_bang(x);
    if (argc == 1 && argv[0].a_type == A_FLOAT && c->floatfn) return dispatch_float(x, argv[0].a_w.w_float);
    if (argc == 1 && argv[0].a_type == A_SYMBOL && c->symbolfn) return dispatch_symbol(x, argv[0].a_w.w_symbol);
    if (c->anythingfn) return call_gimme(x, c->anythingfn, &s_list, argc, argv);
    if (argc == 0) return dispatch_bang(x);
    obj_list_spread(x, argc, argv);
}

static void bad_arguments_to(const void *x, t_symbol *sel, const char *name)
{
    record(hostsim::Kind::ObjectError, x,
           std::string("Bad arguments for message '") + sel->s_name + "' to object '" + name + "'");
}

static void bad_arguments(t_pd *x, t_symbol *sel)
{
    bad_arguments_to(x, sel, (*x)->name->s_name);
}

static void dispatch_method(t_pd *x, const HsMethod &m, t_symbol *sel, int argc, t_atom *argv)
{
    if (m.args.size() == 1 && m.args[0] == A_GIMME) {
        call_gimme(x, m.fn, sel, argc, argv);
        return;
    }
    HsArgs args;
    int i = 0;
    for (t_atomtype t : m.args) {
        bool have = i < argc;
        switch (t) {
        case A_FLOAT:
        case A_DEFFLOAT:
            if ((t == A_FLOAT && !have) || (have && argv[i].a_type != A_FLOAT)) return bad_arguments(x, sel);
            args.push_back(hs_float(have ? argv[i].a_w.w_float : 0));
            break;
        case A_SYMBOL:
        case A_DEFSYM:
            if ((t == A_SYMBOL && !have) || (have && argv[i].a_type != A_SYMBOL)) return bad_arguments(x, sel);
            args.push_back(hs_int((t_int)(have ? argv[i].a_w.w_symbol : &s_)));
            break;
        case A_POINTER:
            if (!have || argv[i].a_type != A_POINTER) return bad_arguments(x, sel);
            args.push_back(hs_int((t_int)argv[i].a_w.w_gpointer));
            break;
        default:
            return bad_arguments(x, sel);
        }
        i++;
    }
    call(x, m.fn, args);
}

void hs::dispatch(t_pd *x, t_symbol *sel, int argc, t_atom *argv)
{
    t_class *c = *x;
    if (c == bindlist_class) return dispatch_bindlist(x, sel, argc, argv);
    if (sel == &s_float) {
        if (argc >= 1 && argv[0].a_type != A_FLOAT) return bad_arguments(x, sel);
        return dispatch_float(x, argc >= 1 ? argv[0].a_w.w_float : 0);
    }
    if (sel == &s_bang) return dispatch_bang(x);
    if (sel == &s_symbol) {
        t_symbol *s = (argc >= 1 && argv[0].a_type == A_SYMBOL) ? argv[0].a_w.w_symbol : &s_;
        return dispatch_symbol(x, s);
    }
    if (sel == &s_list) return dispatch_list(x, argc, argv);
    if (sel == &s_pointer && c->pointerfn) {
        if (argc < 1 || argv[0].a_type != A_POINTER) return bad_arguments(x, sel);
        return call(x, c->pointerfn, {hs_int((t_int)argv[0].a_w.w_gpointer)});
    }
    for (const HsMethod &m : c->methods)
        if (m.sel == sel) return dispatch_method(x, m, sel, argc, argv);
    if (c->anythingfn) return call_gimme(x, c->anythingfn, sel, argc, argv);
    no_method(x, sel);
}

/* What a receiver with a method for one selector only makes of a list, by the host's
   defaults: no atoms is a bang, one atom is a float or a symbol, more stay a list. */
static t_symbol *list_as(t_symbol *sel, int argc, const t_atom *argv)
{
    if (sel != &s_list) return sel;
    if (argc == 0) return &s_bang;
    if (argc == 1) return argv[0].a_type == A_FLOAT ? &s_float : argv[0].a_type == A_SYMBOL ? &s_symbol : sel;
    return sel;
}

static void inlet_no_method(_inlet *in, t_symbol *sel)
{
    record(hostsim::Kind::ObjectError, in->owner, std::string("inlet: no method for '") + sel->s_name + "'");
}

/* A message arriving at an inlet after the main one. A float inlet has a float method
   only, storing the first atom (none stores 0); a symbol inlet a symbol method only (none
   stores the empty symbol). An inlet made with inlet_new for one selector forwards that
   message, taken from a list as above, as its own selector; one made for no selector
   forwards everything unchanged. */
static void inlet_receive(_inlet *in, t_symbol *sel, int argc, t_atom *argv)
{
    t_symbol *as = list_as(sel, argc, argv);
    if (in->fp) {
        if (as != &s_float) return inlet_no_method(in, as);
        if (argc >= 1 && argv[0].a_type != A_FLOAT) return bad_arguments_to(in->owner, sel, "inlet");
        *in->fp = argc >= 1 ? argv[0].a_w.w_float : 0;
        return;
    }
    if (in->sp) {
        if (as != &s_symbol) return inlet_no_method(in, as);
        *in->sp = argc >= 1 && argv[0].a_type == A_SYMBOL ? argv[0].a_w.w_symbol : &s_;
        return;
    }
    if (in->dest) {
        if (!in->s1 || in->s1 == &s_) return hs::dispatch(in->dest, sel, argc, argv);
        if (in->s1 == sel && sel != &s_float && sel != &s_symbol) return hs::dispatch(in->dest, in->s2, argc, argv);
        if (in->s1 == as && as == &s_float) {
            if (argc >= 1 && argv[0].a_type != A_FLOAT) return bad_arguments_to(in->owner, sel, "inlet");
            t_atom a;
            SETFLOAT(&a, argc >= 1 ? argv[0].a_w.w_float : 0);
            return hs::dispatch(in->dest, in->s2, 1, &a);
        }
        if (in->s1 == as && as == &s_symbol) {
            t_atom a;
            SETSYMBOL(&a, argc >= 1 && argv[0].a_type == A_SYMBOL ? argv[0].a_w.w_symbol : &s_);
            return hs::dispatch(in->dest, in->s2, 1, &a);
        }
        if (in->s1 == as && as == &s_bang) return hs::dispatch(in->dest, in->s2, 0, nullptr);
        record(hostsim::Kind::ObjectError, in->owner,
               std::string("inlet: expected '") + in->s1->s_name + "' but got '" + sel->s_name + "'");
        return;
    }
    inlet_no_method(in, sel);
}

static void deliver_atom(t_pd *x, int inlet, t_atom *a)
{
    t_symbol *sel = a->a_type == A_FLOAT ? &s_float : &s_symbol;
    hostsim::send(x, inlet, sel, std::vector<t_atom>(a, a + 1));
}

/* A list to an object without a list method: atoms 1.. to the inlets left to right,
   then atom 0 to the main inlet. */
static void obj_list_spread(t_pd *x, int argc, t_atom *argv)
{
    HsInstance *in = instance(x);
    int ninlets = in ? (int)in->inlets.size() : 0;
    for (int i = 1; i < argc && i <= ninlets; i++) deliver_atom(x, i, &argv[i]);
    deliver_atom(x, 0, &argv[0]);
}

extern "C" {

void obj_list(t_object *x, t_symbol *, int argc, t_atom *argv)
{
    HostCode host;
    obj_list_spread((t_pd *)x, argc, argv);
}

void pd_typedmess(t_pd *x, t_symbol *s, int argc, t_atom *argv)
{
    HostCode host;
    if (!receiver_ok(x, "pd_typedmess")) return;
    hs::dispatch(x, s, argc, argv);
}

void pd_vmess(t_pd *x, t_symbol *sel, const char *fmt, ...)
{
    HostCode host;
    if (!receiver_ok(x, "pd_vmess")) return;
    std::vector<t_atom> atoms;
    va_list ap;
    va_start(ap, fmt);
    for (const char *f = fmt; *f && atoms.size() < MAXPDARG; f++) {
        t_atom a;
        switch (*f) {
        case 'f': SETFLOAT(&a, (t_float)va_arg(ap, double)); break;
        case 'i': SETFLOAT(&a, (t_float)va_arg(ap, t_int)); break;
        case 's': SETSYMBOL(&a, va_arg(ap, t_symbol *)); break;
        case 'p': SETPOINTER(&a, va_arg(ap, t_gpointer *)); break;
        default: continue;
        }
        atoms.push_back(a);
    }
    va_end(ap);
    hs::dispatch(x, sel, (int)atoms.size(), atoms.empty() ? nullptr : atoms.data());
}

void pd_forwardmess(t_pd *x, int argc, t_atom *argv)
{
    HostCode host;
    if (!receiver_ok(x, "pd_forwardmess")) return;
    if (argc && argv[0].a_type == A_SYMBOL) hs::dispatch(x, argv[0].a_w.w_symbol, argc - 1, argv + 1);
}

/* The method registered for a selector, looked up without checking arguments. */
t_gotfn zgetfn(const t_pd *x, t_symbol *s)
{
    HostCode host;
    if (!receiver_ok(x, "zgetfn")) return nullptr;
    for (const HsMethod &m : (*x)->methods)
        if (m.sel == s) return (t_gotfn)m.fn;
    return nullptr;
}

t_gotfn getfn(const t_pd *x, t_symbol *s)
{
    t_gotfn fn = zgetfn(x, s);
    if (fn || stopped) return fn ? fn : (t_gotfn)nullfn;
    HostCode host;
    no_method((t_pd *)x, s);
    return (t_gotfn)nullfn;
}

void pd_pointer(t_pd *x, t_gpointer *gp)
{
    HostCode host;
    if (!receiver_ok(x, "pd_pointer")) return;
    t_atom a;
    SETPOINTER(&a, gp);
    hs::dispatch(x, &s_pointer, 1, &a);
}

void pd_bang(t_pd *x)
{
    HostCode host;
    if (!receiver_ok(x, "pd_bang")) return;
    hs::dispatch(x, &s_bang, 0, nullptr);
}

void pd_float(t_pd *x, t_float f)
{
    HostCode host;
    if (!receiver_ok(x, "pd_float")) return;
    t_atom a;
    SETFLOAT(&a, f);
    hs::dispatch(x, &s_float, 1, &a);
}

void pd_symbol(t_pd *x, t_symbol *s)
{
    HostCode host;
    if (!receiver_ok(x, "pd_symbol")) return;
    t_atom a;
    SETSYMBOL(&a, s);
    hs::dispatch(x, &s_symbol, 1, &a);
}

void pd_list(t_pd *x, t_symbol *, int argc, t_atom *argv)
{
    HostCode host;
    if (!receiver_ok(x, "pd_list")) return;
    hs::dispatch(x, &s_list, argc, argv);
}

void pd_anything(t_pd *x, t_symbol *s, int argc, t_atom *argv)
{
    HostCode host;
    if (!receiver_ok(x, "pd_anything")) return;
    hs::dispatch(x, s, argc, argv);
}

} // extern "C"

namespace hostsim {

void send(t_pd *x, int inlet, t_symbol *sel, const std::vector<t_atom> &args)
{
    HostCode host;
    if (hs::stopped) return;
    HsInstance *in = instance(x);
    if (!in) {
        fatal(nullptr, std::string("message '") + sel->s_name + "' to a freed or unknown object");
        return;
    }
    std::vector<t_atom> argv(args);
    t_atom *av = argv.empty() ? nullptr : argv.data();
    if (inlet == 0) {
        hs::dispatch(x, sel, (int)argv.size(), av);
        return;
    }
    if (inlet < 0 || inlet > (int)in->inlets.size()) {
        record(Kind::HostError, nullptr, "connection to inlet " + std::to_string(inlet) + " of " + in->name + ", which has no such inlet");
        return;
    }
    inlet_receive(in->inlets[inlet - 1], sel, (int)argv.size(), av);
}

} // namespace hostsim
