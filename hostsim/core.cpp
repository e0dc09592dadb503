/* The headless host's state and control side: instances, message delivery from tests,
   the event record and its transcript format. */
#include "internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hs {
// Allocated once and not deleted here, so no destructor ends it at exit and code that runs during
// static destruction can still reach it. What must survive reset() sits directly in it; what
// belongs to one run sits in state.run.
HsState &state = *new HsState;
// Kept per thread, so plug-in code running on one thread does not mark another thread as running
// it too.
thread_local int counting = 0;

// Marks a scope as plug-in code working for ctx. Both old values are saved because calls nest:
// when a method of A sends to B, the context goes from A to B and is back at A when B's scope
// ends.
PluginCode::PluginCode(const void *ctx) : saved(counting), saved_ctx(state.context)
{
    state.context = ctx;
    counting = 1;
}
PluginCode::~PluginCode()
{
    counting = saved;
    state.context = saved_ctx;
}

// Compares addresses only and does not read through x, so it can be asked about a null or freed
// pointer. Null means that x is not a live instance of this run.
HsInstance *instance(const void *x)
{
    for (HsInstance *in : state.run.instances)
        if (in->x == x) return in;
    return nullptr;
}

void record(hostsim::Kind kind, const void *object, const std::string &text)
{
    // Once the run has stopped nothing more is recorded, so the error that stopped it remains the
    // last event.
    if (state.run.stopped) return;
    // The name is looked up now, because the object may be gone by the time the event is
    // formatted. Outlet -1 and the null selector mark an event that did not come from an outlet.
    hostsim::Event e{kind, state.run.now / hostsim::TIME_UNITS_PER_MS, object, -1, nullptr, {}, text, hostsim::name_of(object)};
    if (kind == hostsim::Kind::HostError) state.run.host_errors++;
    keep(e);
}

/* The sink is the control side's code, though it runs inside plug-in calls: what it
   allocates is not the plug-in's. */
void keep(const hostsim::Event &e)
{
    // Events are either stored or handed to the sink, not both: while a sink is set, events()
    // gains nothing.
    if (!state.event_sink) {
        state.run.events.push_back(e);
        return;
    }
    HostCode host;
    state.event_sink(e);
}

void fatal(const void *object, const std::string &text)
{
    // The record has to come before the flag, since record drops everything once stopped is set.
    record(hostsim::Kind::HostError, object, text);
    state.run.stopped = true;
}

static t_canvas *canvas_for(const std::string &dir)
{
    // The reference is to the map's own slot, so filling c also fills the cache. One directory
    // then gives the same canvas each time, and it outlasts reset(), which replaces state.run
    // only.
    t_canvas *&c = state.canvases[dir];
    if (!c) c = new _glist{gensym(dir.c_str())};
    return c;
}

} // namespace hs

using namespace hs;

