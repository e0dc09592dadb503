/* The script interpreter: reads a script line by line, checks each command's words, runs
   it on the headless host and turns what the host recorded into transcript lines. */
#include "pdscript.h"

#include "hostsim.h"
#include "sines.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace {

/* The words of one line, with where each starts, so a command can take the rest of the
   line verbatim (a message, an echo text). A word starting with '#' begins a comment that
   runs to the end of the line, after any command alike; the three number words #nan, #inf
   and #-inf are words, not comments. */
struct Words {
    std::string line;
    std::vector<std::string> w;
    std::vector<size_t> at;

    explicit Words(const std::string &text) : line(text)
    {
        for (const hostsim::Word &word : hostsim::split_words(text)) {
            const std::string &t = word.text;
            double v;
            if (t[0] == '#' && !hostsim::number_word(t, v)) {
                line.erase(word.at);
                break;
            }
            w.push_back(t);
            at.push_back(word.at);
        }
    }
    std::string rest(size_t k) const /* the text from word k on */
    {
        if (k >= w.size()) return "";
        std::string s = line.substr(at[k]);
        while (!s.empty() && isspace((unsigned char)s.back())) s.pop_back();
        return s;
    }
};

/* $1 and the like take their value from the message that reaches a message box; a script's
   send is the box clicked, with no message to take it from. */
bool has_dollar(const std::string &word)
{
    for (size_t i = 0; i + 1 < word.size(); i++)
        if (word[i] == '$' && isdigit((unsigned char)word[i + 1])) return true;
    return false;
}

/* Logical time is a double count of time units: past 2^53 of them (about 20 years) two
   neighbouring units are the same number, and the time no longer moves by small steps. */
const double MAX_MS = 9007199254740992.0 / hostsim::TIME_UNITS_PER_MS;

struct Runner {
    std::string dir, name;
    pdscript::LineFn out, errors_out;
    pdscript::Result result;
    std::string error; /* set by a command that finds its line malformed */
    int lineno = 0; /* the script line running */
    bool leave_events = false; /* a session's: the events stay on the host for the caller */
    bool ticks = false; /* messages wait for the next DSP tick boundary */
    double script_ms = 0; /* with ticks on: the script's own time, which messages wait from */
    std::map<std::string, int> not_created; /* instance names whose create failed, with its line */
    const char *command = ""; /* the command running, for the lines that name it */
    bool skipped = false; /* the line named an instance that was not created, and was not run */

    /* A line goes to the caller's sink as it is made, or is kept in the result. */
    void emit(const std::string &line)
    {
        if (out) out(line, lineno);
        else result.transcript.push_back(line);
    }
    /* Each error line is also counted, with the script line that caused it. */
    void take(const hostsim::Event &e)
    {
        std::string text = hostsim::format_event(e);
        if (e.kind == hostsim::Kind::Error || e.kind == hostsim::Kind::ObjectError || e.kind == hostsim::Kind::HostError) {
            result.error_lines++;
            if (errors_out) errors_out(where() + text, lineno);
            else result.errors.push_back(where() + text);
        }
        emit(text);
    }
    void flush()
    {
        if (leave_events) return;
        for (const hostsim::Event &e : hostsim::take_events()) take(e);
    }
    std::string where() const
    {
        return name + ":" + std::to_string(lineno) + ": ";
    }
    bool fail(const std::string &message)
    {
        error = message;
        return false;
    }
    std::string path(const std::string &p) const
    {
        return p.empty() || p[0] == '/' || dir.empty() ? p : dir + "/" + p;
    }

