/* The script interpreter: reads a script line by line, checks each command's words, runs
   it on the headless host and turns what the host recorded into transcript lines. */
#include "pdscript.h"

#include "hostsim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

/* The words of one line, with where each starts, so a command can take the rest of the
   line verbatim (a message, an echo text). */
struct Words {
    std::string line;
    std::vector<std::string> w;
    std::vector<size_t> at;

    explicit Words(const std::string &text) : line(text)
    {
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && isspace((unsigned char)line[i])) i++;
            if (i >= line.size()) break;
            size_t j = i;
            while (j < line.size() && !isspace((unsigned char)line[j])) j++;
            w.push_back(line.substr(i, j - i));
            at.push_back(i);
            i = j;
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

bool parse_number(const std::string &tok, double &v, bool finite_only)
{
    if (!finite_only) {
        if (tok == "#nan") return v = NAN, true;
        if (tok == "#inf") return v = INFINITY, true;
        if (tok == "#-inf") return v = -INFINITY, true;
    }
    char *end = nullptr;
    v = strtod(tok.c_str(), &end);
    return !tok.empty() && end && *end == 0 && std::isfinite(v) &&
           tok.find_first_of("xXnNiI") == std::string::npos;
}

struct Runner {
    std::string dir, name;
    pdscript::LineFn out;
    pdscript::Result result{{}, "", 0};
    std::string error; /* set by a command that finds its line malformed */
    bool ticks = false; /* messages wait for the next DSP tick boundary */
    double script_ms = 0; /* with ticks on: the script's own time, which messages wait from */

    void emit(const std::string &line)
    {
        result.transcript.push_back(line);
        if (out) out(line);
    }
    void flush()
    {
        for (const hostsim::Event &e : hostsim::take_events()) emit(hostsim::format_event(e));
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

    bool number(const std::string &tok, double &v)
    {
        return parse_number(tok, v, true) || fail("bad number '" + tok + "'");
    }
    bool count(const std::string &tok, long &v, long max = 1L << 24)
    {
        double d;
        if (!number(tok, d)) return false;
        if (d < 0 || d > (double)max || d != std::floor(d)) return fail("bad count '" + tok + "'");
        v = (long)d;
        return true;
    }
    bool instance(const std::string &who, t_pd *&x)
    {
        x = hostsim::find(who);
        return x || fail("unknown instance '" + who + "'");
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
            if (!parse_number(t, v, false)) return fail(where + "bad number '" + t + "'");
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
        hostsim::create(l.w[2], l.rest(3), who);
        return true;
    }
    bool send(const Words &l)
    {
        std::string who = l.w[1], inlet = "0";
        size_t colon = who.find(':');
        if (colon != std::string::npos) {
            inlet = who.substr(colon + 1);
            who = who.substr(0, colon);
        }
        t_pd *x;
        int n;
        if (!instance(who, x) || !port(inlet, hostsim::inlet_count(x), who, "inlet", n)) return false;
        if (ticks) hostsim::to_tick(script_ms);
        hostsim::send(x, n, l.rest(2));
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
        if (!number(l.w[1], hz)) return false;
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

    /* One line: false when it is malformed, with `error` saying why. */
    bool exec(const Words &l)
    {
        struct Command {
            const char *name;
            size_t min, max; /* words after the command */
            bool (Runner::*run)(const Words &);
            const char *usage;
        } commands[] = {
            {"create", 2, SIZE_MAX, &Runner::create, "create NAME CLASS [ARGS...]"},
            {"send", 1, SIZE_MAX, &Runner::send, "send NAME[:INLET] [MESSAGE...]"},
            {"connect", 4, 4, &Runner::connect, "connect A OUTLET B INLET"},
            {"delete", 1, 1, &Runner::remove, "delete NAME"},
            {"ticks", 1, 1, &Runner::tickmode, "ticks on|off"},
            {"advance", 1, 1, &Runner::advance, "advance MS"},
            {"sr", 1, 1, &Runner::sr, "sr HZ"},
            {"dir", 1, 1, &Runner::patchdir, "dir PATH"},
            {"path", 1, 1, &Runner::searchpath, "path PATH"},
            {"array", 2, 2, &Runner::make_array, "array NAME SIZE"},
            {"fill", 2, SIZE_MAX, &Runner::fill, "fill NAME V0 V1 ..."},
            {"readarray", 2, 2, &Runner::readarray, "readarray NAME FILE"},
            {"spectrum", 6, SIZE_MAX, &Runner::spectrum, "spectrum RE IM N BIN AMP PHASE [BIN AMP PHASE ...]"},
            {"show", 1, 2, &Runner::show, "show NAME [COUNT]"},
            {"echo", 0, SIZE_MAX, &Runner::echo, "echo TEXT"},
        };
        for (const Command &c : commands) {
            if (l.w[0] != c.name) continue;
            size_t n = l.w.size() - 1;
            if (n < c.min || n > c.max) return fail(std::string("wrong argument count; usage: ") + c.usage);
            return (this->*c.run)(l);
        }
        return fail("unknown command '" + l.w[0] + "'");
    }
};

} // namespace

pdscript::Result pdscript::run(const std::string &text, const std::string &dir, const std::string &name,
                               const LineFn &out)
{
    Runner r;
    r.dir = dir;
    r.name = name;
    r.out = out;
    hostsim::reset();
    hostsim::set_patch_dir(dir);
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        Words l(line);
        if (l.w.empty() || l.w[0][0] == '#') continue;
        bool ok = r.exec(l);
        r.flush();
        if (!ok) {
            r.result.error = name + ":" + std::to_string(number) + ": " + r.error;
            r.result.status = 2;
            return r.result;
        }
        if (hostsim::stopped()) {
            r.result.error = name + ":" + std::to_string(number) + ": run ended by a HOST ERROR";
            r.result.status = 1;
            return r.result;
        }
    }
    r.result.status = hostsim::host_errors() > 0 ? 1 : 0;
    return r.result;
}

pdscript::Result pdscript::run_file(const std::string &path, const LineFn &out)
{
    std::ifstream in(path);
    if (!in) return Result{{}, path + ": can't open", 2};
    std::stringstream text;
    text << in.rdbuf();
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return run(text.str(), dir, path, out);
}
