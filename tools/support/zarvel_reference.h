/* zarvel's reference, shared by its tests and its fuzzer: spectra of sinusoids from the one
   generator (sines.h), rounded to float, and the peak formulas written out plainly. */
#ifndef ZARVEL_REFERENCE_H
#define ZARVEL_REFERENCE_H

#include "sines.h"

#include <vector>

namespace zarvel_test {

/* The bins of an N-point transform: real and imaginary parts, N of each. */
struct Spectrum {
    int n;
    std::vector<float> re, im;
    explicit Spectrum(int points) : n(points), re(points, 0.0f), im(points, 0.0f) {}
};

using Sinusoid = sines::Sinusoid; /* amp * cos(2 pi bin t / N + phase) */

/* Unnormalised forward DFT of a sum of sinusoids (sines.h), rounded to float per bin. */
Spectrum dft_of(int n, const std::vector<Sinusoid> &parts);

/* What the two result arrays should hold after the peak finder ran. */
struct Slots {
    std::vector<float> freq, amp;
};

/* The peak-picking formulas evaluated step by step, as a second opinion on every bit. */
Slots expected_peaks(const Spectrum &s, int npeak, float sr);

} // namespace zarvel_test

#endif
