/* tembril's costs on the headless host: one tick with its choice, a note-on/off pair, a write
   and a read of the table file, and for scale one plain pass over a row of 88 cells and a
   stand-in tick that makes the same host calls with no choice. */
#include "hostsim.h"

#include <benchmark/benchmark.h>

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

using namespace hostsim;

namespace {

/* A temporary patch directory with a tembril instance in it. */
struct Bench {
    std::string dir;
    t_pd *t;
    Bench()
    {
        add_plugin_dir(PLUGIN_DIR);
        reset();
        char tmpl[] = "/tmp/tembril-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        set_patch_dir(dir);
        t = create("tembril", "", "t");
    }
    ~Bench()
    {
        reset();
        nftw(dir.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    /* Every cell gets the given line, then one note-on makes the first note. */
    void fill(const char *line)
    {
        std::string name = dir + "/full.txt";
        FILE *f = fopen(name.c_str(), "w");
        for (int i = 0; i < 88; i++) {
            for (int j = 0; j < 88; j++) fprintf(f, "%s\n", line);
            fprintf(f, "\n");
        }
        fclose(f);
        send(t, "read full.txt");
        send(t, "record");
        send(t, 1, "100");
        send(t, 0, "60");
        send(t, "stoprec");
    }
};

/* One tick: three values out, then a choice over a row where every weight is 1. */
void BM_TickWithChoice(benchmark::State &state)
{
    Bench b;
    b.fill("1 100 1 100");
    send(b.t, "");
    int n = 0;
    for (auto _ : state) {
        advance(1);
        if (++n % 1024 == 0) clear_events();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickWithChoice);

/* The same tick at a dead end (empty rows, restart on): the output and one pass, no draw. */
void BM_TickAtDeadEnd(benchmark::State &state)
{
    Bench b;
    b.fill("0 0 0 0");
    send(b.t, "restart 1");
    send(b.t, "");
    int n = 0;
    for (auto _ : state) {
        advance(500);
        if (++n % 1024 == 0) clear_events();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickAtDeadEnd);

/* ---- the tick's floor: an object whose tick makes the same three outlet calls and the
   same clock call as tembril's, and chooses nothing ---- */

struct t_standin {
    t_object header;
    t_clock *clock;
    t_outlet *note_outlet, *velocity_outlet, *duration_outlet;
};

t_class *standin_class;

void standin_tick(t_standin *x)
{
    outlet_float(x->duration_outlet, 100);
    outlet_float(x->velocity_outlet, 100);
    outlet_float(x->note_outlet, 81);
    clock_delay(x->clock, 1);
}

void *standin_new()
{
    t_standin *x = (t_standin *)pd_new(standin_class);
    x->clock = clock_new(x, (t_method)standin_tick);
    x->note_outlet = outlet_new(&x->header, &s_float);
    x->velocity_outlet = outlet_new(&x->header, &s_float);
    x->duration_outlet = outlet_new(&x->header, &s_float);
    return x;
}

void standin_free(t_standin *x)
{
    clock_free(x->clock);
}

void standin_bang(t_standin *x)
{
    clock_delay(x->clock, 0);
}

/* The stand-in's tick, timed as BM_TickWithChoice times tembril's. */
void BM_TickFloor(benchmark::State &state)
{
    add_plugin_dir(PLUGIN_DIR);
    reset();
    if (!standin_class) {
        standin_class = class_new(gensym("tembril_standin"), (t_newmethod)standin_new, (t_method)standin_free,
                                  sizeof(t_standin), CLASS_DEFAULT, A_NULL);
        class_addbang(standin_class, (t_method)standin_bang);
    }
    t_pd *x = create("tembril_standin", "", "s");
    send(x, "");
    int n = 0;
    for (auto _ : state) {
        advance(1);
        if (++n % 1024 == 0) clear_events();
    }
    state.SetItemsProcessed(state.iterations());
    reset();
}
BENCHMARK(BM_TickFloor);

/* A note-on and its note-off while recording, velocity first as a keyboard sends them. */
void BM_NoteOnOff(benchmark::State &state)
{
    Bench b;
    send(b.t, "record");
    const std::vector<t_atom> on{fatom(100)}, off{fatom(0)};
    std::vector<t_atom> notes[12];
    for (int i = 0; i < 12; i++) notes[i] = {fatom(60 + i)};
    int n = 0;
    for (auto _ : state) {
        const std::vector<t_atom> &note = notes[n++ % 12];
        send(b.t, 1, &s_float, on);
        send(b.t, 0, &s_float, note);
        advance(10);
        send(b.t, 1, &s_float, off);
        send(b.t, 0, &s_float, note);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoteOnOff);

void BM_Write(benchmark::State &state)
{
    Bench b;
    b.fill("120 250 100 90");
    for (auto _ : state) send(b.t, "write out.txt");
    state.SetBytesProcessed(state.iterations() * 88 * (88 * 24 + 1));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMicrosecond);

void BM_Read(benchmark::State &state)
{
    Bench b;
    b.fill("120 250 100 90");
    send(b.t, "write out.txt");
    for (auto _ : state) send(b.t, "read out.txt");
    state.SetBytesProcessed(state.iterations() * 88 * (88 * 24 + 1));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMicrosecond);

/* For scale: one plain pass summing the weights of a row of 88 cells of four floats. */
void BM_RowPass(benchmark::State &state)
{
    struct Cell {
        float weight, velocity, duration, delay;
    };
    static Cell row[88];
    for (int k = 0; k < 88; k++) row[k].weight = (float)(k % 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(row);
        double sum = 0;
        for (int k = 0; k < 88; k++) sum += row[k].weight;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RowPass);

} // namespace

BENCHMARK_MAIN();
