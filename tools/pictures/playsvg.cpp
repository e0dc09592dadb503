/* playsvg: plays a scene through the shipped plug-ins on the headless host and draws what they
   sent as an SVG picture for the README: vorlix's glides, tembril's table and playback, zarvel's peaks. */
#include "hostsim.h"
#include "pdscript.h"
#include "svgplot.h"
#include "temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

using svgplot::Picture;
using svgplot::num;

namespace {

const char *const kVoiceColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd"};

/* The run went as the picture says: no error line, no host error. */
bool clean_run(const std::vector<hostsim::Event> &events)
{
    bool clean = hostsim::host_errors() == 0;
    for (const hostsim::Event &e : events)
        if (e.kind != hostsim::Kind::Outlet && e.kind != hostsim::Kind::Redraw) {
            fprintf(stderr, "playsvg: %s\n", hostsim::format_event(e).c_str());
            clean = false;
        }
    return clean;
}

/* ---- vorlix: the same four-voice slide in modes 1, 2 and 3, and a skew ---- */

const char *const kVorlixStart = "set 60 64 67 71";
const double kVorlixSpan = 1300; /* ms shown: mode 1's last voice arrives after 4 x 300 */

struct Pair {
    double ms;
    int voice;
    double pitch;
};

/* The pairs [vorlix 4] sends for one message, from the chord above, until kVorlixSpan. */
bool vorlix_run(const std::string &message, std::vector<Pair> *pairs)
{
    hostsim::reset();
    t_pd *v = hostsim::create("vorlix", "4", "v");
    if (!v) return false;
    hostsim::send(v, kVorlixStart);
    hostsim::send(v, message);
    hostsim::advance(kVorlixSpan);
    std::vector<hostsim::Event> events = hostsim::take_events();
    double pitch = 0;
    for (const hostsim::Event &e : events) {
        if (e.kind != hostsim::Kind::Outlet) continue;
        if (e.outlet == 1) pitch = e.value();
        else pairs->push_back({e.ms, (int)e.value(), pitch});
    }
    return clean_run(events);
}

/* One panel: pitch 58 to 76 over 0 to 1300 ms, each voice a step line through the pairs it
   sent (an oscillator holds each pitch until the next), a dot per pair, and the targets of a
   slide as rings beside the right edge. */
void vorlix_panel(Picture &pic, long x0, long y0, const std::string &title, const std::string &what,
                  const std::vector<Pair> &pairs, const std::vector<double> &targets)
{
    const long W = 3900, H = 1800; /* 0.3 px per ms, 10 px per semitone */
    auto X = [&](double ms) { return x0 + svgplot::tenths(ms * 0.3); };
    auto Y = [&](double pitch) { return y0 + H - svgplot::tenths((pitch - 58) * 10); };
    pic.text(x0, y0 - 220, title, "start", "title");
    pic.text(x0, y0 - 70, what, "start", "small");
    for (int p = 60; p <= 76; p += 4) {
        pic.line(x0, Y(p), x0 + W, Y(p), "grid");
        pic.text(x0 - 60, Y(p) + 40, std::to_string(p), "end", "small");
    }
    for (int ms = 0; ms <= 1200; ms += 300) {
        pic.line(X(ms), y0 + H, X(ms), y0 + H + 40, "frame");
        pic.text(X(ms), y0 + H + 160, std::to_string(ms) + (ms == 1200 ? " ms" : ""), "middle", "small");
    }
    pic.rect(x0, y0, W, H, "frame");
    for (int voice = 0; voice < 4; voice++) {
        std::string d, colour = kVoiceColours[voice];
        for (const Pair &p : pairs) {
            if (p.voice != voice) continue;
            if (d.empty()) d = "M" + num(X(p.ms)) + " " + num(Y(p.pitch));
            else d += "H" + num(X(p.ms)) + "V" + num(Y(p.pitch));
            pic.circle(X(p.ms), Y(p.pitch), 15, "fill:" + colour);
        }
        if (!d.empty()) pic.path(d + "H" + num(x0 + W), "fill:none;stroke:" + colour + ";stroke-width:1.5");
        if (voice < (int)targets.size())
            pic.circle(x0 + W + 60, Y(targets[voice]), 30, "fill:#fff;stroke-width:1.5;stroke:" + colour);
    }
}

bool vorlix_picture(Picture *out)
{
    struct Panel {
        const char *message, *kind, *what;
    } panels[] = {
        {"slide 1 300 67 60 74 65", "staggered",
         "all start at once, voice i arrives after (i+1) x 300 ms, in whole-number steps"},
        {"slide 2 300 67 60 74 65", "voice by voice", "one voice at a time, 300 ms each, a step every 15 ms"},
        {"slide 3 300 67 60 74 65", "all together", "every voice over 300 ms, a step every 25 ms; the end itself sends nothing"},
        {"skew 250", "one voice at a time", "the held pitches out, 250 ms apart"},
    };
    Picture pic(930, 600);
    pic.text(200, 240, std::string("[vorlix 4] after ") + kVorlixStart + ": the pitch each voice sends over time, a dot per (index, pitch) pair, rings for targets");
    for (int voice = 0; voice < 4; voice++) {
        long x = 200 + voice * 1200;
        pic.rect(x, 380, 200, 60, std::string("fill:") + kVoiceColours[voice]);
        pic.text(x + 260, 450, "voice " + std::to_string(voice), "start", "small");
    }
    for (int i = 0; i < 4; i++) {
        std::vector<Pair> pairs;
        if (!vorlix_run(panels[i].message, &pairs)) return false;
        std::vector<t_atom> atoms = hostsim::parse_atoms(panels[i].message);
        std::vector<double> targets; /* a slide's pitches, after its mode and time */
        for (size_t k = 3; k < atoms.size() && atoms[0].a_w.w_symbol == gensym("slide"); k++)
            targets.push_back(atom_getfloat(&atoms[k]));
        vorlix_panel(pic, 500 + (i % 2) * 4600, 1000 + (i / 2) * 2700,
                     std::string(panels[i].message) + ": " + panels[i].kind, panels[i].what, pairs, targets);
    }
    *out = pic;
    return true;
}

/* ---- tembril: the table learned from a melody, and a sequence played from it ---- */

struct Note {
    double on, dur;
    int note;
    double vel;
};

/* The first bars of Frere Jacques, a note every 400 ms held 300 ms, the last of each of the
   two final phrases held 700 ms and followed by 800 ms. */
const struct {
    int note, vel;
    bool long_note;
} kMelody[] = {{60, 100, false}, {62, 70, false}, {64, 80, false}, {60, 70, false}, {60, 100, false},
               {62, 70, false},  {64, 80, false}, {60, 60, false}, {64, 100, false}, {65, 70, false},
               {67, 90, true},   {64, 100, false}, {65, 70, false}, {67, 90, true}};
const double kTembrilPlay = 8000; /* ms of playback shown */

std::string note_name(int n)
{
    static const char *const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[n % 12] + std::to_string(n / 12 - 1);
}

/* The melody played into [tembril] while it records, its table as `write` saved it (88 x 88
   cells of delay, duration, weight, velocity), and the notes one bang then plays. */
bool tembril_run(std::vector<Note> *melody, std::vector<std::vector<long>> *weights, std::vector<Note> *played)
{
    std::string scratch = temp_dir_new("playsvg");
    if (scratch.empty()) return false;
    hostsim::reset();
    hostsim::set_patch_dir(scratch);
    t_pd *t = hostsim::create("tembril", "", "t");
    if (!t) return false;
    hostsim::send(t, "record");
    struct Key {
        double ms;
        int note;
        double vel;
    };
    std::vector<Key> keys; /* note-ons and note-offs in time order */
    double on = 100;
    for (const auto &m : kMelody) {
        double hold = m.long_note ? 700 : 300;
        melody->push_back({on, hold, m.note, (double)m.vel});
        keys.push_back({on, m.note, (double)m.vel});
        keys.push_back({on + hold, m.note, 0});
        on += m.long_note ? 800 : 400;
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.ms < b.ms; });
    for (const Key &k : keys) {
        hostsim::advance_to(k.ms);
        hostsim::send(t, 1, hostsim::format_float(k.vel));
        hostsim::send(t, 0, hostsim::format_float(k.note));
    }
    hostsim::send(t, "stoprec");
    hostsim::send(t, "write table.txt");
    std::ifstream file(scratch + "/table.txt");
    weights->assign(88, std::vector<long>(88, 0));
    for (int row = 0; row < 88; row++)
        for (int col = 0; col < 88; col++) {
            long delay, duration, weight, velocity;
            if (!(file >> delay >> duration >> weight >> velocity)) return false;
            (*weights)[row][col] = weight;
        }
    file.close();
    temp_dir_remove(scratch);

