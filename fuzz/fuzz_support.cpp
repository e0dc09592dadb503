/* The fuzz targets' shared reading of input bytes into atoms and selectors, the checks on the
   headless host after every step, and the per-process directory their files go to. */
#include "fuzz_support.h"

#include <float.h>
#include <ftw.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fuzz {

namespace {

/* Steps and events are written out as they happen when FUZZ_VERBOSE is set: the way to
   replay a crashing input and see what led to it. */
bool verbose()
{
    // The environment is read once, on the first call; setting the variable later in the process
    // changes nothing.
    static const bool on = getenv("FUZZ_VERBOSE") != nullptr;
    return on;
}

const char *const STRAY_SELECTORS[] = {"list", "symbol", "foo", "", "pointer"};

} // namespace

float Input::raw_float()
{
    // Any 32-bit pattern can come out, so NaN payloads and denormals are reachable too. memcpy
    // reinterprets the bits without breaking the aliasing rules.
    uint32_t bits = (uint32_t)word() | (uint32_t)word() << 16;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

float boundary_float(uint8_t k)
{
    // 2147483520 is the largest float below 2^31 and -2147483904 the first one below -2^31, so
    // both sides of the int range are covered.
    static const float table[] = {
        NAN, INFINITY, -INFINITY, -0.0f, 0.0f, 1, -1, 0.5f, -0.5f, 0.9f, 1.9f, -1.5f, 2.7f,
        9.99f, 10, 10.9f, 12.5f, 20.9f, 21, 48, 48.5f, 49, 50, 108, 108.9f, 109, 1e12f, -1e12f,
        2147483648.0f, 2147483520.0f, -2147483904.0f, FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f,
        9.3e18f, -9.3e18f, 1e30f, 0.99999f, 1e-3f, 2000, 1999, 7, 8, 11, 12, 65536, 1e-30f, 3, 2,
    };
    // The index wraps over the 50 entries: k = 53 gives entry 3, -0.0f. Inserting or reordering
    // entries changes what existing inputs mean.
    return table[k % (sizeof table / sizeof table[0])];
}

t_atom number_atom(Input &in)
{
    // The first byte picks the kind, the next ones the value. Case 0 spans -128..127, case 3 runs
    // in quarters up to 63.75, and the default spans -32768..32767.
    switch (in.byte() % 5) {
    case 0: return hostsim::fatom((int8_t)in.byte());
    case 1: return hostsim::fatom(boundary_float(in.byte()));
    case 2: return hostsim::fatom(in.raw_float());
    case 3: return hostsim::fatom(in.byte() * 0.25);
    default: return hostsim::fatom((int16_t)in.word());
    }
}

t_atom any_atom(Input &in, const std::vector<const char *> &symbols)
{
    // `symbols` must not be empty, as its size is the divisor. An exhausted input reads 0 twice
    // here and so gives symbols[0].
    if (in.byte() % 4 == 0) return hostsim::satom(symbols[in.byte() % symbols.size()]);
    return number_atom(in);
}

std::vector<t_atom> atoms(Input &in, int max, const std::vector<const char *> &symbols)
{
    // With max = 3 a count byte of 7 gives 7 % 4 = 3 atoms; an exhausted input gives none.
    int n = in.byte() % (max + 1);
    std::vector<t_atom> out;
    for (int i = 0; i < n; i++) out.push_back(any_atom(in, symbols));
    return out;
}

t_symbol *selector(Input &in, const std::vector<const char *> &table)
{
    uint8_t k = in.byte();
    const size_t nstray = sizeof STRAY_SELECTORS / sizeof STRAY_SELECTORS[0];
    // 16 of the 256 byte values go to the stray list; the rest index the class's table, which must
    // not be empty.
    if (k >= 240) return gensym(STRAY_SELECTORS[k % nstray]);
    return gensym(table[k % table.size()]);
}

void log_step(const std::string &text)
{
    if (verbose()) fprintf(stderr, "step: %s\n", text.c_str());
}

std::string describe(t_symbol *sel, const std::vector<t_atom> &args)
{
    std::string s = sel->s_name;
    // Atoms that are not floats are read through w_symbol, so pass only floats and symbols.
    for (const t_atom &a : args)
        s += " " + (a.a_type == A_FLOAT ? hostsim::format_float(a.a_w.w_float) : std::string(a.a_w.w_symbol->s_name));
    return s;
}

void fail(const std::string &what)
{
    fprintf(stderr, "\n==== fuzz check failed: %s\n", what.c_str());
    for (const hostsim::Event &e : hostsim::events()) fprintf(stderr, "  %s\n", hostsim::format_event(e).c_str());
    fprintf(stderr, "(run the input again with FUZZ_VERBOSE=1 to see every step)\n");
    abort();
}

void Clock::advance(Input &in)
{
    double ms = 0;
    switch (in.byte() % 4) {
    case 0: ms = in.byte(); break;
    case 1: ms = near_[in.byte() % near_.size()]; break;
    case 2: ms = in.word() % span_; break;
    default: break;
    }
    // A step that would pass the budget becomes 0 instead of being cut to fit, so a shorter one
    // can still go through later: at 55000 of 60000 ms, 10001 is dropped but 2000 is taken.
    if (elapsed_ + ms > budget_) ms = 0;
    elapsed_ += ms;
    log_step("advance " + hostsim::format_float(ms));
    hostsim::advance(ms);
}

void load_plugin(const char *cls)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    if (!hostsim::load(cls)) {
        fprintf(stderr, "%s not found under %s\n", cls, PLUGIN_DIR);
        abort();
    }
}

