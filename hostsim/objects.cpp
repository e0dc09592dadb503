/* Objects as the real host makes them: instances, their outlets, which call every
   receiver before they return, and their inlets after the main one. */
#include "internal.h"

#include <cstdlib>

using namespace hs;

// Keeps the live instances with their outlets and inlets, and carries what plug-ins send from
// outlet to receiver. The instance list in state.run is the shared ground: outlets and inlets are
// attached by finding their owner's address in it, so pd_new has to come first. A send is checked
// here, then record_outlet keeps it as an event and calls the connected receivers in order, which
// may send again before it returns. pd_free undoes all this and leaves no connection pointing at
// the freed instance.
static bool outlet_ok(const t_outlet *x, const char *call)
{
    if (!x) fatal(state.context, std::string(call) + " on a null outlet");
    else if (!state.run.outlets.count(x)) fatal(state.context, std::string(call) + " on an outlet of a freed instance, or never made");
    // fatal returns to its caller, so the tests are repeated; once the run has stopped, good
    // outlets are refused too.
    return x && state.run.outlets.count(x) && !state.run.stopped;
}

/* The real host counts nested outlet calls and drops the one past a fixed depth with an
   error line, so that a patch feeding back into itself stops instead of overflowing the
   stack. */
static void record_outlet(_outlet *o, t_symbol *sel, int argc, const t_atom *argv)
{
    if (state.run.stopped) return;
    if (state.outlet_depth >= hostsim::OUTLET_DEPTH_LIMIT) {
        record(hostsim::Kind::ObjectError, o->owner, "stack overflow");
        return;
    }
    // The destructor lowers the depth on every way out, so sends made one after another do not add
    // up.
    struct Depth {
        Depth() { state.outlet_depth++; }
        ~Depth() { state.outlet_depth--; }
    } depth;
    hostsim::Event e{hostsim::Kind::Outlet, state.run.now / hostsim::TIME_UNITS_PER_MS, o->owner,
                     o->index, sel, std::vector<t_atom>(argv, argv + argc), "", hostsim::name_of(o->owner)};
    // Kept before the receivers run, so a message stands in the record ahead of those it causes.
    keep(e);
    /* receivers may send messages back, which grows the record: they see the local copy */
    for (size_t i = 0; i < o->conns.size(); i++) {
        // A copy, and an index instead of an iterator, because a receiver may free an instance and
        // so erase from this list.
        HsConn c = o->conns[i];
        if (c.fn) {
            c.fn(e);
        } else if (c.dst) {
            hs::deliver(c.dst, c.inlet, sel, std::vector<t_atom>(argv, argv + argc));
        }
    }
}

extern "C" {

t_object *pd_checkobject(t_pd *x)
{
    HostCode host;
    return instance(x) ? (t_object *)x : nullptr;
}

t_pd *pd_new(t_class *cls)
{
    HostCode host;
    // Zeroed, and never smaller than the class pointer written into its start on the next line.
    t_pd *x = (t_pd *)calloc(1, cls->size < sizeof(t_pd) ? sizeof(t_pd) : cls->size);
    *x = cls;
    HsInstance *in = new HsInstance{x, cls, state.next_name, {}, {}};
    state.next_name.clear(); /* a creator making helper objects names only the first */
    state.run.instances.push_back(in);
    state.context = x;
    return x;
}

// The free method runs first, while the instance is still listed and its outlets still work.
void pd_free(t_pd *x)
{
    HostCode host;
    HsInstance *in = instance(x);
    if (!in) return;
    t_class *c = in->cls;
    if (c->freefn) {
        PluginCode plug(x, "free", class_getname(c));
        hs_arg a = hs_int((t_int)x);
        hs_call_method(c->freefn, 1, &a);
    }
    check_clocks_freed(x);
    // Must precede the removal from the list, since the report looks the instance's name up there.
    check_unbound(x);
    /* drop connections into this instance */
    for (HsInstance *other : state.run.instances)
        for (_outlet *o : other->outlets)
            for (size_t i = o->conns.size(); i-- > 0;)
                if (o->conns[i].dst == x) o->conns.erase(o->conns.begin() + (long)i);
    for (_outlet *o : in->outlets) {
        state.run.outlets.erase(o);
        o->conns.clear();
        // Set aside, not deleted: a receiver may free the sender while record_outlet is still
        // looping over this outlet, and the emptied list ends that loop.
        state.run.dead_outlets.emplace_back(o);
    }
    for (_inlet *i : in->inlets) delete i;
    auto &list = state.run.instances;
    // Searched for afresh, as the free method may have freed other instances and shifted the
    // positions.
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == in) { list.erase(list.begin() + (long)i); break; }
    delete in;
    free(x);
}

t_pd *pd_newest(void)
{
    auto &list = state.run.instances;
    return list.empty() ? nullptr : list.back()->x;
}

t_outlet *outlet_new(t_object *owner, t_symbol *s)
{
    HostCode host;
    HsInstance *in = instance(owner);
    if (!in) return nullptr;
    _outlet *o = new _outlet{owner, (int)in->outlets.size(), s, {}};
    in->outlets.push_back(o);
    state.run.outlets.insert(o);
    return o;
}

// The outlet stays until pd_free takes its owner, so the indexes of the others hold.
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

// The symbol passed in is ignored: the selector is "list" whatever the caller gives.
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
    // Numbered from 1, leaving 0 to the main inlet: the first one added gets 1 + 0 = 1.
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