namespace hostsim {

double Event::value() const
{
    // No atoms and a first atom that is not a float both read as 0, so the result alone does not
    // tell them from a real 0.
    if (atoms.empty() || atoms[0].a_type != A_FLOAT) return 0;
    return atoms[0].a_w.w_float;
}

t_atom fatom(double f)
{
    t_atom a;
    SETFLOAT(&a, (t_float)f);
    return a;
}

t_atom satom(const char *s)
{
    t_atom a;
    SETSYMBOL(&a, gensym(s));
    return a;
}

double now_ms()
{
    return state.run.now / TIME_UNITS_PER_MS;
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

/* Frees the instances first, their free methods running as when a patch closes, and
   unbinds the names they and the arrays were bound to (symbols outlive the run); then a new
   run replaces the old one whole, and the header's own data goes back to its start. */
void reset()
{
    HostCode host;
    while (!state.run.instances.empty()) destroy(state.run.instances.back()->x);
    for (auto &b : state.run.bound) b.first->s_thing = nullptr;
    // This must follow the unbinding, as it discards the list of bound names. The event sink is
    // not part of the run and stays in place.
    state.run = HsRun{};
    state.run.patch_dir = hs::absolute(".");
    sys_verbose = 0;
    pd_maininstance.pd_systime = 0;
    reset_random();
}

/* ---- instances ---- */


static std::string format_atoms(const std::vector<t_atom> &atoms);

/* The creation arguments as the creator's codes take them, or false when they refuse. */
static bool creation_args(const std::vector<t_atomtype> &codes, t_symbol *sel, std::vector<t_atom> &argv,
                          HsArgs &args)
{
    if (codes.size() == 1 && codes[0] == A_GIMME) {
        // The last argument points into argv itself, so the caller must keep that vector alive and
        // unchanged until the creator has returned.
        args = {hs_int((t_int)sel), hs_int((t_int)argv.size()), hs_int((t_int)(argv.empty() ? nullptr : argv.data()))};
        return true;
    }
    size_t i = 0;
    // The loop goes over the codes, not the atoms, so surplus atoms are ignored. With the codes
    // A_FLOAT, A_DEFFLOAT, the atom 3 gives 3 and 0, while 3 4 5 gives 3 and 4. An atom of the
    // wrong type refuses the call even where the code is optional.
    for (t_atomtype t : codes) {
        bool have = i < argv.size();
        if (t == A_FLOAT || t == A_DEFFLOAT) {
            if ((t == A_FLOAT && !have) || (have && argv[i].a_type != A_FLOAT)) return false;
            args.push_back(hs_float(have ? argv[i].a_w.w_float : 0));
        } else if (t == A_SYMBOL || t == A_DEFSYM) {
            /* the float 0 is how an unfilled $1 arrives: the empty symbol, at creation only */
            bool zero = have && argv[i].a_type == A_FLOAT && argv[i].a_w.w_float == 0;
            if ((t == A_SYMBOL && !have) || (have && argv[i].a_type != A_SYMBOL && !zero)) return false;
            args.push_back(hs_int((t_int)(have && !zero ? argv[i].a_w.w_symbol : &s_)));
        } else {
            return false;
        }
        i++;
    }
    return true;
}

t_pd *create(const std::string &cls, const std::vector<t_atom> &args, const std::string &name)
{
    HostCode host;
    t_symbol *sel = gensym(cls.c_str());
    std::string box = cls + format_atoms(args);
    t_newmethod newfn = nullptr;
    std::vector<t_atomtype> codes;
    t_class *c = find_class(sel, &newfn, &codes);
    // The class is loaded only when the first lookup fails, and then looked up again, since the
    // lookup is also what fills in newfn and codes.
    if (!c && load(cls)) c = find_class(sel, &newfn, &codes);
    HsArgs callargs;
    // A copy, because the argument conversion takes atoms it may hand on by a writable pointer,
    // while args is const.
    std::vector<t_atom> argv(args);
    void *x = nullptr;
    // The serial goes up before the outcome is known, so a failed creation without a name uses up
    // a number as well.
    std::string nm = name.empty() ? cls + "#" + std::to_string(++state.run.serial) : name;
    if (c && newfn) {
        if (creation_args(codes, sel, argv, callargs)) {
            state.current_canvas = canvas_for(state.run.patch_dir);
            state.next_name = nm;
            // The context is null because the object does not exist until its creator returns.
            PluginCode plug(nullptr);
            x = hs_call_new(newfn, (int)callargs.size(), callargs.data());
            state.current_canvas = nullptr;
            state.next_name.clear();
        } else {
            record(Kind::Error, nullptr, "Bad arguments for message '" + cls + "' to object 'objectmaker'");
        }
    }
    // Every failure meets here with x still null: no class, no creator, refused arguments or a
    // creator that returned null. Refused arguments therefore leave two error events.
    if (!x) {
        record(Kind::Error, nullptr, box + " ... couldn't create");
        return nullptr;
    }
    // A pointer that is not in the list of instances cannot be named, sent to or freed like one,
    // so it counts as a host error and not as an ordinary failed creation.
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


std::string name_of(const void *x)
{
    HsInstance *in = instance(x);
    return in && !in->name.empty() ? in->name : "-";
}

t_pd *find(const std::string &name)
{
    // Names are not checked for being unique; of several instances with one name, the first in the
    // list is found.
    for (HsInstance *in : state.run.instances)
        if (in->name == name) return in->x;
    return nullptr;
}

int inlet_count(t_pd *x)
{
    HsInstance *in = instance(x);
    // The main inlet is not in the inlets list, hence the 1: inlet 1 is inlets[0]. A live object
    // therefore gives at least 1, and 0 means an unknown object.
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
    // A connection holds either a function or a target object. Each call appends, so a second
    // listener joins the first and does not replace it.
    in->outlets[outlet]->conns.push_back(HsConn{std::move(fn), nullptr, 0});
}

void connect(t_pd *src, int outlet, t_pd *dst, int inlet)
{
    HsInstance *in = instance(src);
    // Only the outlet is checked here. The inlet number is stored as given.
    if (!in || outlet < 0 || outlet >= (int)in->outlets.size()) return;
    in->outlets[outlet]->conns.push_back(HsConn{nullptr, dst, inlet});
}

/* ---- messages ---- */

std::vector<Word> split_words(const std::string &text, bool separators)
{
    // The cast matters: isspace is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    auto ends = [separators](char ch) {
        return isspace((unsigned char)ch) || (separators && (ch == ',' || ch == ';'));
    };
    std::vector<Word> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isspace((unsigned char)text[i])) i++;
        if (i >= text.size()) break;
        size_t j = i + 1;
        // Whitespace was skipped above, so an ending character here is a separator and becomes a
        // word of its own. With separators on, "1, 2;" gives 1 at 0, the comma at 1, 2 at 3 and
        // the semicolon at 4; with them off it gives "1," and "2;".
        if (!ends(text[i]))
            while (j < text.size() && !ends(text[j])) j++;
        words.push_back(Word{text.substr(i, j - i), i});
        i = j;
    }
    return words;
}

