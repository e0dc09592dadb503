/* Fuzzes zarvel on the headless host: list messages of every shape over arrays that are
   created, resized, refilled and deleted between calls, checked against what the message may
   do: which line it writes, which arrays it redraws, that it writes nothing past npeak, and
   that each peak is the one the test suite's statement of the formulas computes. */
#include "fuzz_support.h"
#include "sines.h"
#include "zarvel_reference.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include <complex>
#include <map>

using fuzz::Input;

namespace {

const std::vector<const char *> NAMES = {"re", "im", "f", "a", "x"};
const std::vector<const char *> SYMBOLS = {"re", "im", "f", "a", "x", "", "zz"};
const std::vector<const char *> SELECTORS = {"list"};
const int SIZES[] = {0, 1, 7, 8, 9, 11, 12, 13, 16, 17, 31, 32, 33, 64, 100, 128, 255, 256, 1000, 1024, 2048};
const float SAMPLE_RATES[] = {44100, 48000, 96000, 22050, 8000, 192000, 11025, 1};

/* What the host holds, as the harness knows it: each array's name and whether its elements
   are floats (zarvel must refuse the others). */
struct Run {
    t_pd *z = nullptr;
    std::map<std::string, bool> arrays;
    float samplerate = 44100;
};

Run run;

using Snapshot = std::map<std::string, std::vector<uint32_t>>;

uint32_t bits(t_float f)
{
    float g = (float)f;
    uint32_t b;
    memcpy(&b, &g, sizeof b);
    return b;
}

Snapshot snapshot()
{
    Snapshot s;
    for (const auto &a : run.arrays) {
        std::vector<uint32_t> &v = s[a.first];
        for (const t_word &w : *hostsim::array_words(a.first)) v.push_back(bits(w.w_float));
    }
    return s;
}

int pick_size(Input &in)
{
    uint8_t k = in.byte();
    if (k < 200) return SIZES[k % (sizeof SIZES / sizeof SIZES[0])];
    return in.word() % 4100;
}

const char *pick_name(Input &in)
{
    return NAMES[in.byte() % NAMES.size()];
}

/* Arrays hold exactly their elements, so that a read or write past the end reaches memory
   the address sanitizer watches; new elements get a value zarvel never writes. */
void settle(const std::string &name, size_t from)
{
    std::vector<t_word> &w = *hostsim::array_words(name);
    for (size_t k = from; k < w.size(); k++) w[k].w_float = -7.25e-33f;
    w.shrink_to_fit();
}

void array_new(Input &in)
{
    const char *name = pick_name(in);
    int n = pick_size(in);
    bool floats = in.byte() < 240;
    if (run.arrays.count(name)) {
        size_t old = hostsim::array_words(name)->size();
        fuzz::log_step(std::string("resize ") + name + " " + std::to_string(n));
        hostsim::array_resize(name, n);
        settle(name, old);
        return;
    }
    fuzz::log_step(std::string("array ") + name + " " + std::to_string(n) + (floats ? "" : " (not floats)"));
    hostsim::array_new(name, n, floats);
    run.arrays[name] = floats;
    settle(name, 0);
}

void array_delete(Input &in)
{
    const char *name = pick_name(in);
    if (!run.arrays.erase(name)) return;
    fuzz::log_step(std::string("delete ") + name);
    hostsim::array_delete(name);
}

/* re and im together: the spectrum of up to three sinusoids over a little noise. */
void fill_spectrum(Input &in)
{
    if (!run.arrays.count("re") || !run.arrays.count("im")) return;
    std::vector<t_word> &re = *hostsim::array_words("re"), &im = *hostsim::array_words("im");
    int n = (int)std::min(re.size(), im.size());
    if (n < 2) return;
    int count = 1 + in.byte() % 3;
    std::vector<std::complex<double>> x((size_t)n);
    uint32_t seed = in.word();
    for (int k = 0; k < n; k++) {
        seed = seed * 1664525u + 1013904223u;
        x[(size_t)k] = 1e-4 * ((seed >> 8) / 16777216.0 - 0.5);
    }
    for (int s = 0; s < count; s++) {
        double bin = (in.word() % (n / 2 * 16)) / 16.0;
        double amp = 0.01 + in.byte() / 16.0, phase = in.byte() / 40.0;
        for (int k = 0; k < n; k++) x[(size_t)k] += sines::bin_of(n, {bin, amp, phase}, k);
    }
    for (int k = 0; k < n; k++) {
        re[(size_t)k].w_float = (t_float)x[(size_t)k].real();
        im[(size_t)k].w_float = (t_float)x[(size_t)k].imag();
    }
    fuzz::log_step("spectrum re im " + std::to_string(n));
}

void fill(Input &in)
{
    const char *name = pick_name(in);
    if (!run.arrays.count(name)) return;
    std::vector<t_word> &w = *hostsim::array_words(name);
    if (w.empty()) return;
    size_t n = w.size();
    fuzz::log_step(std::string("fill ") + name);
    switch (in.byte() % 6) {
    case 0:
        for (t_word &e : w) e.w_float = 0;
        break;
    case 1: w[in.word() % n].w_float = fuzz::number_atom(in).a_w.w_float; break;
    case 2:
        for (size_t k = 0, m = in.byte(); k < m && k < n; k++) w[k].w_float = in.raw_float();
        break;
    case 3: {
        uint32_t seed = in.word();
        float scale = fuzz::boundary_float(in.byte());
        for (t_word &e : w) {
            seed = seed * 1664525u + 1013904223u;
            e.w_float = scale * (float)((seed >> 8) / 8388608.0 - 1);
        }
        break;
    }
    case 4: fill_spectrum(in); break;
    default:
        for (int k = 0, m = in.byte() % 8; k < m; k++) w[in.word() % n].w_float = fuzz::boundary_float(in.byte());
        break;
    }
}

/* A list that names arrays most of the time, with counts that fit them or do not. */
std::vector<t_atom> list_message(Input &in)
{
    std::vector<t_atom> args;
    auto count = [&](const char *fits) {
        switch (in.byte() % 4) {
        case 0: {
            std::vector<t_word> *w = hostsim::array_words(fits);
            return hostsim::fatom(w ? (double)w->size() : 8);
        }
        case 1: return fuzz::number_atom(in);
        case 2: return hostsim::fatom(pick_size(in));
        default: return hostsim::fatom(in.byte() % 21);
        }
    };
    auto name = [&]() { return in.byte() < 230 ? hostsim::satom(pick_name(in)) : fuzz::any_atom(in, SYMBOLS); };
    args.push_back(count("re"));
    args.push_back(name());
    args.push_back(name());
    args.push_back(count("f"));
    args.push_back(name());
    args.push_back(name());
    uint8_t shape = in.byte();
    if (shape < 24) args.resize(shape % 6);
    else if (shape < 40) args.push_back(fuzz::any_atom(in, SYMBOLS));
    return args;
}

/* ---- what a list message may do ---- */

/* atom_getintarg as the host gives it: 0 for a missing or symbol atom, the most negative
   integer for a number no integer holds (x86's conversion), then saturated into int. */
int int_arg(const std::vector<t_atom> &args, size_t i)
{
    if (i >= args.size() || args[i].a_type != A_FLOAT) return 0;
    double f = args[i].a_w.w_float;
    if (!(f > -9223372036854775808.0 && f < 9223372036854775808.0)) return INT_MIN;
    long long n = (long long)f;
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
}

std::string name_arg(const std::vector<t_atom> &args, size_t i)
{
    if (i >= args.size() || args[i].a_type != A_SYMBOL) return "";
    return args[i].a_w.w_symbol->s_name;
}

bool is_error(const hostsim::Event &e, const std::string &text)
{
    return e.kind == hostsim::Kind::Error && e.text == text;
}

/* The lines a refused message writes: the host may add one of its own about an array whose
   elements are not floats, before zarvel's line. */
void check_refusal(const std::vector<hostsim::Event> &ev, const std::string &line, bool host_line_first)
{
    size_t expect = host_line_first ? 2 : 1;
    if (ev.size() != expect || !is_error(ev.back(), line) ||
        (host_line_first && ev[0].kind != hostsim::Kind::Error))
        fuzz::fail("expected only the line \"" + line + "\"");
}

void check_unchanged(const Snapshot &before, const Snapshot &after, const std::string &name, size_t from)
{
    const std::vector<uint32_t> &b = before.at(name), &a = after.at(name);
    if (a.size() != b.size()) fuzz::fail("array " + name + " changed its size");
    for (size_t k = from; k < a.size(); k++)
        if (a[k] != b[k]) fuzz::fail("array " + name + " written at " + std::to_string(k) + ", past what it may write");
}

/* Input that cannot overflow a square: the peaks found in it are then ordinary numbers. */
bool tame(const std::vector<t_word> &v, int h)
{
    for (int k = 0; k < h; k++)
        if (!(fabs((double)v[(size_t)k].w_float) <= 1e15)) return false;
    return true;
}

/* Slots 0..npeak-1: peaks in strictly ascending frequency within the scanned bins, then
   positive zeros.  Only the zeros are certain whatever the input; the rest holds for input
   whose squares stay finite. */
void check_peaks(const std::vector<t_word> &freq, const std::vector<t_word> &amp, int npoints, int npeak,
                 bool ordinary)
{
    int h = npoints / 2;
    int count = 0;
    while (count < npeak && !(bits(freq[(size_t)count].w_float) == 0 && bits(amp[(size_t)count].w_float) == 0)) count++;
    for (int k = count; k < npeak; k++)
        if (bits(freq[(size_t)k].w_float) != 0 || bits(amp[(size_t)k].w_float) != 0)
            fuzz::fail("slot " + std::to_string(k) + " after the peaks is not a positive zero");
    if (h < 6 && count) fuzz::fail("a peak in a spectrum too short to have one");
    if (!ordinary) return;
    double hz = (float)((double)run.samplerate * (float)(1.0 / npoints));
    double low = 1.3 * hz * (1 - 1e-6), high = (h - 4 + 0.7) * hz * (1 + 1e-6);
    for (int k = 0; k < count; k++) {
        double f = freq[(size_t)k].w_float, a = amp[(size_t)k].w_float;
        if (!(f >= low && f <= high)) fuzz::fail("peak " + std::to_string(k) + " outside the scanned bins");
        if (k && !(f > freq[(size_t)k - 1].w_float)) fuzz::fail("peak frequencies not ascending at " + std::to_string(k));
        if (!(a >= 0 && isfinite(a))) fuzz::fail("peak " + std::to_string(k) + " with a bad amplitude");
    }
}

bool same_float(float a, float b)
{
    return bits(a) == bits(b) || (isnan(a) && isnan(b));
}

/* Every slot bit for bit as the test suite's own statement of the formulas gives it, the
   peaks of whatever the input holds, NaN and infinities included. */
void check_against_reference(const std::vector<t_word> &re, const std::vector<t_word> &im, int npoints,
                             const std::vector<t_word> &freq, const std::vector<t_word> &amp, int npeak)
{
    zarvel_test::Spectrum s(npoints);
    for (int k = 0; k < npoints; k++) {
        s.re[(size_t)k] = (float)re[(size_t)k].w_float;
        s.im[(size_t)k] = (float)im[(size_t)k].w_float;
    }
    zarvel_test::Slots want = zarvel_test::expected_peaks(s, npeak, run.samplerate);
    for (int k = 0; k < npeak; k++)
        if (!same_float((float)freq[(size_t)k].w_float, want.freq[(size_t)k]) ||
            !same_float((float)amp[(size_t)k].w_float, want.amp[(size_t)k]))
            fuzz::fail("slot " + std::to_string(k) + " differs from the formulas: " +
                       hostsim::format_float(freq[(size_t)k].w_float) + " " + hostsim::format_float(amp[(size_t)k].w_float) +
                       " for " + hostsim::format_float(want.freq[(size_t)k]) + " " + hostsim::format_float(want.amp[(size_t)k]));
}

void send_list(const std::vector<t_atom> &args, t_symbol *sel)
{
    Snapshot before = snapshot();
    fuzz::log_step(fuzz::describe(sel, args));
    hostsim::send(run.z, 0, sel, args);
    fuzz::check_host();
    std::vector<hostsim::Event> ev = fuzz::take_events();
    Snapshot after = snapshot();
    if (hostsim::allocations() != 0) fuzz::fail("zarvel allocated");
    if (sel != &s_list) {
        /* any other selector: the host refuses it, or hands a lone float or bang to the list method */
        bool refused = ev.size() == 1 && fuzz::host_refusal(ev[0], "zarvel");
        bool counted = ev.size() == 1 && is_error(ev[0], "zarvel: bad npoints or npeak");
        if (!refused && !counted) fuzz::fail("a stray selector did something");
        for (const auto &a : run.arrays) check_unchanged(before, after, a.first, 0);
        return;
    }
    int npoints = int_arg(args, 0), npeak = int_arg(args, 3);
    if (npoints < 8 || npeak < 1) {
        check_refusal(ev, "zarvel: bad npoints or npeak", false);
        for (const auto &a : run.arrays) check_unchanged(before, after, a.first, 0);
        return;
    }
    const size_t slots[4] = {1, 2, 4, 5};
    std::string names[4];
    for (int i = 0; i < 4; i++) {
        names[i] = name_arg(args, slots[i]);
        int need = i < 2 ? npoints : npeak;
        auto it = run.arrays.find(names[i]);
        bool ok = it != run.arrays.end() && it->second && (int)hostsim::array_words(names[i])->size() >= need;
        if (!ok) {
            check_refusal(ev, names[i] + ": missing or bad array", it != run.arrays.end() && !it->second);
            for (const auto &a : run.arrays) check_unchanged(before, after, a.first, 0);
            return;
        }
    }
    if (ev.size() != 2 || ev[0].kind != hostsim::Kind::Redraw || ev[0].text != names[2] ||
        ev[1].kind != hostsim::Kind::Redraw || ev[1].text != names[3])
        fuzz::fail("an accepted message must redraw the frequency array, then the amplitude array, and say nothing");
    for (const auto &a : run.arrays) {
        bool output = a.first == names[2] || a.first == names[3];
        check_unchanged(before, after, a.first, output ? (size_t)npeak : 0);
    }
    bool aliased = names[2] == names[3] || names[2] == names[0] || names[2] == names[1] || names[3] == names[0] ||
                   names[3] == names[1];
    if (aliased) return;
    const std::vector<t_word> &re = *hostsim::array_words(names[0]), &im = *hostsim::array_words(names[1]);
    bool ordinary = tame(re, npoints / 2) && tame(im, npoints / 2);
    const std::vector<t_word> &freq = *hostsim::array_words(names[2]), &amp = *hostsim::array_words(names[3]);
    check_peaks(freq, amp, npoints, npeak, ordinary);
    check_against_reference(re, im, npoints, freq, amp, npeak);
}

void step(Input &in)
{
    switch (in.byte() % 10) {
    case 0:
    case 1:
    case 2:
    case 3: send_list(list_message(in), &s_list); break;
    case 4: {
        t_symbol *sel = fuzz::selector(in, SELECTORS);
        std::vector<t_atom> args = fuzz::atoms(in, 7, SYMBOLS);
        send_list(args, sel);
        break;
    }
    case 5: array_new(in); break;
    case 6: array_delete(in); break;
    case 7:
    case 8: fill(in); break;
    default:
        run.samplerate = SAMPLE_RATES[in.byte() % (sizeof SAMPLE_RATES / sizeof SAMPLE_RATES[0])];
        hostsim::set_samplerate(run.samplerate);
        fuzz::log_step("sr " + hostsim::format_float(run.samplerate));
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::load_plugin("zarvel");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    fuzz::begin_input();
    run = Run();
    run.z = hostsim::create("zarvel", "", "z");
    if (!run.z) fuzz::fail("zarvel could not be created");
    fuzz::take_events();
    fuzz::run_steps(in, step, [] {
        fuzz::check_host();
        if (!fuzz::take_events().empty()) fuzz::fail("a step outside a message made zarvel speak");
    });
    return 0;
}
