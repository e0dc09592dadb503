/* The zarvel tests' shared pieces: the fixture, spectra from an independent DFT, and the
   peak formulas written out literally (each value formed in double, then rounded if single). */
#include "zarvel_support.h"

#include <algorithm>
#include <cmath>

using namespace hostsim;

namespace zarvel_test {

Spectrum dft_of(int n, const std::vector<Sinusoid> &parts)
{
    std::vector<double> signal(n, 0.0), cosine(n), sine(n);
    for (int t = 0; t < n; t++) {
        for (const Sinusoid &p : parts) signal[t] += p.amp * std::cos(2 * M_PI * p.bin * t / n + p.phase);
        cosine[t] = std::cos(2 * M_PI * t / n);
        sine[t] = std::sin(2 * M_PI * t / n);
    }
    Spectrum s(n);
    for (int k = 0; k <= n / 2; k++) {
        double re = 0, im = 0;
        for (int t = 0; t < n; t++) {
            int m = (int)((long)k * t % n); /* exp(-2 pi i k t / N) */
            re += signal[t] * cosine[m];
            im -= signal[t] * sine[m];
        }
        s.re[k] = (float)re;
        s.im[k] = (float)im;
        if (k > 0 && k < n - k) { /* the upper half mirrors the lower for a real signal */
            s.re[n - k] = (float)re;
            s.im[n - k] = (float)-im;
        }
    }
    return s;
}

Slots expected_peaks(const Spectrum &s, int npeak, float sr)
{
    const int n = s.n, h = n / 2;
    const double pi_tilde = 3.1415901184082031;
    const float r = static_cast<float>(1.0 / n);
    const float hz = static_cast<float>(static_cast<double>(sr) * static_cast<double>(r));
    double total = 0;
    for (int k = 0; k < h; k++)
        total += static_cast<double>(s.re[k]) * s.re[k] + static_cast<double>(s.im[k]) * s.im[k];
    const float threshold = static_cast<float>(total * 0.00001);

    auto im0 = [&](int j) { return j == 0 ? 0.0 : static_cast<double>(s.im[j]); };
    std::vector<float> w(h > 1 ? h - 1 : 1, 0.0f); /* w[0] stays 0 */
    for (int k = 1; k <= h - 2; k++) {
        float a = static_cast<float>(s.re[k] - 0.5 * (static_cast<double>(s.re[k - 1]) + s.re[k + 1]));
        float b = static_cast<float>(im0(k) - 0.5 * (im0(k - 1) + im0(k + 1)));
        float aa = static_cast<float>(static_cast<double>(a) * a);
        float bb = static_cast<float>(static_cast<double>(b) * b);
        w[k] = static_cast<float>(static_cast<double>(aa) + bb);
    }

    Slots out{std::vector<float>(npeak, 0.0f), std::vector<float>(npeak, 0.0f)};
    int count = 0;
    for (int c = 2; c <= h - 4 && count < npeak; c++) {
        const float wc = w[c];
        if (wc <= w[c - 1] || wc <= w[c + 1] || wc <= w[c - 2] || wc <= w[c + 2]) continue;
        if (wc < threshold) continue;
        const double rl = s.re[c - 1], rm = s.re[c], rr = s.re[c + 1];
        const double il = s.im[c - 1], im = s.im[c], ir = s.im[c + 1];
        const double num = (rl - rr) * (2 * rm - rl - rr) + (il - ir) * (2 * im - il - ir);
        const float x = static_cast<float>(num / (4 * static_cast<double>(wc)));
        if (x > 0.7 || x < -0.7) continue;
        const double p = x * pi_tilde;
        float g = 1.0f;
        if (!(-0.01 < p && p < 0.01)) {
            double side = std::sin(p + pi_tilde) / (p + pi_tilde) + std::sin(p - pi_tilde) / (p - pi_tilde);
            g = static_cast<float>(1 / (std::sin(p) / p + 0.5 * side));
        }
        out.freq[count] = static_cast<float>((c + static_cast<double>(x)) * hz);
        out.amp[count] = static_cast<float>(std::sqrt(static_cast<double>(wc)) * (2 * static_cast<double>(r)) * g);
        count++;
    }
    return out;
}

void Zarvel::SetUp()
{
    HostTest::SetUp();
    z = create("zarvel", "", "z");
    ASSERT_NE(z, nullptr);
    clear_events();
}

/* A host array of that name holding exactly these values, replacing any earlier one. */
static void put_array(const char *name, const std::vector<float> &values)
{
    array_delete(name);
    array_new(name, (int)values.size());
    array_set(name, std::vector<t_float>(values.begin(), values.end()));
}

void Zarvel::load(const Spectrum &s, int slots, float fill)
{
    put_array("re", s.re);
    put_array("im", s.im);
    put_array("f", std::vector<float>(slots, fill));
    put_array("a", std::vector<float>(slots, fill));
}

std::vector<std::string> Zarvel::run(const std::string &message)
{
    send(z, message);
    std::vector<std::string> lines;
    for (const Event &e : take_events()) lines.push_back(format_event(e));
    return lines;
}

Slots Zarvel::peaks(const Spectrum &s, int npeak)
{
    load(s, npeak);
    EXPECT_EQ(run(std::to_string(s.n) + " re im " + std::to_string(npeak) + " f a"),
              (std::vector<std::string>{"0 z redraw: f", "0 z redraw: a"}));
    return Slots{head(array_values("f"), npeak), head(array_values("a"), npeak)};
}

std::vector<float> head(const std::vector<t_float> &v, int n)
{
    return std::vector<float>(v.begin(), v.begin() + std::min<size_t>(v.size(), (size_t)n));
}

} // namespace zarvel_test
