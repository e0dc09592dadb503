/* Test spectra in closed form: a sampled complex exponential sums to a Dirichlet kernel, so
   each bin of a sum of sinusoids costs a few sines, at any N. */
#include "sines.h"

#include <cmath>

namespace {

/* sum over t = 0 .. N-1 of exp(2 pi i d t / N), d = whole + frac (whole an integer, |frac| < 1,
   kept apart so that no rounding of their sum reaches the kernel's fine part). The sum repeats
   with period N in d, so whole is first brought into [-N/2, N/2] (fmod is exact), where
   sin(pi r / N) is accurate; with r = whole + frac the kernel is
   exp(i pi (frac - r / N)) sin(pi frac) / sin(pi r / N), the signs of (-1)^whole cancelling.
   An integer d gives N at 0 and exactly 0 elsewhere. */
std::complex<double> dirichlet(int n, double whole, double frac)
{
    double j = std::fmod(whole, (double)n);
    if (j > n / 2.0) j -= n;
    if (j < -n / 2.0) j += n;
    if (frac == 0) return j == 0 ? std::complex<double>(n) : std::complex<double>(0);
    double r = j + frac;
    return std::polar(std::sin(M_PI * frac) / std::sin(M_PI * r / n), M_PI * frac - M_PI * r / n);
}

} // namespace

/* cos(x) = (e^ix + e^-ix) / 2: the sinusoid is two exponentials, at +bin and -bin. */
std::complex<double> sines::bin_of(int n, const Sinusoid &s, int k)
{
    std::complex<double> x = 0;
    double whole = std::floor(s.bin), frac = s.bin - whole; /* both exact */
    whole = std::fmod(whole, (double)n);
    std::complex<double> up = dirichlet(n, whole - k, frac), down = dirichlet(n, -whole - k, -frac);
    /* a zero term is left out, so that a bin no sinusoid reaches is +0, never -0 */
    if (up != 0.0) x += 0.5 * s.amp * std::polar(1.0, s.phase) * up;
    if (down != 0.0) x += 0.5 * s.amp * std::polar(1.0, -s.phase) * down;
    return x;
}

std::vector<std::complex<double>> sines::of_sinusoids(int n, const std::vector<Sinusoid> &parts)
{
    std::vector<std::complex<double>> x(n > 0 ? (size_t)n : 0);
    for (int k = 0; k < n; k++)
        for (const Sinusoid &s : parts) x[(size_t)k] += bin_of(n, s, k);
    return x;
}