    /* A number the script itself takes (a time, a count, a rate): finite, so #nan, #inf
       and #-inf are numbers out of range here, as 1e400 is. */
    bool number(const std::string &tok, double &v)
    {
        if (!hostsim::number_word(tok, v)) return fail("bad number '" + tok + "'");
        return std::isfinite(v) || fail("number '" + tok + "' is out of range");
    }
    /* A number word handed to the plug-ins: #nan, #inf and #-inf (the number words that
       start with '#') stand for themselves, any other must stay finite as a t_float. */
    bool host_number(const std::string &tok, double &v)
    {
        return tok[0] == '#' || std::isfinite((t_float)v) || fail("number '" + tok + "' is out of range");
    }
    bool count(const std::string &tok, long &v, long max = 1L << 24)
    {
        double d;
        if (!number(tok, d)) return false;
        if (d < 0 || d > (double)max || d != std::floor(d)) return fail("bad count '" + tok + "'");
        v = (long)d;
        return true;
    }
    /* An error line of the script's own, counted and kept with its script line as the
       host's are. */
    void error_line(const std::string &text)
    {
        char ms[32];
        snprintf(ms, sizeof ms, "%.12g", hostsim::now_ms());
        std::string line = std::string(ms) + " - error: " + text;
        result.error_lines++;
        if (errors_out) errors_out(where() + line, lineno);
        else result.errors.push_back(where() + line);
        emit(line);
    }
    /* A name whose create failed is no malformed line: the line is skipped with an error. */
    bool instance(const std::string &who, t_pd *&x)
    {
        x = hostsim::find(who);
        if (x) return true;
        auto failed = not_created.find(who);
        if (failed == not_created.end()) return fail("unknown instance '" + who + "'");
        error_line(std::string(command) + ": '" + who + "' was not created at line " + std::to_string(failed->second));
        skipped = true;
        return false;
    }
    bool array(const std::string &arr)
    {
        return hostsim::array_words(arr) || fail("unknown array '" + arr + "'");
    }
    bool port(const std::string &tok, int ports, const std::string &who, const char *kind, int &n)
    {
        long v;
        if (!count(tok, v)) return false;
        if (v >= ports) return fail("'" + who + "' has no " + kind + " " + tok);
        n = (int)v;
        return true;
    }
    /* Values for the start of an array, which must be long enough for them. */
    bool set_values(const std::string &arr, const std::vector<std::string> &toks, const std::string &where)
    {
        std::vector<t_float> values;
        for (const std::string &t : toks) {
            double v;
            if (!hostsim::number_word(t, v)) return fail(where + "bad number '" + t + "'");
            if (!host_number(t, v)) return fail(where + error);
            values.push_back((t_float)v);
        }
        size_t size = hostsim::array_words(arr)->size();
        if (values.size() > size)
            return fail(std::to_string(values.size()) + " values for array '" + arr + "' of size " + std::to_string(size));
        hostsim::array_set(arr, values);
        return true;
    }

