/* zarvel's reference: spectra from the shared generator, and the peak formulas written out
   literally (each value formed in double, then rounded if single). */
#include "zarvel_reference.h"

#include <cmath>
#include <complex>

namespace zarvel_test {

// Makes spectra and works out by plain scalar steps which peaks they hold. dft_of narrows a double
// spectrum to float, and expected_peaks windows such bins, looks for local maxima of power and
// refines each into a frequency and an amplitude. The casts are part of the result: moving or
// dropping one can change the last bits.
Spectrum dft_of(int n, const std::vector<Sinusoid> &parts)
{
    Spectrum s(n);
    std::vector<std::complex<double>> x = sines::of_sinusoids(n, parts);
    for (int k = 0; k < n; k++) {
        s.re[k] = (float)x[k].real();
        s.im[k] = (float)x[k].imag();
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

    // Bin 0's imaginary part counts as zero in the windowing, though the total above includes it.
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
    // w ends at index h - 2, so c + 2 stays inside it: n = 16 gives h = 8 and centres 2 to 4.
    for (int c = 2; c <= h - 4 && count < npeak; c++) {
        const float wc = w[c];
        if (wc <= w[c - 1] || wc <= w[c + 1] || wc <= w[c - 2] || wc <= w[c + 2]) continue;
        if (wc < threshold) continue;
        const double rl = s.re[c - 1], rm = s.re[c], rr = s.re[c + 1];
        const double il = s.im[c - 1], im = s.im[c], ir = s.im[c + 1];
        const double num = (rl - rr) * (2 * rm - rl - rr) + (il - ir) * (2 * im - il - ir);
        // The windowed bin is half of 2X - left - right, so 4 * wc is the squared magnitude of
        // that difference, up to rounding.
        const float x = static_cast<float>(num / (4 * static_cast<double>(wc)));
        if (x > 0.7 || x < -0.7) continue;
        const double p = x * pi_tilde;
        float g = 1.0f;
        if (!(-0.01 < p && p < 0.01)) {
            double side = std::sin(p + pi_tilde) / (p + pi_tilde) + std::sin(p - pi_tilde) / (p - pi_tilde);
            g = static_cast<float>(1 / (std::sin(p) / p + 0.5 * side));
        }
        out.freq[count] = static_cast<float>((c + static_cast<double>(x)) * hz);
        // With n = 16, a cosine of amplitude 1 centred on a bin gives 8 there and wc = 64, so 8 *
        // 2 / 16 returns 1.
        out.amp[count] = static_cast<float>(std::sqrt(static_cast<double>(wc)) * (2 * static_cast<double>(r)) * g);
        count++;
    }
    return out;
}

} // namespace zarvel_test