bool number_word(const std::string &word, double &v)
{
    if (word == "#nan") return v = NAN, true;
    if (word == "#inf") return v = INFINITY, true;
    if (word == "#-inf") return v = -INFINITY, true;
    /* as in a message box, "nan", "inf" and hexadecimal stay symbols */
    if (word.empty() || word.find_first_of("nNiIxX") != std::string::npos) return false;
    char *end = nullptr;
    v = strtod(word.c_str(), &end);
    // The whole word must be used up: 1e3 is 1000, but 12ab is no number, although v has been set
    // to 12 by then. The empty word is turned away earlier because it would pass this test.
    return end && *end == 0;
}

std::vector<t_atom> parse_atoms(const std::string &text)
{
    std::vector<t_atom> atoms;
    for (const Word &w : split_words(text)) {
        double d;
        atoms.push_back(number_word(w.text, d) ? fatom(d) : satom(w.text.c_str()));
    }
    return atoms;
}

/* A message as a selector and its arguments, as a message box sends it: a symbol first is
   the selector, one float is a float, several atoms starting with a float are a list, no
   atoms a bang. */
static t_symbol *take_selector(std::vector<t_atom> &atoms)
{
    if (atoms.empty()) return &s_bang;
    if (atoms[0].a_type != A_SYMBOL) return atoms.size() == 1 ? &s_float : &s_list;
    // The selector is taken out of the vector itself, so callers pass a copy. From "set 3" this
    // returns set and leaves 3; from "3 4" the branch above returns list and leaves both atoms.
    t_symbol *sel = atoms[0].a_w.w_symbol;
    atoms.erase(atoms.begin());
    return sel;
}

void send_message(t_pd *x, int inlet, const std::vector<t_atom> &message)
{
    std::vector<t_atom> atoms = message;
    t_symbol *sel = take_selector(atoms);
    send(x, inlet, sel, atoms);
}

void send(t_pd *x, int inlet, const std::string &message)
{
    send_message(x, inlet, parse_atoms(message));
}

/* s_thing is what pd_bind left there: the one object bound, or the list that reaches every
   one of them. */