    bool create(const Words &l)
    {
        const std::string &who = l.w[1];
        if (who.find(':') != std::string::npos) return fail("bad instance name '" + who + "'");
        if (hostsim::find(who)) return fail("instance '" + who + "' exists");
        if (hostsim::create(l.w[2], l.rest(3), who)) not_created.erase(who);
        else not_created[who] = lineno;
        return true;
    }
    /* One message of a message box's text: to the instance, or to a receiver name. */
    struct Message {
        std::string receiver; /* empty: the instance's inlet */
        std::vector<t_atom> atoms;
    };
    /* Message-box text as messages, in order: a ',' ends a message and starts another to
       the same place; a ';' starts a message to the receiver its next word names. An empty
       message sends nothing, but text with no words at all is a bang. */
    bool messages(const std::string &text, std::vector<Message> &out)
    {
        std::vector<hostsim::Word> words = hostsim::split_words(text, true);
        if (words.empty()) {
            out.push_back(Message{"", {}});
            return true;
        }
        Message m;
        bool naming = false; /* the word after a ';' names the receiver */
        for (const hostsim::Word &word : words) {
            const std::string &t = word.text;
            if (t == "," || t == ";") {
                if (!m.atoms.empty()) out.push_back(m);
                m.atoms.clear();
                if (t == ";") naming = true;
                continue;
            }
            if (has_dollar(t)) return fail("'" + t + "' takes its value from an incoming message, and a send has none");
            double v;
            bool numeric = hostsim::number_word(t, v);
            if (naming) {
                if (numeric) return fail("bad receiver name '" + t + "'");
                m.receiver = t;
                naming = false;
            } else if (!numeric) {
                m.atoms.push_back(hostsim::satom(t.c_str()));
            } else if (host_number(t, v)) {
                m.atoms.push_back(hostsim::fatom(v));
            } else {
                return false;
            }
        }
        if (!m.atoms.empty()) out.push_back(m);
        return true;
    }
    /* The instance's name ends at a ',' or ';' as any word of the text does; text that
       starts with ';' needs no instance. The whole line is read before any of it is sent, so
       a malformed line sends nothing. */
    bool send(const Words &l)
    {
        size_t cut = l.w[1].find_first_of(",;");
        std::string who = l.w[1].substr(0, cut), inlet = "0";
        std::string text = cut == std::string::npos ? l.rest(2) : l.rest(1).substr(cut);
        t_pd *x = nullptr;
        int n = 0;
        if (!who.empty()) {
            size_t colon = who.find(':');
            if (colon != std::string::npos) {
                inlet = who.substr(colon + 1);
                who = who.substr(0, colon);
            }
            if (!instance(who, x) || !port(inlet, hostsim::inlet_count(x), who, "inlet", n)) return false;
        }
        std::vector<Message> list;
        if (!messages(text, list)) return false;
        for (const Message &m : list)
            if (!x && m.receiver.empty()) return fail("a message before the first ';' needs an instance");
        if (ticks) hostsim::to_tick(script_ms);
        for (const Message &m : list) {
            if (m.receiver.empty()) hostsim::send_message(x, n, m.atoms);
            else hostsim::send_to(m.receiver, m.atoms);
        }
        return true;
    }
    bool remove(const Words &l)
    {
        t_pd *x;
        if (!instance(l.w[1], x)) return false;
        hostsim::destroy(x);
        return true;
    }
    bool tickmode(const Words &l)
    {
        if (l.w[1] != "on" && l.w[1] != "off") return fail("bad mode '" + l.w[1] + "'; usage: ticks on|off");
        ticks = l.w[1] == "on";
        script_ms = hostsim::now_ms();
        return true;
    }
    bool connect(const Words &l)
    {
        t_pd *a, *b;
        int outlet, inlet;
        if (!instance(l.w[1], a) || !port(l.w[2], hostsim::outlet_count(a), l.w[1], "outlet", outlet) ||
            !instance(l.w[3], b) || !port(l.w[4], hostsim::inlet_count(b), l.w[3], "inlet", inlet))
            return false;
        hostsim::connect(a, outlet, b, inlet);
        return true;
    }
    bool advance(const Words &l)
    {
        double ms;
        if (!number(l.w[1], ms)) return false;
        if (ms < 0) return fail("bad time '" + l.w[1] + "'");
        if ((ticks ? script_ms : hostsim::now_ms()) + ms > MAX_MS)
            return fail("bad time '" + l.w[1] + "': logical time would pass 2^53 units (about 20 years)");
        if (ticks) {
            script_ms += ms;
            hostsim::advance_to(script_ms);
        } else {
            hostsim::advance(ms);
        }
        return true;
    }
    bool sr(const Words &l)
    {
        double hz;
        if (!number(l.w[1], hz) || !host_number(l.w[1], hz)) return false;
        if (hz <= 0) return fail("bad sample rate '" + l.w[1] + "'");
        hostsim::set_samplerate((t_float)hz);
        return true;
    }
    bool patchdir(const Words &l)
    {
        hostsim::set_patch_dir(path(l.w[1]));
        return true;
    }
    bool searchpath(const Words &l)
    {
        hostsim::add_search_path(path(l.w[1]));
        return true;
    }
    bool make_array(const Words &l)
    {
        long n;
        if (!count(l.w[2], n)) return false;
        if (hostsim::array_words(l.w[1])) hostsim::array_resize(l.w[1], (int)n);
        else hostsim::array_new(l.w[1], (int)n);
        return true;
    }
    bool fill(const Words &l)
    {
        return array(l.w[1]) && set_values(l.w[1], std::vector<std::string>(l.w.begin() + 2, l.w.end()), "");
    }
    bool readarray(const Words &l)
    {
        if (!array(l.w[1])) return false;
        std::ifstream in(path(l.w[2]));
        if (!in) return fail("can't open '" + l.w[2] + "'");
        std::vector<std::string> toks;
        for (std::string t; in >> t;) toks.push_back(t);
        return set_values(l.w[1], toks, l.w[2] + ": ");
    }
    bool spectrum(const Words &l)
    {
        long n;
        if (!count(l.w[3], n, 1L << 20)) return false;
        if (n < 1) return fail("bad count '" + l.w[3] + "'");
        if ((l.w.size() - 4) % 3 != 0) return fail("spectrum takes BIN AMP PHASE in threes");
        std::vector<double> parts, re, im;
        for (size_t k = 4; k < l.w.size(); k++) {
            double v;
            if (!number(l.w[k], v)) return false;
            parts.push_back(v);
        }
        pdscript::spectrum((int)n, parts, re, im);
        for (size_t k = 0; k < re.size(); k++)
            if (!std::isfinite((t_float)re[k]) || !std::isfinite((t_float)im[k]))
                return fail("spectrum values out of range");
        for (const std::string &arr : {l.w[1], l.w[2]}) {
            if (hostsim::array_words(arr)) hostsim::array_resize(arr, (int)n);
            else hostsim::array_new(arr, (int)n);
        }
        hostsim::array_set(l.w[1], std::vector<t_float>(re.begin(), re.end()));
        hostsim::array_set(l.w[2], std::vector<t_float>(im.begin(), im.end()));
        return true;
    }
    bool show(const Words &l)
    {
        long limit = 1L << 24;
        if (!array(l.w[1]) || (l.w.size() > 2 && !count(l.w[2], limit))) return false;
        char ms[32];
        snprintf(ms, sizeof ms, "%.12g", hostsim::now_ms());
        std::string line = std::string(ms) + " - array " + l.w[1] + ":";
        std::vector<t_float> values = hostsim::array_values(l.w[1]);
        for (size_t i = 0; i < values.size() && (long)i < limit; i++) line += " " + hostsim::format_float(values[i]);
        emit(line);
        return true;
    }
    bool echo(const Words &l)
    {
        emit(l.rest(1));
        return true;
    }