    hostsim::clear_events();
    double start = hostsim::now_ms();
    hostsim::send(t, "bang");
    hostsim::advance(kTembrilPlay);
    std::vector<hostsim::Event> events = hostsim::take_events();
    double dur = 0, vel = 0;
    for (const hostsim::Event &e : events) {
        if (e.kind != hostsim::Kind::Outlet) continue;
        if (e.outlet == 2) dur = e.value();
        else if (e.outlet == 1) vel = e.value();
        else if (e.ms - start < kTembrilPlay) played->push_back({e.ms - start, dur, (int)e.value(), vel});
    }
    return clean_run(events);
}

const char *const kLight = "#ffffff", *const kDark = "#08519c";

/* A piano roll: a row per note from low to high, a bar per note from its onset for its
   duration, darker for a higher velocity; 0.07 px per ms. */
void piano_roll(Picture &pic, long x0, long y0, int low, int high, const std::string &title, const std::vector<Note> &notes)
{
    const long row = 140, W = svgplot::tenths(kTembrilPlay * 0.07), H = (high - low + 1) * row;
    auto X = [&](double ms) { return x0 + svgplot::tenths(ms * 0.07); };
    pic.text(x0, y0 - 80, title, "start", "title");
    for (int n = low; n <= high; n++) {
        long y = y0 + (high - n) * row;
        if (n % 12 == 1 || n % 12 == 3 || n % 12 == 6 || n % 12 == 8 || n % 12 == 10) pic.rect(x0, y, W, row, "fill:#f2f2f2");
        pic.text(x0 - 60, y + 110, note_name(n), "end", "small");
    }
    for (int ms = 0; ms <= (int)kTembrilPlay; ms += 1000) {
        pic.line(X(ms), y0 + H, X(ms), y0 + H + 40, "frame");
        pic.text(X(ms), y0 + H + 160, std::to_string(ms) + (ms == (int)kTembrilPlay ? " ms" : ""), "middle", "small");
    }
    for (const Note &n : notes) {
        if (n.note < low || n.note > high) continue;
        long x = X(n.on), w = std::min(X(n.on + n.dur), x0 + W) - x;
        pic.rect(x, y0 + (high - n.note) * row + 10, w, row - 20,
                 "stroke:#000;stroke-width:0.5;fill:" + svgplot::blend(kLight, kDark, std::lround(n.vel), 127));
    }
    pic.rect(x0, y0, W, H, "frame");
}

