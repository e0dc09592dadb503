/* vorlix ticks of 48 voices in each glide state, timed through the headless host, and a
   stand-in object making the same outlet calls with no work of its own: the floor. */
#include "hostsim.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const int VOICES = 48;
const char *FOREVER = "2147483647"; /* a duration no benchmark run reaches */

/* ---- the floor: an object whose tick only makes the outlet calls ---- */

struct t_floor {
    t_object header;
    t_outlet *pitch_outlet;
    t_outlet *index_outlet;
    t_clock *clock;
    int pairs;
};

t_class *floor_class;

void floor_tick(t_floor *x)
{
    for (int i = 0; i < x->pairs; i++) {
        outlet_float(x->pitch_outlet, 60.f + i);
        outlet_float(x->index_outlet, (float)i);
    }
    clock_delay(x->clock, 25.0);
}

void *floor_new(t_floatarg pairs)
{
    t_floor *x = (t_floor *)pd_new(floor_class);
    x->index_outlet = outlet_new(&x->header, &s_float);
    x->pitch_outlet = outlet_new(&x->header, &s_float);
    x->clock = clock_new(x, (t_method)floor_tick);
    x->pairs = (int)pairs;
    return x;
}

void floor_free(t_floor *x)
{
    clock_free(x->clock);
}

void floor_bang(t_floor *x)
{
    floor_tick(x);
}

void floor_setup()
{
    if (floor_class) return;
    floor_class = class_new(gensym("vorlix_floor"), (t_newmethod)floor_new, (t_method)floor_free,
                            sizeof(t_floor), CLASS_DEFAULT, A_DEFFLOAT, A_NULL);
    class_addbang(floor_class, (t_method)floor_bang);
}

/* ---- set-up ---- */

std::string pitch_list(int from, int count)
{
    std::string s;
    for (int i = 0; i < count; i++) s += " " + std::to_string(from + i);
    return s;
}

t_pd *fresh_vorlix()
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    hostsim::reset();
    t_pd *x = hostsim::create("vorlix", "48", "v");
    hostsim::send(x, "set" + pitch_list(40, VOICES));
    return x;
}

/* Times one 25 ms (or 15 ms) tick of a slide that never ends. */
void tick_of_slide(benchmark::State &state, const char *mode, double period, int pairs)
{
    t_pd *x = fresh_vorlix();
    hostsim::send(x, std::string("slide ") + mode + " " + FOREVER + pitch_list(60, VOICES));
    hostsim::clear_events();
    for (auto _ : state) {
        hostsim::advance(period);
        hostsim::clear_events();
    }
    state.counters["pairs"] = pairs;
    hostsim::reset();
}

void BM_TickStaggered(benchmark::State &state)
{
    tick_of_slide(state, "1", 25, VOICES);
}

void BM_TickVoiceByVoice(benchmark::State &state)
{
    tick_of_slide(state, "2", 15, 1);
}

void BM_TickTogether(benchmark::State &state)
{
    tick_of_slide(state, "3", 25, VOICES);
}

/* The fullest skew tick: 47 silent voices go out with the sounding last one.  Such a tick
   comes only first, so each iteration starts the skew again (the message is counted too). */
void BM_TickSkew(benchmark::State &state)
{
    t_pd *x = fresh_vorlix();
    std::vector<t_atom> pitches(VOICES, hostsim::fatom(0));
    pitches[VOICES - 1] = hostsim::fatom(72);
    hostsim::send(x, 0, gensym("set"), pitches);
    std::vector<t_atom> gap = {hostsim::fatom(10)};
    t_symbol *skew = gensym("skew");
    for (auto _ : state) {
        hostsim::send(x, 0, skew, gap);
        hostsim::clear_events();
    }
    state.counters["pairs"] = VOICES;
    hostsim::reset();
}

/* The floor: the same 48 pairs of outlet calls from a tick that does nothing else. */
void BM_OutletFloor(benchmark::State &state)
{
    hostsim::reset();
    floor_setup();
    t_pd *x = hostsim::create("vorlix_floor", std::to_string(state.range(0)), "f");
    hostsim::send(x, "");
    hostsim::clear_events();
    for (auto _ : state) {
        hostsim::advance(25);
        hostsim::clear_events();
    }
    state.counters["pairs"] = (double)state.range(0);
    hostsim::reset();
}

/* The floor of a tick started by a message, as the skew one is. */
void BM_OutletFloorByMessage(benchmark::State &state)
{
    hostsim::reset();
    floor_setup();
    t_pd *x = hostsim::create("vorlix_floor", std::to_string(VOICES), "f");
    for (auto _ : state) {
        hostsim::send(x, 0, &s_bang, {});
        hostsim::clear_events();
    }
    state.counters["pairs"] = VOICES;
    hostsim::reset();
}

} // namespace

BENCHMARK(BM_TickStaggered);
BENCHMARK(BM_TickVoiceByVoice);
BENCHMARK(BM_TickTogether);
BENCHMARK(BM_TickSkew);
BENCHMARK(BM_OutletFloor)->Arg(1)->Arg(VOICES);
BENCHMARK(BM_OutletFloorByMessage);

BENCHMARK_MAIN();
