/* Fuzzes tembril on the headless host: notes and velocities of every kind, its own messages
   and stray ones, table files written and read back (some writes failing part-way), time
   advances, and messages sent back from inside an emission. Saving and loading whole tables
   (185 KB of text each way) happens only in inputs that ask for it by their first byte, and
   a few times at most, so that an input costs what its messages exercise. */
#include "fuzz_support.h"

#include <dirent.h>
#include <math.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using fuzz::Input;

namespace {

const std::vector<const char *> SELECTORS = {"bang", "float", "print", "clear", "record", "stoprec", "stop",
                                             "resttime", "set", "maxdiff", "restart", "write", "read"};
/* The quick messages that steer between recording and playback. */
const std::vector<const char *> STEERING = {"record", "stoprec", "bang", "stop", "clear", "restart"};
/* File names: two plain ones, one in a missing directory, the patch directory itself, the
   empty name, one nobody can create, a link to t1, a link to itself, a file that is no table,
   an absolute path and a name longer than any path (the last two set at start-up). */
std::string absolute_name, long_name;
std::vector<const char *> SYMBOLS = {"t1", "t2", "sub/t3", ".", "", "/nonexistent-dir/t4", "link", "loop", "junk",
                                     "absolute", "long"};
/* The names that reach no whole table: refused, missing or not creatable. An input that
   does not ask for tables names only these, and reads the small file junk too. */
std::vector<const char *> QUICK_SYMBOLS = {"sub/t3", ".", "", "/nonexistent-dir/t4", "loop", "long"};
std::vector<const char *> QUICK_READS = {"sub/t3", ".", "", "/nonexistent-dir/t4", "loop", "long", "junk"};
/* Messages naming a saved table that an input asking for tables may send. */
const int MAX_TABLE_MESSAGES = 2;
/* The junk file: a few numbers, then a word. */
const char JUNK[] = "1 2 3 4\n5 6 seven 8\n";
const char *const PLAIN_FILES[] = {"t1", "t2"};
/* The first byte of an input that may save and load whole tables. */
const uint8_t TABLES = 't';
/* What each input finds in the patch directory besides the files it writes. */
const char *const FIXED_FILES[] = {"link", "loop", "junk"};

/* Logical time one input may cover. */
const double MAX_INPUT_MS = 60000;
/* What one write or read may allocate: nothing, their files go through buffers on the stack. */
const long FILE_ALLOCATIONS = 0;
/* The table's rows and columns: a read gives at most one error line per row. */
const int TABLE_SIZE = 88;

struct Run {
    t_pd *x = nullptr;
    std::vector<int> notes_open; /* per note being sent: 1 after its duration, 2 after its velocity */
    /* steps near maxdiff (50 ms), the pause (500 ms), resttime (2000 ms) and the clip of a
       duration (1 and 10000 ms) */
    fuzz::Clock clock{{0, 0.5, 1, 29, 30, 49, 49.999, 50, 50.001, 499.9, 500, 1999, 2000, 2001, 9999, 10000, 10001},
                      20000, MAX_INPUT_MS};
    bool tables = false;         /* the input may save and load whole tables */
    int table_messages = 0;      /* file messages sent so far that name a saved table */
    int file_messages = 0;       /* write and read messages sent during the current step */
    int read_errors = 0;
    fuzz::Reentry reentry;
};

Run run;

/* The symbols this input may send now: every file name, or only the quick ones. */
const std::vector<const char *> &symbols()
{
    return run.tables && run.table_messages < MAX_TABLE_MESSAGES ? SYMBOLS : QUICK_SYMBOLS;
}

/* The names this input may read now: junk as well where it asks for no tables, as a read
   of it is quick and nothing can have written a table there. */
const std::vector<const char *> &readable()
{
    return run.tables && run.table_messages < MAX_TABLE_MESSAGES ? SYMBOLS : QUICK_READS;
}

/* Whether a file message names a saved table, a name outside the quick ones. */
bool names_table(const std::vector<t_atom> &args)
{
    if (args.empty() || args[0].a_type != A_SYMBOL) return false;
    for (const char *name : QUICK_SYMBOLS)
        if (args[0].a_w.w_symbol == gensym(name)) return false;
    return true;
}

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/* The file lines, "NAME: can't create" and the like (a name too long for the console is
   cut short, but the line still ends with what happened). */
bool file_line(const std::string &text)
{
    if (text.size() > MAXPDSTRING - 2) return false;
    if (ends_with(text, ": read error")) return ++run.read_errors <= TABLE_SIZE * run.file_messages;
    return ends_with(text, ": can't create") || ends_with(text, ": write error") || ends_with(text, ": can't open");
}

bool known_line(const hostsim::Event &e)
{
    switch (e.kind) {
    case hostsim::Kind::Post: {
        int record, restart;
        double maxdiff, resttime;
        if (sscanf(e.text.c_str(), "record %d restart %d maxdiff %lf resttime %lf", &record, &restart, &maxdiff,
                   &resttime) != 4)
            return false;
        char again[1024];
        snprintf(again, sizeof again, "record %d restart %d maxdiff %f resttime %f", record, restart, maxdiff, resttime);
        return e.text == again && (record == 0 || record == 1);
    }
    case hostsim::Kind::ObjectError:
        /* "tembril bug" needs a weight that is not finite, which a velocity can be;
           "tembril bug 2" would mean a broken record and is never allowed */
        return e.text == "tembril: no sequence" || e.text == "tembril bug" || fuzz::host_refusal(e, "tembril");
    case hostsim::Kind::Error: return file_line(e.text);
    default: return false;
    }
}

/* Each note leaves right to left: duration, velocity, then the note number, a whole number
   from 21 to 108.  Nothing that is not a number ever leaves. */
void check_outlet(const hostsim::Event &e)
{
    if (e.object != run.x || e.selector != &s_float || e.atoms.size() != 1 || e.atoms[0].a_type != A_FLOAT)
        fuzz::fail("not a float from tembril's outlets: " + hostsim::format_event(e));
    double v = e.value();
    if (isnan(v)) fuzz::fail("a NaN left tembril: " + hostsim::format_event(e));
    std::vector<int> &open = run.notes_open;
    switch (e.outlet) {
    case 2: open.push_back(1); break;
    case 1:
        if (open.empty() || open.back() != 1) fuzz::fail("a velocity not right after a duration: " + hostsim::format_event(e));
        open.back() = 2;
        break;
    case 0:
        if (open.empty() || open.back() != 2) fuzz::fail("a note not right after its velocity: " + hostsim::format_event(e));
        if (!fuzz::whole(v) || v < 21 || v > 108) fuzz::fail("a note outside 21..108: " + hostsim::format_event(e));
        open.pop_back();
        break;
    default: fuzz::fail("an outlet tembril does not have: " + hostsim::format_event(e));
    }
}

/* A write that fails must not leave its temporary file behind. */
void check_directory()
{
    DIR *d = opendir(fuzz::temp_dir().c_str());
    if (!d) fuzz::fail("the patch directory is gone");
    while (struct dirent *ent = readdir(d)) {
        std::string name = ent->d_name;
        bool known = name == "." || name == "..";
        for (const char *f : PLAIN_FILES) known = known || name == f;
        for (const char *f : FIXED_FILES) known = known || name == f;
        if (!known) {
            closedir(d);
            fuzz::fail("a file left in the patch directory: " + name);
        }
    }
    closedir(d);
}

void after_step()
{
    fuzz::check_host();
    for (const hostsim::Event &e : fuzz::take_events()) {
        if (e.kind == hostsim::Kind::Outlet) check_outlet(e);
        else if (!known_line(e)) fuzz::fail("a console line tembril does not write: " + hostsim::format_event(e));
    }
    if (!run.notes_open.empty()) fuzz::fail("a note left unfinished");
    long allowed = FILE_ALLOCATIONS * run.file_messages;
    if (hostsim::allocations() > allowed)
        fuzz::fail("tembril allocated " + std::to_string(hostsim::allocations()) + " times, " +
                   std::to_string(allowed) + " allowed for " + std::to_string(run.file_messages) + " file messages");
    if (run.file_messages) check_directory();
    hostsim::reset_allocations();
    run.file_messages = 0;
    run.read_errors = 0;
}

void send(int inlet, t_symbol *sel, const std::vector<t_atom> &args)
{
    if (inlet == 0 && (sel == gensym("write") || sel == gensym("read"))) {
        run.file_messages++;
        if (names_table(args)) run.table_messages++;
    }
    fuzz::log_step((inlet ? "inlet 1: " : "") + fuzz::describe(sel, args));
    hostsim::send(run.x, inlet, sel, args);
}

/* A whole table as the writer makes it: 88 blocks of 88 cell lines and an empty line. */
bool whole_table(const std::string &text)
{
    size_t at = 0;
    for (int row = 0; row < TABLE_SIZE; row++) {
        for (int col = 0; col <= TABLE_SIZE; col++) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) return false;
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (col == TABLE_SIZE) {
                if (!line.empty()) return false;
                continue;
            }
            int v[4];
            char again[96];
            if (sscanf(line.c_str(), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
            snprintf(again, sizeof again, "%5d %5d %5d %5d", v[0], v[1], v[2], v[3]);
            if (line != again) return false;
        }
    }
    return at == text.size();
}

struct Saved {
    bool exists;
    std::string text;
};

Saved saved(const char *name)
{
    std::string path = fuzz::temp_dir() + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {false, ""};
    return {true, fuzz::read_file(path)};
}

/* A write under a file-size limit, which makes it fail part-way when the table does not fit:
   whatever happens, no saved table is lost or cut short. */
void limited_write(Input &in)
{
    rlim_t limit = (rlim_t)in.word() * 4; /* up to 256 KiB; a table of zeros takes 185944 bytes */
    const char *name = symbols()[in.byte() % symbols().size()];
    Saved before[2] = {saved(PLAIN_FILES[0]), saved(PLAIN_FILES[1])};
    struct rlimit old, lim;
    getrlimit(RLIMIT_FSIZE, &old);
    lim = old;
    lim.rlim_cur = limit;
    fuzz::log_step("file size limit " + std::to_string(limit));
    /* past the limit a write then fails with EFBIG instead of raising the signal, which the
       fuzzer would take for a crash */
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &lim);
    send(0, gensym("write"), {hostsim::satom(name)});
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, handler);
    bool failed = false;
    for (const hostsim::Event &e : hostsim::events())
        failed = failed || (e.kind == hostsim::Kind::Error &&
                            (ends_with(e.text, ": write error") || ends_with(e.text, ": can't create")));
    for (int i = 0; i < 2; i++) {
        Saved after = saved(PLAIN_FILES[i]);
        bool unchanged = after.exists == before[i].exists && after.text == before[i].text;
        if (failed && !unchanged) fuzz::fail(std::string("a failed write changed ") + PLAIN_FILES[i]);
        if (!unchanged && !whole_table(after.text)) fuzz::fail(std::string(PLAIN_FILES[i]) + " is not a whole table");
    }
}

