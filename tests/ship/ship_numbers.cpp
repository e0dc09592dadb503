/* Plays a fixed set of scenes through the three plug-ins and prints every event with its
   numbers as exact single-precision values (hex floats). The 32-bit and the 64-bit build must
   print the same; a number that is not a single-precision value is marked, since the plug-ins
   keep single-precision rounding in both builds. */
#include "hostsim.h"
#include "sines.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int g_wide = 0; /* numbers seen that a float cannot hold */

std::string exact(double v)
{
    char buf[64];
    float f = (float)v;
    if (std::isnan(v)) return "nan";
    snprintf(buf, sizeof buf, "%a", (double)f);
    if ((double)f != v) {
        g_wide++;
        return std::string(buf) + "(NOT SINGLE PRECISION)";
    }
    return buf;
}

void flush()
{
    for (const hostsim::Event &e : hostsim::take_events()) {
        std::string line = hostsim::format_event(e);
        if (e.kind == hostsim::Kind::Outlet) {
            /* "MS NAME outlet N: SEL" followed by the atoms, each exact */
            line = line.substr(0, line.find(':') + 2) + e.selector->s_name;
            for (const t_atom &a : e.atoms)
                line += " " + (a.a_type == A_FLOAT ? exact(a.a_w.w_float) : std::string(a.a_w.w_symbol->s_name));
        }
        printf("%s\n", line.c_str());
    }
}

void show(const std::string &array)
{
    std::string line = "array " + array + ":";
    for (t_float v : hostsim::array_values(array)) line += " " + exact(v);
    printf("%s\n", line.c_str());
}

/* Pitches between representable values, glides of odd lengths in all three patterns. */
bool vorlix_scene()
{
    t_pd *v = hostsim::create("vorlix", "5", "v");
    if (!v) return false;
    hostsim::send(v, "set 60.3 61.7 -2.25 0.001 1e6");
    hostsim::send(v, "slide 3 333 72.9 50.1 7.77 99.99 0.5");
    hostsim::advance(400);
    hostsim::send(v, "slide 1 97 61.1 62.2 63.3 64.4 65.5");
    hostsim::advance(600);
    hostsim::send(v, "slide 2 41 1.1 2.2 3.3 4.4 5.5");
    hostsim::advance(300);
    hostsim::send(v, "skew 12.3456");
    hostsim::advance(100);
    hostsim::send(v, "mode 1");
    hostsim::send(v, "set 0 7.1");
    hostsim::send(v, "33.3");
    hostsim::send(v, "bang");
    hostsim::send(v, "print");
    flush();
    return true;
}

/* Notes at fractional times and velocities, chords, playback with restart. */
bool tembril_scene()
{
    t_pd *t = hostsim::create("tembril", "", "t");
    if (!t) return false;
    const char *notes[][2] = {{"60 99.5", "10.5"}, {"64 80.25", "33.3"}, {"60 0", "77.7"}, {"67 70", "0.3"},
                              {"71 65", "12.9"}, {"64 0", "250.1"}, {"67 0", "1.7"}, {"71 0", "3333.3"},
                              {"60 50", "20"}, {"60 0", "19999"}};
    hostsim::send(t, "record");
    for (auto &n : notes) {
        hostsim::advance(atof(n[1]));
        hostsim::send(t, n[0]);
    }
    hostsim::send(t, "stoprec");
    hostsim::send(t, "maxdiff 12.75");
    hostsim::send(t, "restart 1");
    hostsim::send(t, "bang");
    hostsim::advance(6000);
    hostsim::send(t, "stop");
    hostsim::send(t, "print");
    flush();
    /* a row of four weighted choices, so that the notes follow the generator's sequence */
    hostsim::send(t, "clear");
    hostsim::send(t, "record");
    const char *branches[][2] = {{"60 90", "5"}, {"64 40", "120"}, {"60 90", "130"}, {"67 70", "140"},
                                 {"60 90", "150"}, {"71 20", "160"}, {"60 90", "170"}, {"62 100", "180"},
                                 {"60 90", "190"}};
    for (auto &n : branches) {
        hostsim::advance(atof(n[1]));
        hostsim::send(t, n[0]);
    }
    hostsim::send(t, "stoprec");
    hostsim::send(t, "bang");
    hostsim::advance(60000);
    hostsim::send(t, "stop");
    flush();
    return true;
}

/* A spectrum of float values (the same in both builds) with peaks between bins. */
bool zarvel_scene()
{
    const int n = 256;
    hostsim::set_samplerate(48000);
    hostsim::array_new("re", n);
    hostsim::array_new("im", n);
    hostsim::array_new("freq", 12);
    hostsim::array_new("amp", 12);
    std::vector<sines::Sinusoid> parts;
    const double bins[] = {10.3, 20.61, 33.333, 47.9, 70.05, 101.5};
    const double amps[] = {1, 0.5, 0.25, 0.125, 0.7, 0.3};
    for (int s = 0; s < 6; s++) parts.push_back(sines::Sinusoid{bins[s], amps[s], (double)s});
    std::vector<t_float> re(n), im(n);
    std::vector<std::complex<double>> x = sines::of_sinusoids(n, parts);
    for (int k = 0; k < n; k++) {
        re[k] = (float)x[k].real();
        im[k] = (float)x[k].imag();
    }
    hostsim::array_set("re", re);
    hostsim::array_set("im", im);
    t_pd *z = hostsim::create("zarvel", "", "z");
    if (!z) return false;
    hostsim::send(z, "256 re im 12 freq amp");
    flush();
    show("freq");
    show("amp");
    return true;
}

} // namespace

int main()
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    bool v = vorlix_scene(), t = tembril_scene(), z = zarvel_scene();
    bool created = v && t && z;
    flush();
    printf("host errors: %d\n", hostsim::host_errors());
    if (!created) fprintf(stderr, "a plug-in did not load or create\n");
    if (g_wide) fprintf(stderr, "%d numbers were not single-precision values\n", g_wide);
    return created && !g_wide && hostsim::host_errors() == 0 ? 0 : 1;
}
