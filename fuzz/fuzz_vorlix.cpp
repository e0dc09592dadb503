/* Fuzzes vorlix on the headless host: messages of its own table and stray ones, atoms of every
   kind, long slides and sets, time advances and messages sent back from inside an emission. */
#include "fuzz_support.h"

#include <math.h>

using fuzz::Input;

namespace {

const std::vector<const char *> SELECTORS = {"bang", "float", "print", "stop", "set", "slide", "mode", "skew"};
const std::vector<const char *> SYMBOLS = {"", "a", "slide", "60", "-"};
/* Logical time one input may cover: every tick emits up to 48 pairs, so keep it bounded. */
const double MAX_INPUT_MS = 20000;

/* The voice count a creation argument gives: its truncation when that is 1 to 48, else 48. */
int voices_for(const t_atom &arg)
{
    double f = arg.a_w.w_float;
    if (!(f >= 1 && f < 49)) return 48;
    return (int)f;
}

struct Run {
    t_pd *x = nullptr;
    int voices = 48;
    int open_pairs = 0; /* pitches sent whose index has not followed yet */
    /* steps near the tick periods (15 and 25 ms), the least duration (10 ms) and a skew gap */
    fuzz::Clock clock{{0, 1, 9, 10, 14.999, 15, 15.001, 24.999, 25, 25.001, 50, 100, 12.5}, 5000, MAX_INPUT_MS};
    fuzz::Reentry reentry;
};

Run run;

/* Every console line vorlix can write, and the host's own refusals of a message. */
bool known_line(const hostsim::Event &e)
{
    long v = 0;
    switch (e.kind) {
    case hostsim::Kind::Post:
        if (e.text == "vorlix: usage: gliss <mode> <msec> <pitch1> ...") return true;
        if (fuzz::printed_int(e.text, "vorlix: mode %d:", &v))
            return v == 0 || v == 1 || (v >= 11 && v <= 14);
        int index, pitch;
        if (sscanf(e.text.c_str(), "%d\t%d", &index, &pitch) == 2) {
            char again[64];
            snprintf(again, sizeof again, "%d\t%d", index, pitch);
            return e.text == again && index >= 0 && index < run.voices;
        }
        return false;
    case hostsim::Kind::Error: {
        double mode;
        if (sscanf(e.text.c_str(), "vorlix_mode: unsupported mode %lf", &mode) != 1) return false;
        char again[512];
        snprintf(again, sizeof again, "vorlix_mode: unsupported mode %f\n", mode);
        return e.text == again;
    }
    case hostsim::Kind::ObjectError: return fuzz::host_refusal(e, "vorlix");
    default: return false;
    }
}

/* Outputs come in pairs, the pitch on the right outlet and then the index on the left, which
   is a whole number below the voice count.  A message sent back from inside an emission
   nests its own pairs within the pair being sent. */
void check_events()
{
    for (const hostsim::Event &e : fuzz::take_events()) {
        if (e.kind != hostsim::Kind::Outlet) {
            if (!known_line(e)) fuzz::fail("a console line vorlix does not write: " + hostsim::format_event(e));
            continue;
        }
        if (e.object != run.x || e.selector != &s_float || e.atoms.size() != 1 || e.atoms[0].a_type != A_FLOAT)
            fuzz::fail("not a float from vorlix's outlets: " + hostsim::format_event(e));
        if (e.outlet == 1) {
            run.open_pairs++;
        } else if (e.outlet == 0) {
            double index = e.value();
            if (run.open_pairs == 0) fuzz::fail("an index without its pitch first: " + hostsim::format_event(e));
            if (!fuzz::whole(index) || index < 0 || index >= run.voices)
                fuzz::fail("an index outside 0.." + std::to_string(run.voices - 1) + ": " + hostsim::format_event(e));
            run.open_pairs--;
        } else {
            fuzz::fail("an outlet vorlix does not have: " + hostsim::format_event(e));
        }
    }
}

void after_step()
{
    fuzz::check_host();
    check_events();
    if (run.open_pairs != 0) fuzz::fail("a pitch without its index");
    if (hostsim::allocations() != 0) fuzz::fail("vorlix allocated after creation");
}

void send(t_symbol *sel, const std::vector<t_atom> &args)
{
    fuzz::log_step(fuzz::describe(sel, args));
    hostsim::send(run.x, 0, sel, args);
}

/* Runs the armed message once, from inside the emission that reached the chosen outlet. */
void on_emission(int outlet)
{
    if (run.reentry.take(outlet)) hostsim::send(run.x, 0, run.reentry.sel, run.reentry.args);
}

/* Many numbers: slides and sets with more pitches than a message of a few atoms has. */
std::vector<t_atom> numbers(Input &in, int lead)
{
    std::vector<t_atom> args;
    for (int i = 0; i < lead; i++) args.push_back(fuzz::number_atom(in));
    int n = in.byte() % 52;
    t_atom base = fuzz::number_atom(in);
    for (int i = 0; i < n; i++) {
        /* mostly a run of pitches from a base, now and then any atom, a zero among them */
        uint8_t k = in.byte();
        if (k < 160) args.push_back(hostsim::fatom(base.a_w.w_float + (k % 24)));
        else if (k < 200) args.push_back(hostsim::fatom(0));
        else args.push_back(fuzz::any_atom(in, SYMBOLS));
    }
    return args;
}

void step(Input &in)
{
    switch (in.byte() % 8) {
    case 0:
    case 1:
    case 2: {
        t_symbol *sel = fuzz::selector(in, SELECTORS);
        send(sel, fuzz::atoms(in, 6, SYMBOLS));
        break;
    }
    case 3: send(gensym("slide"), numbers(in, 2)); break;
    case 4: send(gensym("set"), numbers(in, 0)); break;
    case 5: run.clock.advance(in); break;
    case 6: {
        std::vector<t_atom> args = fuzz::atoms(in, 6, SYMBOLS);
        send(args.size() == 1 && args[0].a_type == A_FLOAT ? &s_float : &s_list, args);
        break;
    }
    default: run.reentry.arm(in, 2, SELECTORS, 6, SYMBOLS); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::load_plugin("vorlix");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    fuzz::begin_input();
    run = Run();
    t_atom arg = fuzz::number_atom(in);
    fuzz::log_step("create vorlix " + hostsim::format_float(arg.a_w.w_float));
    run.x = hostsim::create("vorlix", {arg}, "v");
    if (!run.x) fuzz::fail("vorlix refused a number as its voice count");
    run.voices = voices_for(arg);
    hostsim::on_outlet(run.x, 0, [](const hostsim::Event &) { on_emission(0); });
    hostsim::on_outlet(run.x, 1, [](const hostsim::Event &) { on_emission(1); });
    fuzz::run_steps(in, step, after_step);
    return 0;
}
