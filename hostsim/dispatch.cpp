/* Message dispatch as the real host does it: the method found by selector, the argument
   codes that refuse a message, the default handlers, and what the inlets after the first do. */
#include "internal.h"

using namespace hs;

/* What a message may be sent to: a live instance, an array, a list of bound objects. */
static bool receiver_ok(const t_pd *x, const char *call)
{
    if (!x) fatal(state.context, std::string(call) + " to a null object");
    else if (!instance(x) && !bound_object(x)) fatal(state.context, std::string(call) + " to a freed or unknown object");
    return x && (instance(x) || bound_object(x)) && !state.run.stopped;
}

static void no_method(t_pd *x, t_symbol *sel)
{
    record(hostsim::Kind::ObjectError, x,
           std::string((*x)->name->s_name) + ": no method for '" + sel->s_name + "'");
}

/* Calls the method for `sel` with the object first, then the arguments in declared order. */
static void call(t_pd *x, t_symbol *sel, t_method fn, HsArgs args)
{
    args.insert(args.begin(), hs_int((t_int)x));
    PluginCode plug(x, sel->s_name, (*x)->name ? (*x)->name->s_name : "?");
    hs_call_method(fn, (int)args.size(), args.data());
}

/* `named` is the selector the method is called for, `sel` the one it is handed (null for a
   bang, float or symbol that falls back on the list method). */
static void call_gimme(t_pd *x, t_symbol *named, t_method fn, t_symbol *sel, int argc, t_atom *argv)
{
    call(x, named, fn, {hs_int((t_int)sel), hs_int((t_int)argc), hs_int((t_int)argv)});
}

static void obj_list_spread(t_pd *x, int argc, t_atom *argv);

/* A bang, float or symbol that falls back on the list method arrives there with a null
   selector, as in the real host: a list method must not rely on its selector. */
static void dispatch_float(t_pd *x, t_float f)
{
    t_class *c = *x;
    t_atom a;
    SETFLOAT(&a, f);
    if (c->floatfn) call(x, &s_float, c->floatfn, {hs_float(f)});
    else if (c->listfn) call_gimme(x, &s_float, c->listfn, nullptr, 1, &a);
    else if (c->anythingfn) call_gimme(x, &s_float, c->anythingfn, &s_float, 1, &a);
    else no_method(x, &s_float);
}

static void dispatch_symbol(t_pd *x, t_symbol *s)
{
    t_class *c = *x;
    t_atom a;
    SETSYMBOL(&a, s);
    if (c->symbolfn) call(x, &s_symbol, c->symbolfn, {hs_int((t_int)s)});
    else if (c->listfn) call_gimme(x, &s_symbol, c->listfn, nullptr, 1, &a);
    else if (c->anythingfn) call_gimme(x, &s_symbol, c->anythingfn, &s_symbol, 1, &a);
    else no_method(x, &s_symbol);
}

static void dispatch_bang(t_pd *x)
{
    t_class *c = *x;
    if (c->bangfn) call(x, &s_bang, c->bangfn, {});
    else if (c->listfn) call_gimme(x, &s_bang, c->listfn, nullptr, 0, nullptr);
    else if (c->anythingfn) call_gimme(x, &s_bang, c->anythingfn, &s_bang, 0, nullptr);
    else no_method(x, &s_bang);
}

/* A list with no list method: empty to the bang method, one atom to the method of its
   type, then the anything method, and failing all that spread over the inlets. */
static void dispatch_list(t_pd *x, int argc, t_atom *argv)
{
    t_class *c = *x;
    if (c->listfn) return call_gimme(x, &s_list, c->listfn, &s_list, argc, argv);
    if (argc == 0 && c->bangfn) return dispatch_bang(x);
    if (argc == 1 && argv[0].a_type == A_FLOAT && c->floatfn) return dispatch_float(x, argv[0].a_w.w_float);
    if (argc == 1 && argv[0].a_type == A_SYMBOL && c->symbolfn) return dispatch_symbol(x, argv[0].a_w.w_symbol);
    if (c->anythingfn) return call_gimme(x, &s_list, c->anythingfn, &s_list, argc, argv);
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

/* The one converter from atoms to a call's arguments, for methods and creators alike: each
   code takes its atom or refuses the message. At creation the float 0 in a symbol slot is
   the empty symbol, as an unfilled $1 arrives. */
bool hs::method_args(const std::vector<t_atomtype> &codes, t_symbol *sel, int argc, t_atom *argv,
                     bool creation, HsArgs &args)
{
    if (codes.size() == 1 && codes[0] == A_GIMME) {
        args = {hs_int((t_int)sel), hs_int((t_int)argc), hs_int((t_int)argv)};
        return true;
    }
    int i = 0;
    for (t_atomtype t : codes) {
        bool have = i < argc;
        if (t == A_FLOAT || t == A_DEFFLOAT) {
            if ((t == A_FLOAT && !have) || (have && argv[i].a_type != A_FLOAT)) return false;
            args.push_back(hs_float(have ? argv[i].a_w.w_float : 0));
        } else if (t == A_SYMBOL || t == A_DEFSYM) {
            bool zero = creation && have && argv[i].a_type == A_FLOAT && argv[i].a_w.w_float == 0;
            if ((t == A_SYMBOL && !have) || (have && argv[i].a_type != A_SYMBOL && !zero)) return false;
            args.push_back(hs_int((t_int)(have && !zero ? argv[i].a_w.w_symbol : &s_)));
        } else if (t == A_POINTER) {
            if (!have || argv[i].a_type != A_POINTER) return false;
            args.push_back(hs_int((t_int)argv[i].a_w.w_gpointer));
        } else {
            return false;
        }
        i++;
    }
    return true;
}

/* A method's arguments come first in the call, after the object. */
static void dispatch_method(t_pd *x, const HsMethod &m, t_symbol *sel, int argc, t_atom *argv)
{
    HsArgs args;
    if (!method_args(m.args, sel, argc, argv, false, args)) return bad_arguments(x, sel);
    call(x, sel, m.fn, args);
}

/* The most recently bound first, as the real host keeps its list; an object unbound by an
   earlier receiver is skipped. */
static void dispatch_bindlist(t_pd *x, t_symbol *sel, int argc, t_atom *argv)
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
        return call(x, &s_pointer, c->pointerfn, {hs_int((t_int)argv[0].a_w.w_gpointer)});
    }
    for (const HsMethod &m : c->methods)
        if (m.sel == sel) return dispatch_method(x, m, sel, argc, argv);
    if (c->anythingfn) return call_gimme(x, sel, c->anythingfn, sel, argc, argv);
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
   message, taken from a list as above, as its own selector; one made for floats forwards a
   list of any length whole, and the method takes what its codes ask for. One made for
   no selector forwards everything unchanged. */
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
        if (in->s1 == &s_float && sel == &s_list) return hs::dispatch(in->dest, in->s2, argc, argv);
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
    hs::deliver(x, inlet, sel, std::vector<t_atom>(a, a + 1));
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
    if (fn || state.run.stopped) return fn ? fn : (t_gotfn)nullfn;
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

/* A message to an inlet of an instance, as a patch connection delivers it. */
void hs::deliver(t_pd *x, int inlet, t_symbol *sel, const std::vector<t_atom> &args)
{
    HostCode host;
    if (state.run.stopped) return;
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
        record(hostsim::Kind::HostError, nullptr, "connection to inlet " + std::to_string(inlet) + " of " + in->name + ", which has no such inlet");
        return;
    }
    inlet_receive(in->inlets[inlet - 1], sel, (int)argv.size(), av);
}