    bool exec(const Words &l);
};

struct Command {
    const char *name;
    size_t min, max; /* words after the command */
    bool (Runner::*run)(const Words &);
    const char *usage, *help;
};

/* Every command: dispatch, the usage its errors give, and pdrun --help, which the README's
   list of commands repeats word for word (a test compares them). A help text's lines after
   the first are continuation lines. */
const Command commands[] = {
    {"create", 2, SIZE_MAX, &Runner::create, "create NAME CLASS [ARGS...]", "make an instance with creation arguments"},
    {"send", 1, SIZE_MAX, &Runner::send, "send NAME[:INLET] [MESSAGE...]",
     "message-box text to an inlet (default 0), as clicking the\n"
     "box sends it: \"slide 3 500 60\", \"60 80\" (a list), \"60\" (a\n"
     "float), nothing (a bang); #nan, #inf and #-inf make those\n"
     "numbers; \"set 60 62, bang\" two messages, in order;\n"
     "\"1; fx 2\" 1 to the inlet, then 2 to the receiver fx"},
    {"connect", 4, 4, &Runner::connect, "connect A OUTLET B INLET", "A's outlet feeds B's inlet"},
    {"delete", 1, 1, &Runner::remove, "delete NAME", "free the instance, as deleting it from a patch does"},
    {"advance", 1, 1, &Runner::advance, "advance MS", "run logical time forward, firing clocks on the way"},
    {"ticks", 1, 1, &Runner::tickmode, "ticks on|off",
     "on: each send waits for the next DSP tick (below);\n"
     "off (the default): sends arrive at once"},
    {"sr", 1, 1, &Runner::sr, "sr HZ", "the sample rate the objects see (default 44100)"},
    {"dir", 1, 1, &Runner::patchdir, "dir PATH", "patch directory for later creates"},
    {"path", 1, 1, &Runner::searchpath, "path PATH", "add a directory to the search path"},
    {"array", 2, 2, &Runner::make_array, "array NAME SIZE", "make (or resize) a host array of zeros"},
    {"fill", 2, SIZE_MAX, &Runner::fill, "fill NAME V0 V1 ...", "set its first values"},
    {"readarray", 2, 2, &Runner::readarray, "readarray NAME FILE", "set its first values from a text file of numbers"},
    {"spectrum", 6, SIZE_MAX, &Runner::spectrum, "spectrum RE IM N BIN AMP PHASE [BIN AMP PHASE ...]",
     "RE and IM (N points) get the unnormalised forward DFT of\n"
     "the sum of AMP*cos(2*pi*BIN*t/N + PHASE), t = 0..N-1"},
    {"show", 1, 2, &Runner::show, "show NAME [COUNT]", "print the array (its first COUNT values)"},
    {"echo", 0, SIZE_MAX, &Runner::echo, "echo TEXT", "print TEXT"},
};

/* One line: false when it is malformed, with `error` saying why. */
bool Runner::exec(const Words &l)
{
    for (const Command &c : commands) {
        if (l.w[0] != c.name) continue;
        size_t n = l.w.size() - 1;
        if (n < c.min || n > c.max) return fail(std::string("wrong argument count; usage: ") + c.usage);
        command = c.name;
        return (this->*c.run)(l);
    }
    return fail("unknown command '" + l.w[0] + "'");
}

} // namespace

/* Each command's usage, then its help from column HELP_COLUMN (on a line of its own when the
   usage is too long), each continuation line at that column. */
