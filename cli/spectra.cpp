/* Test spectra in closed form: a sampled complex exponential sums to a Dirichlet kernel, so
   each bin of a sum of sinusoids costs a few sines, at any N. */
#include "spectra.h"

#include <cmath>

namespace {

/* sum over t = 0 .. N-1 of exp(2 pi i d t / N). The sum repeats with period N in d, so d
   is first brought into [-N/2, N/2] (fmod is exact), where sin(pi r / N) is accurate;
   with r = m + f (m an integer, 0 <= f < 1), the kernel is
   exp(i pi (f - r / N)) sin(pi f) / sin(pi r / N), the signs of m cancelling. An integer
   r gives N at 0 and exactly 0 elsewhere. */
std::complex<double> dirichlet(int n, double d)
{
    double r = std::fmod(d, (double)n);
    if (r > n / 2.0) r -= n;
    if (r < -n / 2.0) r += n;
    if (r == 0) return n;
    double f = r - std::floor(r);
    if (f == 0) return 0;
    return std::polar(std::sin(M_PI * f) / std::sin(M_PI * r / n), M_PI * f - M_PI * r / n);
}

} // namespace

/* cos(x) = (e^ix + e^-ix) / 2: the sinusoid is two exponentials, at +bin and -bin. */
std::complex<double> spectra::bin_of(int n, const Sinusoid &s, int k)
{
    std::complex<double> x = 0;
    std::complex<double> up = dirichlet(n, s.bin - k), down = dirichlet(n, -s.bin - k);
    /* a zero term is left out, so that a bin no sinusoid reaches is +0, never -0 */
    if (up != 0.0) x += 0.5 * s.amp * std::polar(1.0, s.phase) * up;
    if (down != 0.0) x += 0.5 * s.amp * std::polar(1.0, -s.phase) * down;
    return x;
}

std::vector<std::complex<double>> spectra::of_sinusoids(int n, const std::vector<Sinusoid> &parts)
{
    std::vector<std::complex<double>> x(n > 0 ? (size_t)n : 0);
    for (int k = 0; k < n; k++)
        for (const Sinusoid &s : parts) x[(size_t)k] += bin_of(n, s, k);
    return x;
}