bool tembril_picture(Picture *out)
{
    std::vector<Note> melody, played;
    std::vector<std::vector<long>> weights;
    if (!tembril_run(&melody, &weights, &played)) return false;
    std::vector<int> seen; /* the note numbers of rows or columns with a weight */
    for (int n = 0; n < 88; n++) {
        bool used = false;
        for (int k = 0; k < 88; k++) used = used || weights[n][k] != 0 || weights[k][n] != 0;
        if (used) seen.push_back(n + 21);
    }
    if (seen.empty()) return false;
    int low = seen.front() - 1, high = seen.back() + 1;
    Picture pic(930, 70 + 2 * (high - low + 1) * 14 + 130);
    pic.text(200, 240, "[tembril] records a melody (velocity as shade), learns which note followed which, and plays from that on bang");

    /* the table: a row per earlier note, a column per later note, the weight as shade */
    const long cell = 360, tx = 800, ty = 1000;
    pic.text(tx, ty - 380, "the table: weight of each step", "start", "title");
    pic.text(tx - 100, ty - 80, "from \\ to", "end", "small");
    for (size_t i = 0; i < seen.size(); i++) {
        pic.text(tx + (long)i * cell + cell / 2, ty - 80, note_name(seen[i]), "middle", "small");
        pic.text(tx - 100, ty + (long)i * cell + cell / 2 + 40, note_name(seen[i]), "end", "small");
        for (size_t j = 0; j < seen.size(); j++) {
            long w = weights[seen[i] - 21][seen[j] - 21];
            long x = tx + (long)j * cell, y = ty + (long)i * cell;
            pic.rect(x, y, cell, cell, "stroke:#888;stroke-width:0.5;fill:" + svgplot::blend(kLight, kDark, std::max(0L, std::min(w, 127L)), 127));
            if (w) pic.text(x + cell / 2, y + cell / 2 + 40, std::to_string(w), "middle", w > 70 ? "fill:#fff" : "");
        }
    }
    pic.text(tx - 500, ty + (long)seen.size() * cell + 250, "the weight is the velocity that last", "start", "small");
    pic.text(tx - 500, ty + (long)seen.size() * cell + 400, "recorded the step; bang chooses each", "start", "small");
    pic.text(tx - 500, ty + (long)seen.size() * cell + 550, "next note in proportion to its row", "start", "small");

    const long rx = 3400, ry = 1000, rows = (high - low + 1) * 140;
    piano_roll(pic, rx, ry, low, high, "recorded (record, the notes, stoprec)", melody);
    piano_roll(pic, rx, ry + rows + 700, low, high, "played: the notes of one bang", played);
    *out = pic;
    return true;
}