std::string pdscript::commands_help()
{
    const size_t HELP_COLUMN = 34;
    const std::string indent(HELP_COLUMN, ' ');
    std::string text;
    for (const Command &c : commands) {
        std::string usage = std::string("  ") + c.usage;
        text += usage.size() < HELP_COLUMN ? usage + std::string(HELP_COLUMN - usage.size(), ' ') : usage + "\n" + indent;
        for (const char *h = c.help; *h; h++) {
            text += *h;
            if (*h == '\n') text += indent;
        }
        text += "\n";
    }
    return text;
}

static pdscript::Position position{nullptr, 0};

pdscript::Position pdscript::running()
{
    return position;
}

/* Runs the lines of `text` on the host as it stands, numbering them on from the runner's
   last line, into the runner's result. */
static void run_lines(Runner &r, const std::string &text)
{
    std::istringstream in(text);
    std::string line;
    position.script = r.name.c_str();
    while (std::getline(in, line)) {
        position.line = ++r.lineno;
        Words l(line);
        if (l.w.empty()) continue;
        bool ok = r.exec(l);
        r.flush();
        if (!ok && r.skipped) {
            r.skipped = false;
            continue;
        }
        if (!ok) {
            r.result.error = r.where() + r.error;
            r.result.status = 2;
            return;
        }
        if (hostsim::stopped()) {
            r.result.error = r.where() + "run ended by a HOST ERROR";
            r.result.status = 1;
            return;
        }
    }
    r.result.status = hostsim::host_errors() > 0 ? 1 : 0;
}

void pdscript::spectrum(int n, const std::vector<double> &parts, std::vector<double> &re, std::vector<double> &im)
{
    std::vector<sines::Sinusoid> sines;
    for (size_t j = 0; j + 2 < parts.size(); j += 3) sines.push_back(sines::Sinusoid{parts[j], parts[j + 1], parts[j + 2]});
    re.clear();
    im.clear();
    for (const std::complex<double> &x : sines::of_sinusoids(n, sines)) {
        re.push_back(x.real());
        im.push_back(x.imag());
    }
}

/* An editor may start a UTF-8 file with a byte-order mark, which is no part of the first
   word. */
static std::string without_bom(const std::string &text)
{
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

pdscript::Result pdscript::run(const std::string &text, const std::string &dir, const std::string &name,
                               const LineFn &out, const LineFn &errors)
{
    Runner r;
    r.dir = dir;
    r.name = name;
    r.out = out;
    r.errors_out = errors;
    hostsim::reset();
    hostsim::set_patch_dir(dir);
    /* with a sink, each event is a line the moment it happens, so nothing piles up on the
       host during a long advance */
    if (out) hostsim::on_event([&r](const hostsim::Event &e) { r.take(e); });
    run_lines(r, without_bom(text));
    hostsim::on_event(nullptr);
    position = pdscript::Position{nullptr, 0};
    return r.result;
}

struct pdscript::Session::Runner : ::Runner {};

pdscript::Session::Session(const std::string &dir, const std::string &name, bool leave_events) : runner(new Runner)
{
    runner->dir = dir;
    runner->name = name;
    runner->leave_events = leave_events;
}

pdscript::Session::~Session() = default;

pdscript::Result pdscript::Session::run(const std::string &text)
{
    runner->result = Result{};
    run_lines(*runner, text);
    position = pdscript::Position{nullptr, 0};
    return runner->result;
}

bool pdscript::read_bytes(const std::string &path, std::string &text, std::string &error)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": can't open (" + strerror(errno) + ")";
        return false;
    }
    text.clear();
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) error = path + ": can't read";
    return !failed;
}

/* Read as bytes, so that a script reads alike on every system (a '\r' before a line feed
   is a space to the word splitter). A directory is refused before it is opened: Linux opens
   one for reading and Windows does not, each with its own reason. */
bool pdscript::read_script(const std::string &path, Script &script, std::string &error)
{
    if (path == "-") {
        std::stringstream text;
        text << std::cin.rdbuf();
        script = Script{text.str(), ".", "<stdin>"};
        return true;
    }
    std::string bare = path; /* Windows' stat refuses a directory named with a slash at its end */
    while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
    struct stat st;
    if (stat(bare.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = path + ": is a directory, not a script";
        return false;
    }
    std::string text;
    if (!read_bytes(path, text, error)) return false;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    script = Script{text, dir, path};
    return true;
}

pdscript::Result pdscript::run_file(const std::string &path, const LineFn &out, const LineFn &errors)
{
    Script script;
    std::string error;
    if (!read_script(path, script, error)) {
        Result r;
        r.error = error;
        r.status = 2;
        return r;
    }
    return run(script.text, script.dir, script.name, out, errors);
}
