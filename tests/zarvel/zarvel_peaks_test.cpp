/* zarvel's peaks on the headless host: exact small spectra worked out by hand, sinusoids
   from an independent DFT, and random spectra checked bit for bit against the formulas. */
#include "zarvel_support.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace hostsim;
using namespace zarvel_test;

namespace {

using ZarvelPeaks = Zarvel;

const float NaN = std::nanf("");

float hz_of(int n, float sr = 44100)
{
    return (float)((double)sr * (float)(1.0 / n));
}

/* A single-bin spectrum: W(c) = v^2, W(c +- 1) = v^2 / 4, W(c +- 2) = 0 and x = 0, so one
   peak at c bins with amplitude |v| * 2 / N. */
TEST_F(ZarvelPeaks, SingleBinGivesItsBinAndAmplitude)
{
    struct Case {
        int bin;
        float re, im;
        float freq, amp;
    };
    /* N = 32 at 44100 Hz: 1378.125 Hz per bin, amplitude 0.5 * 2 / 32 */
    const Case cases[] = {
        {8, 0.5f, 0, 11025, 0.03125f},  {8, -0.5f, 0, 11025, 0.03125f},
        {8, 0, 0.5f, 11025, 0.03125f},  {8, 0, -0.5f, 11025, 0.03125f},
        {2, 0.5f, 0, 2756.25f, 0.03125f}, /* the lowest centre */
        {12, 0.5f, 0, 16537.5f, 0.03125f}, /* the highest: H - 4 */
        {13, 0.5f, 0, 0, 0},             /* H - 3 is never a centre */
        {1, 0.5f, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Spectrum s(32);
        s.re[c.bin] = c.re;
        s.im[c.bin] = c.im;
        Slots got = peaks(s, 2);
        EXPECT_EQ(got.freq, (std::vector<float>{c.freq, 0})) << c.bin;
        EXPECT_EQ(got.amp, (std::vector<float>{c.amp, 0})) << c.bin;
    }
}

/* Every slot holds positive zero (the arrays were filled with 99 before). */
void expect_positive_zeros(const Slots &got)
{
    for (size_t i = 0; i < got.freq.size(); i++) {
        EXPECT_EQ(got.freq[i], 0.0f) << "slot " << i;
        EXPECT_EQ(got.amp[i], 0.0f) << "slot " << i;
        EXPECT_FALSE(std::signbit(got.freq[i]) || std::signbit(got.amp[i])) << "slot " << i;
    }
}

TEST_F(ZarvelPeaks, BelowTwelvePointsEverySlotIsZero)
{
    for (int n = 8; n <= 11; n++) {
        SCOPED_TRACE(n);
        Spectrum s(n);
        s.re[2] = 1;
        expect_positive_zeros(peaks(s, 3));
    }
}

TEST_F(ZarvelPeaks, TwelvePointsHaveOnlyBinTwo)
{
    const float r = (float)(1.0 / 12);
    Spectrum s(12);
    s.re[2] = 1;
    Slots got = peaks(s, 2);
    EXPECT_EQ(got.freq, (std::vector<float>{(float)(2.0 * hz_of(12)), 0}));
    EXPECT_EQ(got.amp, (std::vector<float>{(float)(2.0 * r), 0}));
    Spectrum t(12);
    t.re[3] = 1;
    EXPECT_EQ(peaks(t, 2).freq, (std::vector<float>{0, 0}));
}

TEST_F(ZarvelPeaks, AllZeroSpectrumGivesPositiveZeros)
{
    expect_positive_zeros(peaks(Spectrum(64), 4));
}

/* The threshold sums bins 0 .. H-1 and nothing above; a swamping value there drops the peak. */
TEST_F(ZarvelPeaks, ThresholdCountsTheLowerHalfOnly)
{
    struct Case {
        int n, at;
        bool kept;
    };
    const Case cases[] = {{32, 15, false}, {32, 16, true}, {33, 15, false}, {33, 16, true}, {33, 20, true}};
    for (const Case &c : cases) {
        Spectrum s(c.n);
        s.re[8] = 0.5f;
        s.re[c.at] = 1000;
        const float r = (float)(1.0 / c.n);
        Slots got = peaks(s, 1);
        EXPECT_EQ(got.freq[0], c.kept ? (float)(8.0 * hz_of(c.n)) : 0.0f) << c.n << " " << c.at;
        EXPECT_EQ(got.amp[0], c.kept ? (float)(0.5 * (2.0 * r)) : 0.0f) << c.n << " " << c.at;
    }
}

/* Bin 0's imaginary part counts only in the threshold; its real part also in W(1). */
TEST_F(ZarvelPeaks, BinZeroImaginaryPartCountsOnlyInTheThreshold)
{
    struct Case {
        float re0, im0;
        float freq;
    };
    /* a single bin at c = 2: W(2) = 0.25; im[0] = 1 would make W(1) = 0.3125 if it counted,
       re[0] = -2 makes W(1) = 0.5625, and im[0] = 1000 lifts the threshold to 10 */
    const Case cases[] = {{0, 1, 2756.25f}, {0, -1, 2756.25f}, {-2, 0, 0}, {0, 1000, 0}};
    for (const Case &c : cases) {
        Spectrum s(32);
        s.re[2] = 0.5f;
        s.re[0] = c.re0;
        s.im[0] = c.im0;
        EXPECT_EQ(peaks(s, 1).freq[0], c.freq) << c.re0 << " " << c.im0;
    }
}

/* A centre must exceed all four neighbours strictly: a tie at distance 1 or 2 drops both. */
TEST_F(ZarvelPeaks, TiesWithANeighbourDisqualify)
{
    struct Case {
        int imag_bin;
        std::vector<float> freq;
    };
    /* re[8] = 0.5 and im[j] = 0.5: j = 9 ties W(8) = W(9) = 0.3125, j = 10 ties
       W(8) = W(10) = 0.25 with W(9) = 0.125 between, j = 11 leaves two peaks */
    const Case cases[] = {{9, {0, 0, 0}}, {10, {0, 0, 0}}, {11, {11025, 15159.375f, 0}}};
    for (const Case &c : cases) {
        Spectrum s(32);
        s.re[8] = 0.5f;
        s.im[c.imag_bin] = 0.5f;
        EXPECT_EQ(peaks(s, 3).freq, c.freq) << c.imag_bin;
    }
}

/* The floats w in [5.9, 6.1) for which `pred` holds of the threshold of a spectrum with
   re[8] = 0.5 (W(8) = 0.25), im[0] = 158 and re[15] = w, summed in ascending bins. */
template <class Pred> std::vector<float> widths_where(Pred pred)
{
    std::vector<float> found;
    for (float w = 5.9f; w < 6.1f; w = std::nextafterf(w, 7.0f)) {
        float t = (float)(((158.0 * 158.0 + 0.25) + (double)w * w) * 0.00001);
        if (pred(t)) found.push_back(w);
    }
    return found;
}

TEST_F(ZarvelPeaks, WindowedPowerEqualToTheThresholdPasses)
{
    const float w_exact = 0.25f, w_above = std::nextafterf(0.25f, 1.0f);
    std::vector<float> equal = widths_where([&](float t) { return t == w_exact; });
    std::vector<float> above = widths_where([&](float t) { return t == w_above; });
    ASSERT_FALSE(equal.empty());
    ASSERT_FALSE(above.empty());
    /* near the top of the first run S * 0.00001 itself lies above 0.25, and only its rounding
       to single equals W(8); far enough from the ends that the grouping of the sum cannot
       move that rounding */
    const float w_equal = equal[equal.size() * 9 / 10];
    for (float w : {w_equal, above[above.size() / 2]}) {
        Spectrum s(32);
        s.re[8] = 0.5f;
        s.im[0] = 158;
        s.re[15] = w;
        bool kept = (w == w_equal);
        EXPECT_EQ(peaks(s, 1).freq[0], kept ? 11025.0f : 0.0f) << w;
    }
}

/* re[7] = v and re[8] = m put the deviation at v / (2m - v) bins (mirrored: re[9] = v, and
   minus that); re[20] = 0.5 is a later peak. */
Spectrum lopsided(float v, float m, bool mirrored)
{
    Spectrum s(64);
    s.re[8] = m;
    s.re[mirrored ? 9 : 7] = v;
    s.re[20] = 0.5f;
    return s;
}

/* The deviation of lopsided(v, m), step by step: num / (4 W(8)), W(8) = (m - v / 2)^2. */
float deviation_of(float v, float m)
{
    float a = (float)(m - 0.5 * v);
    float w = a * a;
    return (float)((double)v * (2.0 * m - v) / (4.0 * w));
}

/* Values v, m near 14/17 and 1 whose deviation is exactly x; a step of v moves the
   deviation by more than its last bit, so a few m are tried. */
bool values_for_deviation(float x, float *v, float *m)
{
    for (*m = 1; *m < 1.00001f; *m = std::nextafterf(*m, 2.0f))
        for (*v = 0.82f; *v < 0.83f; *v = std::nextafterf(*v, 1.0f))
            if (deviation_of(*v, *m) == x) return true;
    return false;
}

TEST_F(ZarvelPeaks, DeviationBeyondSevenTenthsIsSkippedNotClamped)
{
    const float hz = hz_of(64);
    const float largest = 0.7f, beyond = std::nextafterf(0.7f, 1.0f);
    ASSERT_LT((double)largest, 0.7);
    float v_in, m_in, v_out, m_out;
    ASSERT_TRUE(values_for_deviation(largest, &v_in, &m_in));
    ASSERT_TRUE(values_for_deviation(beyond, &v_out, &m_out));
    for (bool mirrored : {false, true}) {
        for (Spectrum s : {lopsided(0.9f, 1, mirrored), lopsided(v_out, m_out, mirrored)}) {
            Slots got = peaks(s, 2);
            EXPECT_EQ(got.freq, (std::vector<float>{20 * hz, 0})) << mirrored;
            EXPECT_EQ(got.amp, (std::vector<float>{0.015625f, 0})) << mirrored;
        }
        Spectrum s = lopsided(v_in, m_in, mirrored);
        Slots got = peaks(s, 2);
        float x = mirrored ? -largest : largest;
        EXPECT_EQ(got.freq[0], (float)((8 + (double)x) * hz)) << mirrored;
        EXPECT_EQ(got.freq[1], 20 * hz) << mirrored;
        EXPECT_EQ(got.amp, expected_peaks(s, 2, 44100).amp) << mirrored;
    }
}

TEST_F(ZarvelPeaks, LowestPeaksFillTheSlotsAndLaterElementsStay)
{
    Spectrum s(64);
    s.re[8] = 0.1f; /* the weakest, but the lowest */
    s.re[14] = 1;
    s.re[20] = 0.5f;
    s.re[26] = 0.8f;
    const float hz = hz_of(64);
    load(s, 5, 99.0f);
    EXPECT_EQ(run("64 re im 2 f a"), (std::vector<std::string>{"0 z redraw: f", "0 z redraw: a"}));
    EXPECT_EQ(array_values("f"), (std::vector<t_float>{8 * hz, 14 * hz, 99, 99, 99}));
    EXPECT_EQ(array_values("a"), (std::vector<t_float>{(float)(std::sqrt((double)(0.1f * 0.1f)) * (2.0 / 64)),
                                                       0.03125f, 99, 99, 99}));
    run("64 re im 5 f a");
    EXPECT_EQ(array_values("f"), (std::vector<t_float>{8 * hz, 14 * hz, 20 * hz, 26 * hz, 0}));
}

/* Within `bins` of the expected frequency and `amp` of the expected amplitude. */
void expect_near(const Slots &got, int slot, const Sinusoid &want, float hz, double bins, double amp)
{
    EXPECT_NEAR(got.freq[slot] / hz, want.bin, bins) << "slot " << slot;
    EXPECT_NEAR(got.amp[slot], want.amp, amp) << "slot " << slot;
}

TEST_F(ZarvelPeaks, SinusoidsOf64Points)
{
    const float hz = hz_of(64);
    Spectrum on_bin = dft_of(64, {{10, 1, 0}});
    Slots got = peaks(on_bin, 2);
    EXPECT_EQ(got.freq, (std::vector<float>{10 * hz, 0}));
    EXPECT_EQ(got.amp, (std::vector<float>{1, 0}));

    const Sinusoid low{10.3, 1, 0}, high{20.6, 0.5, 1};
    got = peaks(dft_of(64, {low}), 2);
    expect_near(got, 0, low, hz, 0.001, 0.001);
    EXPECT_EQ(got.freq[1], 0);

    Spectrum mix = dft_of(64, {low, high});
    got = peaks(mix, 3);
    expect_near(got, 0, low, hz, 0.001, 0.001);
    expect_near(got, 1, high, hz, 0.002, 0.001);
    EXPECT_EQ(got.freq[2], 0);
    Slots want = expected_peaks(mix, 3, 44100);
    EXPECT_EQ(got.freq, want.freq);
    EXPECT_EQ(got.amp, want.amp);
}

TEST_F(ZarvelPeaks, SeveralSinusoidsOf4096Points)
{
    set_samplerate(48000);
    const std::vector<Sinusoid> parts = {
        {100.25, 1, 0.3}, {517.7, 0.3, -1}, {900, 0.6, 0}, {1500.1, 0.05, 2}, {1800.45, 0.8, 0.7}};
    Spectrum s = dft_of(4096, parts);
    Slots got = peaks(s, 7);
    for (size_t i = 0; i < parts.size(); i++) expect_near(got, (int)i, parts[i], hz_of(4096, 48000), 0.001, 0.001);
    EXPECT_EQ(got.freq[5], 0);
    EXPECT_EQ(got.amp[6], 0);
    Slots want = expected_peaks(s, 7, 48000);
    EXPECT_EQ(got.freq, want.freq);
    EXPECT_EQ(got.amp, want.amp);
}

/* Random bins over a wide range of magnitudes: many centres, thresholds and skipped
   deviations, each result compared bit for bit, also with the imaginary parts negated. */
TEST_F(ZarvelPeaks, RandomSpectraMatchTheFormulasBitForBit)
{
    std::mt19937 rng(20240917);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> octave(-14, 4);
    for (int n : {1024, 1001, 63, 65536}) {
        Spectrum s(n);
        for (int k = 0; k < n; k++) {
            s.re[k] = std::ldexp(unit(rng), octave(rng));
            s.im[k] = std::ldexp(unit(rng), octave(rng));
        }
        Spectrum negated = s;
        for (float &v : negated.im) v = -v;
        for (int npeak : {n / 2, 7}) {
            Slots want = expected_peaks(s, npeak, 44100);
            if (npeak > 7) EXPECT_GT(std::count(want.freq.begin(), want.freq.end(), 0.0f), 0) << n;
            if (n > 100) EXPECT_NE(want.freq[6], 0) << n;
            Slots got = peaks(s, npeak);
            EXPECT_EQ(got.freq, want.freq) << n << " " << npeak;
            EXPECT_EQ(got.amp, want.amp) << n << " " << npeak;
            got = peaks(negated, npeak);
            EXPECT_EQ(got.freq, want.freq) << n << " " << npeak << " negated";
            EXPECT_EQ(got.amp, want.amp) << n << " " << npeak << " negated";
        }
    }
}

bool same_bits(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

/* Non-finite bins are not screened: a NaN never drops a candidate (so NaN centres give NaN
   slots and a NaN neighbour or threshold lets a peak through); infinities drop everything. */
TEST_F(ZarvelPeaks, NonFiniteBinsFollowTheComparisons)
{
    Spectrum nan_bin(32);
    nan_bin.re[5] = NaN; /* W(4), W(5), W(6) and the threshold become NaN */
    nan_bin.re[8] = 0.5f;
    nan_bin.re[12] = 1e-6f; /* far below a finite threshold */
    Slots got = peaks(nan_bin, 6);
    EXPECT_TRUE(same_bits(got.freq, {NaN, NaN, NaN, 11025, 16537.5f, 0}));
    EXPECT_TRUE(same_bits(got.amp, {NaN, NaN, NaN, 0.03125f, (float)(std::sqrt((double)(1e-6f * 1e-6f)) * (2.0 / 32)), 0}));

    /* NaNs at bins 6 and 10 leave W(8) = 0 with four NaN neighbours: kept, and its
       deviation divides by zero */
    Spectrum zero_centre(32);
    zero_centre.re[6] = zero_centre.re[10] = NaN;
    got = peaks(zero_centre, 8);
    EXPECT_TRUE(same_bits(got.freq, {NaN, NaN, NaN, NaN, NaN, NaN, NaN, 0}));
    EXPECT_TRUE(same_bits(got.amp, {NaN, NaN, NaN, NaN, NaN, NaN, NaN, 0}));

    Spectrum inf_bin(32);
    inf_bin.re[8] = 0.5f;
    inf_bin.re[20] = INFINITY; /* beyond H - 1... */
    inf_bin.im[15] = INFINITY; /* ...but this one makes the threshold infinite */
    EXPECT_EQ(peaks(inf_bin, 2).freq, (std::vector<float>{0, 0}));
}

} // namespace

#if PD_FLOATSIZE == 64
/* A double-precision host's arrays hold values a float cannot; every bin is read as the
   single-precision value nearest to it, so such a spectrum gives exactly the peaks of the
   same spectrum rounded to floats. */
TEST_F(ZarvelPeaks, DoubleBinsAreReadRoundedToSingle)
{
    std::mt19937 rng(20261221);
    std::uniform_real_distribution<double> unit(-1, 1);
    const int n = 1024;
    Spectrum rounded(n);
    std::vector<t_float> re(n), im(n);
    for (int k = 0; k < n; k++) {
        /* a double with low bits set, so that rounding to single changes it */
        re[k] = unit(rng) * (1 + 0x1p-30);
        im[k] = unit(rng) * (1 - 0x1p-29);
        rounded.re[k] = (float)re[k];
        rounded.im[k] = (float)im[k];
        ASSERT_NE(re[k], (double)rounded.re[k]);
    }
    const int npeak = n / 2;
    Slots want = peaks(rounded, npeak);
    ASSERT_GT(std::count_if(want.freq.begin(), want.freq.end(), [](float f) { return f != 0; }), 20);
    load(rounded, npeak);
    array_set("re", re);
    array_set("im", im);
    EXPECT_EQ(run("1024 re im 512 f a"), (std::vector<std::string>{"0 z redraw: f", "0 z redraw: a"}));
    EXPECT_EQ(head(array_values("f"), npeak), want.freq);
    EXPECT_EQ(head(array_values("a"), npeak), want.amp);
}
#endif
