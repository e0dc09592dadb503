/* pdrun's interpreter as the runner uses it: lines handed to a sink the moment the host makes
   them, with nothing kept; a byte-order mark at the start of a script; and the spectrum
   command's generator against the direct sum at sizes of every kind. */
#include "hostsim.h"
#include "pdscript.h"
#include "sines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/* A slide of two voices with a bad message after it: each line reaches the sink while the
   host holds no event (so a long advance keeps nothing), the result keeps neither lines nor
   error lines but counts the latter, and the lines are those a run without sinks keeps. */
TEST(PdrunSinks, LinesGoToTheSinkAsTheyAreMade)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    const char *script = "create v vorlix 2\nsend v set 60 62\nsend v slide 3 1000 70 72\nadvance 1000\nsend v bogus";
    pdscript::Result kept = pdscript::run(script, ".", "t");
    /* both voices every 25 ms from 0 to 975, pitch and index each, then the error line */
    ASSERT_EQ(kept.transcript.size(), 40u * 2 * 2 + 1);
    std::vector<std::string> lines, errors;
    std::vector<int> script_lines;
    bool held = false;
    pdscript::Result r = pdscript::run(
        script, ".", "t",
        [&](const std::string &line, int n) {
            held = held || !hostsim::events().empty();
            lines.push_back(line);
            script_lines.push_back(n);
        },
        [&](const std::string &line, int) { errors.push_back(line); });
    EXPECT_FALSE(held);
    EXPECT_EQ(lines, kept.transcript);
    EXPECT_TRUE(r.transcript.empty());
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.error_lines, 1);
    EXPECT_EQ(errors, (std::vector<std::string>{"t:5: 1000 v pd_error: vorlix: no method for 'bogus'"}));
    EXPECT_EQ(script_lines[4], 4);
    EXPECT_EQ(script_lines.back(), 5);
}

/* An editor's byte-order mark before the first word is no part of it; anywhere else it is
   part of a word, as any other character. */
TEST(PdrunScript, ByteOrderMarkAtTheStartIsSkipped)
{
    pdscript::Result r = pdscript::run("\xEF\xBB\xBF" "echo hi", ".", "t");
    EXPECT_EQ(r.transcript, (std::vector<std::string>{"hi"}));
    EXPECT_EQ(r.status, 0);
    r = pdscript::run("echo a\n\xEF\xBB\xBF" "echo b", ".", "t");
    EXPECT_EQ(r.error, "t:2: unknown command '\xEF\xBB\xBF" "echo'");
}

/* bin * t / n less its whole turns. The whole part of bin is reduced in integers and only the
   fraction's product rounds, so the phase is right to a rounding error of a turn even where
   long double is no wider than double (valgrind computes it so). */
long double turns(double bin, int t, int n)
{
    double whole = std::floor(bin);
    long long cycles = ((long long)whole % n + n) % n * t % n;
    return std::fmod((long double)cycles + (long double)(bin - whole) * t, (long double)n) / n;
}

/* Bin k of the DFT of the sampled sinusoids, summed directly in long double. */
std::complex<long double> direct(int n, const std::vector<sines::Sinusoid> &parts, int k)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    std::complex<long double> x = 0;
    for (int t = 0; t < n; t++) {
        long double v = 0;
        for (const sines::Sinusoid &s : parts) v += s.amp * std::cos(2 * pi * turns(s.bin, t, n) + s.phase);
        long double w = -2 * pi * (long double)((long long)k * t % n) / n;
        x += std::complex<long double>(v * std::cos(w), v * std::sin(w));
    }
    return x;
}

/* Powers of two, odd sizes, a prime and the smallest ones, with a bin between bins, one on a
   bin, one above N (the same as its alias) and a negative one: each bin within a few
   rounding errors of N of the direct sum. */
TEST(Spectra, ClosedFormIsTheDirectSumAtEverySize)
{
    for (int n : {1, 2, 3, 7, 64, 1000, 4099, 40001}) {
        const std::vector<sines::Sinusoid> parts = {
            {3.3, 1, 0.4}, {5, 0.5, 2}, {n / 3.0 + 0.5, 0.25, -1}, {n + 1.75, 0.125, 0.3}, {-2.6, 0.75, 1.1}};
        std::vector<std::complex<double>> x = sines::of_sinusoids(n, parts);
        ASSERT_EQ(x.size(), (size_t)n);
        for (int k : {0, 1, 2, 3, 4, 5, 6, n / 3, n / 2, n - 5, n - 3, n - 1}) {
            if (k < 0 || k >= n) continue;
            std::complex<long double> want = direct(n, parts, k);
            EXPECT_NEAR(x[(size_t)k].real(), (double)want.real(), 1e-13 * n + 1e-12) << "n " << n << " bin " << k;
            EXPECT_NEAR(x[(size_t)k].imag(), (double)want.imag(), 1e-13 * n + 1e-12) << "n " << n << " bin " << k;
        }
    }
}

/* A cosine on an integer bin reaches that bin and its mirror only: every other bin is zero
   exactly (and +0, which prints as 0), as the direct sum would be without rounding. */
TEST(Spectra, AnIntegerBinLeavesTheOthersExactlyZero)
{
    const int n = 12;
    std::vector<std::complex<double>> x = sines::of_sinusoids(n, {{4, 1, 2}});
    for (int k = 0; k < n; k++) {
        if (k == 4 || k == n - 4) {
            EXPECT_NEAR(std::abs(x[(size_t)k]), n / 2.0, 1e-12) << k;
            continue;
        }
        EXPECT_EQ(x[(size_t)k].real(), 0.0) << k;
        EXPECT_EQ(x[(size_t)k].imag(), 0.0) << k;
        EXPECT_FALSE(std::signbit(x[(size_t)k].real()) || std::signbit(x[(size_t)k].imag())) << k;
    }
}

} // namespace
