/* The spectrum command's arithmetic: a sum of cosines sampled at N points and its
   unnormalised forward DFT, by radix-2 FFT when N is a power of two, directly otherwise. */
#include "pdscript.h"

#include <cmath>

namespace {

// Works in place and needs re.size() to be a power of two; spectrum() checks that before it calls.
// A size of 1 passes through unchanged.
void fft(std::vector<double> &re, std::vector<double> &im)
{
    size_t n = re.size();
    // j steps through the bit-reversed values of i, adding one from the top bit down: for n = 8 it
    // runs 4, 2, 6, 1 as i runs 1 to 4. Swapping only when i < j keeps a pair from being swapped
    // back.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        for (size_t k = 0; k < len / 2; k++) {
            double wr = cos(-2 * M_PI * (double)k / (double)len), wi = sin(-2 * M_PI * (double)k / (double)len);
            for (size_t i = k; i < n; i += len) {
                size_t m = i + len / 2;
                double vr = re[m] * wr - im[m] * wi, vi = re[m] * wi + im[m] * wr;
                re[m] = re[i] - vr;
                im[m] = im[i] - vi;
                re[i] += vr;
                im[i] += vi;
            }
        }
    }
}

void dft(const std::vector<double> &x, std::vector<double> &re, std::vector<double> &im)
{
    size_t n = x.size();
    std::vector<double> c(n), s(n);
    for (size_t m = 0; m < n; m++) {
        c[m] = cos(2 * M_PI * (double)m / (double)n);
        s[m] = sin(2 * M_PI * (double)m / (double)n);
    }
    for (size_t k = 0; k < n; k++) {
        double r = 0, i = 0;
        for (size_t t = 0; t < n; t++) {
            // Reducing k * t modulo n lets one table of n angles serve every product: with n = 6,
            // k = 5 and t = 4, 20 becomes 2.
            size_t m = (k * t) % n;
            r += x[t] * c[m];
            i -= x[t] * s[m];
        }
        re[k] = r;
        im[k] = i;
    }
}

} // namespace

void pdscript::spectrum(int n, const std::vector<double> &parts, std::vector<double> &re, std::vector<double> &im)
{
    std::vector<double> x(n > 0 ? (size_t)n : 0, 0.0);
    // Each triple is cycles per n points, amplitude and phase in radians; an incomplete last
    // triple is ignored.
    for (size_t j = 0; j + 2 < parts.size(); j += 3)
        for (int t = 0; t < n; t++) x[t] += parts[j + 1] * cos(2 * M_PI * parts[j] * t / n + parts[j + 2]);
    re = x;
    im.assign(x.size(), 0.0);
    if (n > 0 && (n & (n - 1)) == 0) fft(re, im);
    else dft(x, re, im);
}