void Reentry::arm(Input &in, int outlets, const std::vector<const char *> &selectors, int max_atoms,
                  const std::vector<const char *> &symbols)
{
    // Arming again replaces a message that has not been taken yet.
    outlet = in.byte() % outlets;
    sel = selector(in, selectors);
    args = atoms(in, max_atoms, symbols);
    armed = true;
}

bool Reentry::take(int at)
{
    if (!armed || outlet != at) return false;
    // Disarmed before the caller sends: the message may itself emit on this outlet, and would
    // otherwise be sent again from inside itself without end.
    armed = false;
    log_step("from inside outlet " + std::to_string(at) + ": " + describe(sel, args));
    return true;
}

void begin_input()
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    hostsim::reset();
    hostsim::reset_allocations();
}

void check_host()
{
    if (hostsim::host_errors() == 0) return;
    for (const hostsim::Event &e : hostsim::events())
        if (e.kind == hostsim::Kind::HostError) fail("the host was misused: " + hostsim::format_event(e));
    // Reached when the error count is not zero but no recorded event shows the misuse.
    fail("the host was misused");
}

std::vector<hostsim::Event> take_events()
{
    std::vector<hostsim::Event> ev = hostsim::take_events();
    if (verbose())
        for (const hostsim::Event &e : ev) fprintf(stderr, "  %s\n", hostsim::format_event(e).c_str());
    return ev;
}

static bool quoted_tail(const std::string &text, const std::string &head, const std::string &tail)
{
    // The length test keeps head and tail from sharing characters: "inlet: no method for '" alone
    // both starts with the head and ends with the quote, yet must not match.
    return text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool host_refusal(const hostsim::Event &e, const std::string &cls)
{
    if (e.kind != hostsim::Kind::ObjectError) return false;
    const std::string &t = e.text;
    return quoted_tail(t, "Bad arguments for message '", "' to object '" + cls + "'") ||
           quoted_tail(t, cls + ": no method for '", "'") ||
           quoted_tail(t, "Bad arguments for message '", "' to object 'inlet'") ||
           quoted_tail(t, "inlet: no method for '", "'") ||
           quoted_tail(t, "inlet: expected 'float' but got '", "'");
}

// Printing the number again catches what sscanf lets through: with format "n %d", "n 07" reads as
// 7 but prints as "n 7", and trailing text is lost. `*value` is set even when the texts differ,
// but not when no number is read.
bool printed_int(const std::string &text, const char *format, long *value)
{
    int v = 0;
    if (sscanf(text.c_str(), format, &v) != 1) return false;
    char again[256];
    snprintf(again, sizeof again, format, v);
    *value = v;
    return text == again;
}

static void remove_temp_dir()
{
    // FTW_DEPTH visits a directory after its contents, so it is empty when removed; FTW_PHYS
    // removes symbolic links themselves instead of following them.
    nftw(temp_dir().c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

const std::string &temp_dir()
{
    static std::string dir;
    if (dir.empty()) {
        /* memory-backed when the machine has it: the table file is synced on every write */
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
        std::string tmpl = base + "/pdext-fuzz-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) {
            perror("mkdtemp");
            abort();
        }
        dir = buf.data();
        // Registered after `dir` is constructed, so at exit the handler runs before the string is
        // destroyed and can still read the path.
        atexit(remove_temp_dir);
    }
    return dir;
}

std::string read_file(const std::string &path)
{
    // A file that cannot be opened reads as an empty string; callers that must tell the two apart
    // check for existence themselves.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

bool whole(double v)
{
    // isfinite is needed because trunc leaves an infinity unchanged, which would then count as
    // whole.
    return isfinite(v) && v == trunc(v);
}

} // namespace fuzz
