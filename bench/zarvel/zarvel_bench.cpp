/* zarvel's list message through the headless host at several transform sizes, beside a plain
   loop that reads both input vectors once summing squares, and a real FFT of the same size. */
#include "hostsim.h"
#include "sines.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#ifdef ZARVEL_BENCH_FFTW
#include <fftw3.h>
#endif

using namespace hostsim;

namespace {

enum Content { SINES, NOISE };

/* Host arrays re and im of n points, f and a of npeak slots, and the list message naming them. */
std::vector<t_atom> prepare(int n, Content content, int npeak)
{
    add_plugin_dir(PLUGIN_DIR);
    reset();
    array_new("re", n);
    array_new("im", n);
    array_new("f", npeak);
    array_new("a", npeak);
    std::vector<t_word> &re = *array_words("re"), &im = *array_words("im");
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int k = 0; k < n; k++) {
        std::complex<double> x(unit(rng), unit(rng));
        if (content == SINES) {
            x *= 1e-4 * std::sqrt((double)n); /* a noise floor 80 dB down */
            for (int i = 1; i <= 8; i++)
                x += sines::bin_of(n, {n * (0.0573 * i + 0.0011 * i * i), 1.0 / i, 0.7 * i}, k);
        }
        re[k].w_float = (t_float)x.real();
        im[k].w_float = (t_float)x.imag();
    }
    return {fatom(n), satom("re"), satom("im"), fatom(npeak), satom("f"), satom("a")};
}

void run_list(benchmark::State &state, Content content, int npeak)
{
    const int n = (int)state.range(0);
    std::vector<t_atom> message = prepare(n, content, npeak);
    t_pd *z = create("zarvel", "", "z");
    send(z, 0, &s_list, message);
    for (const Event &e : take_events())
        if (e.kind != Kind::Redraw) state.SkipWithError(format_event(e).c_str());
    reset_allocations();
    for (auto _ : state) {
        send(z, 0, &s_list, message);
        clear_events();
    }
    std::vector<t_float> f = array_values("f");
    int found = 0;
    for (t_float v : f) found += (v != 0);
    state.counters["peaks"] = found;
    state.counters["allocations"] = (double)allocations();
    state.counters["points"] = benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate);
}

/* Eight sinusoids over a low noise floor; more slots than peaks, so the whole half is scanned. */
void BM_zarvel_sines(benchmark::State &state)
{
    run_list(state, SINES, 16);
}

/* Random bins: about one centre in five qualifies and every slot up to N/2 may be written. */
void BM_zarvel_noise(benchmark::State &state)
{
    run_list(state, NOISE, (int)state.range(0) / 2);
}

/* The smallest accepted message, 8 points: what the host's dispatch and its two redraw
   records cost, the part of every figure above that is not the plug-in's. */
void BM_zarvel_host_path(benchmark::State &state)
{
    run_list(state, SINES, 16);
}

/* The floor: read both input vectors once, all N elements, summing their squares. */
void BM_read_both_vectors(benchmark::State &state)
{
    const int n = (int)state.range(0);
    prepare(n, SINES, 16);
    const t_word *re = array_words("re")->data(), *im = array_words("im")->data();
    for (auto _ : state) {
        double s = 0;
        for (int k = 0; k < n; k++) s += (double)re[k].w_float * re[k].w_float + (double)im[k].w_float * im[k].w_float;
        benchmark::DoNotOptimize(s);
    }
    state.counters["points"] = benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate);
}

#ifdef ZARVEL_BENCH_FFTW
/* A real forward FFT of N floats into N/2 + 1 bins, planned with FFTW_MEASURE. */
void BM_fftw_real(benchmark::State &state)
{
    const int n = (int)state.range(0);
    float *in = fftwf_alloc_real(n);
    fftwf_complex *out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int t = 0; t < n; t++) in[t] = unit(rng);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[0][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    state.counters["points"] = benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_fftw_real)->Arg(1024)->Arg(4096)->Arg(65536)->Arg(1048576);
#endif

BENCHMARK(BM_read_both_vectors)->Arg(1024)->Arg(4096)->Arg(65536)->Arg(1048576);
BENCHMARK(BM_zarvel_sines)->Arg(1024)->Arg(4096)->Arg(65536)->Arg(1048576);
BENCHMARK(BM_zarvel_noise)->Arg(1024)->Arg(4096)->Arg(65536)->Arg(1048576);
BENCHMARK(BM_zarvel_host_path)->Arg(8);

} // namespace

BENCHMARK_MAIN();