void on_emission(int outlet)
{
    if (run.reentry.take(outlet)) send(0, run.reentry.sel, run.reentry.args);
}

/* A number as a keyboard would send it most of the time, any number now and then. */
t_atom keyboard(Input &in, int low, int span)
{
    uint8_t k = in.byte();
    if (k < 200) return hostsim::fatom(low + k % span);
    return fuzz::number_atom(in);
}

void step(Input &in)
{
    switch (in.byte() % 10) {
    case 0:
    case 1: {
        t_symbol *sel = fuzz::selector(in, SELECTORS);
        send(0, sel, fuzz::atoms(in, 3, symbols()));
        break;
    }
    case 2:
    case 3: /* a note: its velocity first (0 for a note-off), then its number */
        send(1, &s_float, {keyboard(in, 0, 128)});
        send(0, &s_float, {keyboard(in, 21, 88)});
        break;
    case 4: {
        t_atom a = fuzz::any_atom(in, symbols());
        send(1, a.a_type == A_FLOAT ? &s_float : &s_symbol, {a});
        break;
    }
    case 5: run.clock.advance(in); break;
    case 6: {
        uint8_t k = in.byte() % 4;
        if (k == 2) {
            limited_write(in);
            break;
        }
        const std::vector<const char *> &names = k % 2 ? symbols() : readable();
        send(0, gensym(k % 2 ? "write" : "read"), {hostsim::satom(names[in.byte() % names.size()])});
        break;
    }
    case 7: {
        t_symbol *sel = gensym(STEERING[in.byte() % STEERING.size()]);
        send(0, sel, sel == gensym("restart") ? std::vector<t_atom>{fuzz::number_atom(in)} : std::vector<t_atom>{});
        break;
    }
    case 8: run.reentry.arm(in, 3, SELECTORS, 3, symbols()); break;
    default: { /* a list: atom 1 goes to the velocity inlet, then atom 0 to the left */
        std::vector<t_atom> args = fuzz::atoms(in, 3, symbols());
        send(0, &s_list, args);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::load_plugin("tembril");
    const std::string &dir = fuzz::temp_dir();
    absolute_name = dir + "/t2";
    long_name = std::string(1100, 'n');
    SYMBOLS[SYMBOLS.size() - 2] = absolute_name.c_str();
    SYMBOLS.back() = long_name.c_str();
    QUICK_SYMBOLS.back() = long_name.c_str();
    QUICK_READS[QUICK_READS.size() - 2] = long_name.c_str();
    if (symlink("t1", (dir + "/link").c_str()) != 0 || symlink("loop", (dir + "/loop").c_str()) != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    Input in(data + 1, size - 1);
    fuzz::begin_input();
    /* every input finds the same files: none written yet, and junk as it was (a write may
       have replaced it) */
    for (const char *name : PLAIN_FILES) unlink((fuzz::temp_dir() + "/" + name).c_str());
    fuzz::write_file(fuzz::temp_dir() + "/junk", JUNK);
    run = Run();
    run.tables = data[0] == TABLES;
    hostsim::set_patch_dir(fuzz::temp_dir());
    fuzz::log_step("create tembril");
    run.x = hostsim::create("tembril", "", "t");
    if (!run.x) fuzz::fail("tembril could not be created");
    for (int outlet = 0; outlet < 3; outlet++)
        hostsim::on_outlet(run.x, outlet, [outlet](const hostsim::Event &) { on_emission(outlet); });
    fuzz::run_steps(in, step, after_step);
    return 0;
}