/* ---- zarvel: the peaks of a test spectrum ---- */

/* v to two decimals without the zeros that end it: 12.4, 30.75, 1 */
std::string shortest(double v)
{
    std::string s = svgplot::fixed(v, 2);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

bool zarvel_picture(Picture *out)
{
    const int N = 256;
    const double sr = 48000, hz = sr / N;
    const std::vector<double> parts = {12.4, 1, 0, 30.75, 0.5, 1, 61.2, 0.25, -0.5}; /* bin, amplitude, phase */
    std::vector<double> re, im;
    pdscript::spectrum(N, parts, re, im);
    /* each bin on a grid of 2^-16, which a 32-bit float holds exactly: both float sizes read
       the same spectrum, and a last-bit difference of a system's cosine cannot show */
    std::vector<t_float> fre, fim;
    for (int k = 0; k < N; k++) {
        fre.push_back((t_float)((double)std::llround(re[k] * 65536) / 65536));
        fim.push_back((t_float)((double)std::llround(im[k] * 65536) / 65536));
    }
    hostsim::reset();
    hostsim::set_samplerate((t_float)sr);
    hostsim::array_new("re", N);
    hostsim::array_new("im", N);
    hostsim::array_set("re", fre);
    hostsim::array_set("im", fim);
    const int slots = 4;
    hostsim::array_new("freqs", slots);
    hostsim::array_new("amps", slots);
    t_pd *z = hostsim::create("zarvel", "", "z");
    if (!z) return false;
    hostsim::send(z, std::to_string(N) + " re im " + std::to_string(slots) + " freqs amps");
    if (!clean_run(hostsim::take_events())) return false;
    std::vector<t_float> freqs = hostsim::array_values("freqs"), amps = hostsim::array_values("amps");

    Picture pic(930, 420);
    const long x0 = 700, y0 = 900, W = (N / 2) * 60, H = 2600; /* 6 px per bin, 200 px per 1.0 */
    auto X = [&](double f) { return x0 + svgplot::tenths(f / hz * 6); };
    auto Y = [&](double a) { return y0 + 2400 - svgplot::tenths(a * 200); };
    std::string what = "a " + std::to_string(N) + "-point spectrum at " + svgplot::fixed(sr, 0) + " Hz of";
    for (size_t j = 0; j < parts.size(); j += 3)
        what += std::string(j ? " +" : "") + " " + shortest(parts[j + 1]) + " cos at " + shortest(parts[j]) + " bins";
    pic.text(200, 240, "[zarvel] finds the peaks of " + what);
    pic.text(200, 420, "bars: each bin's magnitude x 2/N; rings: the peaks zarvel wrote, frequency and amplitude, lowest first", "start", "small");
    for (int a = 0; a <= 4; a++) {
        pic.line(x0, Y(a * 0.25), x0 + W, Y(a * 0.25), "grid");
        pic.text(x0 - 60, Y(a * 0.25) + 40, svgplot::fixed(a * 0.25, 2), "end", "small");
    }
    for (int k = 0; k <= N / 2; k += 16) {
        pic.line(X(k * hz), y0 + H, X(k * hz), y0 + H + 40, "frame");
        pic.text(X(k * hz), y0 + H + 160, svgplot::fixed(k * hz, 0) + (k == N / 2 ? " Hz" : ""), "middle", "small");
    }
    for (int k = 0; k < N / 2; k++) {
        double m = std::sqrt((double)fre[k] * fre[k] + (double)fim[k] * fim[k]) * 2 / N;
        if (Y(m) < Y(0)) pic.line(X(k * hz), Y(0), X(k * hz), Y(m), "stroke:#777;stroke-width:2");
    }
    int found = 0;
    for (int i = 0; i < slots; i++) {
        if (freqs[i] == 0 && amps[i] == 0) continue;
        found++;
        long x = X(freqs[i]), y = Y(amps[i]);
        pic.line(x, y, x, Y(0), "stroke:#d62728;stroke-width:1;stroke-dasharray:3 2");
        pic.circle(x, y, 45, "fill:none;stroke:#d62728;stroke-width:2");
        pic.text(x + 80, y - 160, svgplot::fixed(freqs[i], 1) + " Hz", "start", "fill:#d62728");
        pic.text(x + 80, y - 10, svgplot::fixed(amps[i], 3), "start", "fill:#d62728");
    }
    pic.rect(x0, y0, W, H, "frame");
    pic.text(x0 + W, y0 - 100, std::to_string(slots) + " slots asked, " + std::to_string(found) + " peaks found, the rest 0", "end", "small");
    *out = pic;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: playsvg PLUGINDIR vorlix|tembril|zarvel PICTURE.svg\n");
        return 2;
    }
    hostsim::add_plugin_dir(argv[1]);
    std::string which = argv[2];
    Picture pic(0, 0);
    bool drawn = false;
    if (which == "vorlix") drawn = vorlix_picture(&pic);
    else if (which == "tembril") drawn = tembril_picture(&pic);
    else if (which == "zarvel") drawn = zarvel_picture(&pic);
    else {
        fprintf(stderr, "playsvg: no picture of '%s'\n", argv[2]);
        return 2;
    }
    if (!drawn) {
        fprintf(stderr, "playsvg: the %s run failed, no picture drawn\n", argv[2]);
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << pic.svg();
    out.close();
    if (!out) {
        fprintf(stderr, "playsvg: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
