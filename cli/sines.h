/* Test spectra: the exact discrete Fourier transform of a sum of sampled sinusoids, the one
   generator behind the spectrum command, the zarvel tests, benchmarks and fuzzer. */
#ifndef SPECTRA_H
#define SPECTRA_H

#include <complex>
#include <vector>

namespace sines {

/* amp * cos(2 pi bin t / N + phase), sampled at t = 0 .. N-1 */
struct Sinusoid {
    double bin, amp, phase;
};

/* Bin k of the unnormalised forward DFT (sum over t of x[t] exp(-2 pi i k t / N)) of one
   sinusoid over N points, in closed form: no rounding piles up, and a bin the sinusoid
   does not reach (an integer bin's neighbours) is exactly zero. */
std::complex<double> bin_of(int n, const Sinusoid &s, int k);

/* All N bins of the sum of the sinusoids, in N * parts steps. */
std::vector<std::complex<double>> of_sinusoids(int n, const std::vector<Sinusoid> &parts);

} // namespace sines

#endif
