/* The control side of the headless host (hostsim.h), above everything else: the host as a
   whole, instances made and messages delivered as a patch would, time advanced, arrays. */
#include "internal.h"

#include <cmath>

using namespace hs;

namespace hostsim {

/* Frees the instances first, their free methods running as when a patch closes, and
   unbinds the names they and the arrays were bound to (symbols outlive the run); then a new
   run replaces the old one whole, and the header's own data goes back to its start. */
void reset()
{
    HostCode host;
    while (!state.run.instances.empty()) destroy(state.run.instances.back()->x);
    for (auto &b : state.run.bound) b.first->s_thing = nullptr;
    state.run = HsRun{};
    hs::allocs = 0;
    state.run.patch_dir = hs::absolute(".");
    sys_verbose = 0;
    pd_maininstance.pd_systime = 0;
    reset_random();
}

void set_samplerate(t_float sr)
{
    state.run.samplerate = sr;
}

/* canvas_getdir is always absolute in the real host, whatever path opened the patch. */
void set_patch_dir(const std::string &dir)
{
    state.run.patch_dir = hs::absolute(dir);
}

void add_search_path(const std::string &dir)
{
    state.run.search_path.push_back(hs::absolute(dir));
}

void add_plugin_dir(const std::string &dir)
{
    for (const std::string &d : state.plugin_dirs)
        if (d == dir) return;
    state.plugin_dirs.push_back(dir);
}

/* A class that cannot be loaded gives an error line saying why. */
bool load(const std::string &cls)
{
    HostCode host;
    std::string why;
    if (load_class(cls, why)) return true;
    record(Kind::Error, nullptr, why);
    return false;
}

std::string loaded_from(const std::string &cls)
{
    for (const HsLoaded &l : state.loaded)
        if (l.cls == cls) return l.binary;
    return "";
}

/* ---- instances ---- */

/* Why a class that loaded makes no instances: its setup refused the float size, or made no
   class of that name. */
static std::string no_class(const std::string &cls)
{
    auto refused = state.refused.find(cls);
    if (refused != state.refused.end()) return refused->second;
    return "the setup function of " + loaded_from(cls) + " made no class '" + cls + "'";
}

/* The creator found by name, its arguments converted as a method's are, and called while
   the patch is the current canvas. Null with `why` set when any step fails. */
static void *make(const std::string &cls, const std::vector<t_atom> &args, const std::string &name, std::string &why)
{
    t_symbol *sel = gensym(cls.c_str());
    t_newmethod newfn = nullptr;
    std::vector<t_atomtype> codes;
    t_class *c = find_class(sel, &newfn, &codes);
    if (!c && !load_class(cls, why)) return nullptr;
    if (!c && !(c = find_class(sel, &newfn, &codes))) return why = no_class(cls), nullptr;
    std::vector<t_atom> argv(args);
    HsArgs callargs;
    if (!method_args(codes, sel, (int)argv.size(), argv.empty() ? nullptr : argv.data(), true, callargs)) {
        record(Kind::Error, nullptr, "Bad arguments for message '" + cls + "' to object 'objectmaker'");
        return why = "its creator refused the arguments", nullptr;
    }
    state.current_canvas = patch_canvas(state.run.patch_dir);
    state.next_name = name;
    void *x;
    {
        PluginCode plug(nullptr, "new", cls.c_str());
        x = hs_call_new(newfn, (int)callargs.size(), callargs.data());
    }
    state.current_canvas = nullptr;
    state.next_name.clear();
    if (!x) why = "its creator returned nothing";
    return x;
}

t_pd *create(const std::string &cls, const std::vector<t_atom> &args, const std::string &name)
{
    HostCode host;
    std::string nm = name.empty() ? cls + "#" + std::to_string(++state.run.serial) : name;
    std::string why;
    void *x = make(cls, args, nm, why);
    if (!x) {
        record(Kind::Error, nullptr, cls + format_atoms(args) + " ... couldn't create: " + why);
        return nullptr;
    }
    HsInstance *in = instance(x);
    if (!in) {
        record(Kind::HostError, nullptr, cls + ": creator returned a record not made by pd_new");
        return nullptr;
    }
    in->name = nm;
    return (t_pd *)x;
}

t_pd *create(const std::string &cls, const std::string &args, const std::string &name)
{
    return create(cls, parse_atoms(args), name);
}

void destroy(t_pd *x)
{
    pd_free(x);
}

t_pd *find(const std::string &name)
{
    for (HsInstance *in : state.run.instances)
        if (in->name == name) return in->x;
    return nullptr;
}

int inlet_count(t_pd *x)
{
    HsInstance *in = instance(x);
    return in ? 1 + (int)in->inlets.size() : 0;
}

int outlet_count(t_pd *x)
{
    HsInstance *in = instance(x);
    return in ? (int)in->outlets.size() : 0;
}

void on_outlet(t_pd *x, int outlet, std::function<void(const Event &)> fn)
{
    HsInstance *in = instance(x);
    if (!in || outlet < 0 || outlet >= (int)in->outlets.size()) return;
    in->outlets[outlet]->conns.push_back(HsConn{std::move(fn), nullptr, 0});
}

void connect(t_pd *src, int outlet, t_pd *dst, int inlet)
{
    HsInstance *in = instance(src);
    if (!in || outlet < 0 || outlet >= (int)in->outlets.size()) return;
    in->outlets[outlet]->conns.push_back(HsConn{nullptr, dst, inlet});
}

/* ---- messages ---- */

void send(t_pd *x, int inlet, t_symbol *sel, const std::vector<t_atom> &args)
{
    deliver(x, inlet, sel, args);
}

void send_message(t_pd *x, int inlet, const std::vector<t_atom> &message)
{
    std::vector<t_atom> atoms = message;
    t_symbol *sel = take_selector(atoms);
    deliver(x, inlet, sel, atoms);
}

void send(t_pd *x, int inlet, const std::string &message)
{
    send_message(x, inlet, parse_atoms(message));
}

void send(t_pd *x, const std::string &message)
{
    send(x, 0, message);
}

/* s_thing is what pd_bind left there: the one object bound, or the list that reaches every
   one of them. */
void send_to(const std::string &name, const std::vector<t_atom> &message)
{
    HostCode host;
    if (state.run.stopped) return;
    t_pd *thing = gensym(name.c_str())->s_thing;
    if (!thing) {
        record(Kind::Error, nullptr, name + ": no such object");
        return;
    }
    std::vector<t_atom> atoms = message;
    t_symbol *sel = take_selector(atoms);
    dispatch(thing, sel, (int)atoms.size(), atoms.empty() ? nullptr : atoms.data());
}

/* ---- time ---- */

double now_ms()
{
    return state.run.now / TIME_UNITS_PER_MS;
}

void advance(double ms)
{
    run_clocks(state.run.now + (ms > 0 ? ms : 0) * TIME_UNITS_PER_MS, false);
}

void advance_to(double ms)
{
    double end = ms * TIME_UNITS_PER_MS;
    run_clocks(end > state.run.now ? end : state.run.now, false);
}

/* The real scheduler fires, each tick, the clocks due before the tick's end, then handles
   what came from outside: so a message from outside meets the time of a tick boundary,
   after the clocks due before it and before those due at it. */
double to_tick(double ms)
{
    double tick = TICK_SAMPLES * 1000. / state.run.samplerate * TIME_UNITS_PER_MS;
    double t = ms * TIME_UNITS_PER_MS;
    if (t < state.run.now) t = state.run.now;
    /* The division rounds: a time already at a boundary may come out a hair above its
       tick count, where ceil would skip a whole tick. Boundaries are always formed as
       count * tick, so a time that is one compares equal to it. */
    double count = std::ceil(t / tick);
    if (count > 0 && (count - 1) * tick >= t) count--;
    if (count * tick < t) count++;
    run_clocks(count * tick, true);
    return now_ms();
}

/* ---- arrays ---- */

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
    _garray *a = find_array(name);
    if (!a) return;
    t_word zero;
    zero.w_float = 0;
    a->words.resize(n > 0 ? (size_t)n : 0, zero);
}

void array_delete(const std::string &name)
{
    HostCode host;
    _garray *a = find_array(name);
    if (!a) return;
    pd_unbind(&a->pd, a->name);
    auto &arrays = state.run.arrays;
    for (size_t i = 0; i < arrays.size(); i++)
        if (arrays[i].get() == a) { arrays.erase(arrays.begin() + (long)i); break; }
}

std::vector<t_word> *array_words(const std::string &name)
{
    _garray *a = find_array(name);
    return a ? &a->words : nullptr;
}

std::vector<t_float> array_values(const std::string &name)
{
    std::vector<t_float> out;
    _garray *a = find_array(name);
    if (a)
        for (const t_word &w : a->words) out.push_back(w.w_float);
    return out;
}

void array_set(const std::string &name, const std::vector<t_float> &values, int from)
{
    _garray *a = find_array(name);
    if (!a) return;
    for (size_t i = 0; i < values.size(); i++) {
        size_t k = (size_t)from + i;
        if (k < a->words.size()) a->words[k].w_float = values[i];
    }
}

} // namespace hostsim