void send_to(const std::string &name, const std::vector<t_atom> &message)
{
    HostCode host;
    if (state.run.stopped) return;
    t_pd *thing = gensym(name.c_str())->s_thing;
    // gensym makes a symbol for a name not seen before, so an unknown name shows up as a symbol
    // with nothing bound to it.
    if (!thing) {
        record(Kind::Error, nullptr, name + ": no such object");
        return;
    }
    std::vector<t_atom> atoms = message;
    t_symbol *sel = take_selector(atoms);
    // This goes straight to dispatch, not through deliver, which ends the run for a target that is
    // not an instance; an array or a list of bound objects is a valid target here.
    hs::dispatch(thing, sel, (int)atoms.size(), atoms.empty() ? nullptr : atoms.data());
}

void send(t_pd *x, const std::string &message)
{
    send(x, 0, message);
}

const std::vector<Event> &events()
{
    // This is the live list, not a copy: later events, take_events, clear_events and reset all
    // change it under the caller.
    return state.run.events;
}

void on_event(std::function<void(const Event &)> fn)
{
    // There is one sink at a time, and an empty function brings back storing in the run.
    state.event_sink = std::move(fn);
}

std::vector<Event> take_events()
{
    std::vector<Event> out;
    // The swap hands over the events without copying them and leaves the run's list empty. The
    // host error count is separate and stays.
    out.swap(state.run.events);
    return out;
}

void clear_events()
{
    state.run.events.clear();
}

int host_errors()
{
    return state.run.host_errors;
}

bool stopped()
{
    return state.run.stopped;
}

long allocations()
{
    return state.run.allocs;
}

void reset_allocations()
{
    state.run.allocs = 0;
}

std::string format_float(double f)
{
    char buf[64];
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
    // Takes the fewest digits, from 6 up, that read back as the same t_float. For 1234567, six
    // digits give 1.23457e+06, which reads back as 1234570, so seven are used. Comparing as
    // t_float keeps a single-precision 0.1 from printing the extra digits it has as a double.
    for (int prec = 6; prec <= 17; prec++) {
        snprintf(buf, sizeof buf, "%.*g", prec, f);
        if ((t_float)strtod(buf, nullptr) == (t_float)f) break;
    }
    return buf;
}

static std::string format_atoms(const std::vector<t_atom> &atoms)
{
    std::string s;
    for (const t_atom &a : atoms) {
        // The space goes before each atom, so the result can be appended directly to a name or
        // selector, and no atoms add nothing.
        s += ' ';
        if (a.a_type == A_FLOAT) s += format_float(a.a_w.w_float);
        else if (a.a_type == A_SYMBOL) s += a.a_w.w_symbol->s_name;
        else s += "?";
    }
    return s;
}

static std::string one_line(const std::string &text)
{
    // Keeps each event on one line of the transcript: newlines at the end are dropped and inner
    // ones become spaces, so "a\nb\n" becomes "a b".
    std::string s = text;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    for (char &ch : s)
        if (ch == '\n') ch = ' ';
    return s;
}

std::string format_event(const Event &e)
{
    char ms[32];
    // Twelve significant digits hide the small rounding left by the conversion from time units.
    snprintf(ms, sizeof ms, "%.12g", e.ms);
    // The name stored with the event comes first, since looking the object up now would give "-"
    // if it has been freed.
    std::string line = std::string(ms) + " " + (e.source.empty() ? name_of(e.object) : e.source) + " ";
    switch (e.kind) {
    case Kind::Outlet:
        // Only outlet events may come this way, as the selector is read without a check and record
        // leaves it null.
        line += "outlet " + std::to_string(e.outlet) + ": " + e.selector->s_name + format_atoms(e.atoms);
        break;
    case Kind::Post: line += "post: " + one_line(e.text); break;
    case Kind::Error: line += "error: " + one_line(e.text); break;
    case Kind::ObjectError: line += "pd_error: " + one_line(e.text); break;
    case Kind::Redraw: line += "redraw: " + e.text; break;
    case Kind::HostError: line += "HOST ERROR: " + one_line(e.text); break;
    }
    return line;
}

} // namespace hostsim
