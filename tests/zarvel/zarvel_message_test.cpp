/* zarvel's list message on the headless host: the checks of the two counts and of the four
   arrays in order, what a refused message leaves alone, and the redraws after a good one. */
#include "zarvel_support.h"

using namespace hostsim;
using namespace zarvel_test;

namespace {

using ZarvelMessage = Zarvel;

using Lines = std::vector<std::string>;

/* A single-bin spectrum with one peak, so an accepted message visibly writes its slots. */
Spectrum one_peak(int n)
{
    Spectrum s(n);
    s.re[n / 4] = 0.5f;
    return s;
}

TEST_F(ZarvelMessage, RefusedMessagesSayWhyAndTouchNothing)
{
    struct Case {
        const char *message;
        const char *line;
    };
    const Case cases[] = {
        {"", "zarvel: bad npoints or npeak"},
        {"64", "zarvel: bad npoints or npeak"},
        {"64 re im", "zarvel: bad npoints or npeak"},
        {"7 re im 4 f a", "zarvel: bad npoints or npeak"},
        {"64 re im 0 f a", "zarvel: bad npoints or npeak"},
        {"64 re im -3 f a", "zarvel: bad npoints or npeak"},
        {"list re 64 im 4 f a", "zarvel: bad npoints or npeak"},
        {"#nan re im 4 f a", "zarvel: bad npoints or npeak"},
        {"#inf re im 4 f a", "zarvel: bad npoints or npeak"},
        {"64 re im #nan f a", "zarvel: bad npoints or npeak"},
        /* counts come first, even when every name is bad as well */
        {"7 x y 4 z w", "zarvel: bad npoints or npeak"},
        /* the arrays are looked up in order and the first failing one is named */
        {"64 x y 4 z w", "x: missing or bad array"},
        {"64 re y 4 z w", "y: missing or bad array"},
        {"64 re im 4 z w", "z: missing or bad array"},
        {"64 re im 4 f w", "w: missing or bad array"},
        /* a number or nothing in place of a name gives the empty name */
        {"64 re 5 4 f a", ": missing or bad array"},
        {"64 re im 4 f", ": missing or bad array"},
        /* too short: the inputs need npoints elements though half are read */
        {"65 re im 4 f a", "re: missing or bad array"},
        {"64 re short 4 f a", "short: missing or bad array"},
        {"64 re im 5 f a", "f: missing or bad array"},
        {"64 re im 4 f three", "three: missing or bad array"},
    };
    load(one_peak(64), 4, 99.0f);
    array_new("short", 63);
    array_new("three", 3);
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.message), Lines{std::string("0 z error: ") + c.line}) << c.message;
        EXPECT_EQ(array_values("f"), std::vector<t_float>(4, 99.0f)) << c.message;
        EXPECT_EQ(array_values("a"), std::vector<t_float>(4, 99.0f)) << c.message;
    }
}

TEST_F(ZarvelMessage, ArrayWithoutFloatsIsRefused)
{
    load(one_peak(64), 4);
    array_new("words", 64, false);
    Lines lines = run("64 re words 4 f a");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "0 z error: words: missing or bad array");
    EXPECT_EQ(array_values("f"), std::vector<t_float>(4, 99.0f));
}

TEST_F(ZarvelMessage, AcceptedMessageRedrawsTheResultArraysOnly)
{
    load(one_peak(64), 6, 99.0f);
    /* atoms after the sixth are ignored */
    EXPECT_EQ(run("64 re im 2 f a 17 extra"), (Lines{"0 z redraw: f", "0 z redraw: a"}));
    std::vector<t_float> f = array_values("f"), a = array_values("a");
    EXPECT_EQ(f, (std::vector<t_float>{11025, 0, 99, 99, 99, 99}));
    EXPECT_EQ(a, (std::vector<t_float>{0.015625f, 0, 99, 99, 99, 99}));
}

TEST_F(ZarvelMessage, CountsAreTruncatedTowardZero)
{
    load(one_peak(64), 3, 99.0f);
    EXPECT_EQ(run("64.9 re im 1.9 f a"), (Lines{"0 z redraw: f", "0 z redraw: a"}));
    EXPECT_EQ(array_values("f"), (std::vector<t_float>{11025, 99, 99}));
    EXPECT_EQ(run("7.9 re im 1 f a"), Lines{"0 z error: zarvel: bad npoints or npeak"});
    EXPECT_EQ(run("64 re im 0.9 f a"), Lines{"0 z error: zarvel: bad npoints or npeak"});
}

TEST_F(ZarvelMessage, LongerInputArraysAreAcceptedAndTheirTailIgnored)
{
    Spectrum s = one_peak(64);
    s.n = 100;
    s.re.resize(100);
    s.im.resize(100);
    for (int k = 32; k < 100; k++) /* from bin N/2 on: would swamp the threshold if read */
        s.re[k] = s.im[k] = 1000.0f;
    load(s, 2);
    EXPECT_EQ(run("64 re im 2 f a"), (Lines{"0 z redraw: f", "0 z redraw: a"}));
    EXPECT_EQ(array_values("f"), (std::vector<t_float>{11025, 0}));
}

TEST_F(ZarvelMessage, SameArrayForFrequencyAndAmplitudeEndsWithAmplitudes)
{
    load(one_peak(64), 3, 99.0f);
    EXPECT_EQ(run("64 re im 2 f f"), (Lines{"0 z redraw: f", "0 z redraw: f"}));
    EXPECT_EQ(array_values("f"), (std::vector<t_float>{0.015625f, 0, 99}));
}

TEST_F(ZarvelMessage, HugeCountsSaturateInsteadOfWrapping)
{
    /* 2^32 + 512 and -(2^32) + 512 would narrow to 512, a count these arrays satisfy */
    load(one_peak(512), 512, 99.0f);
    EXPECT_EQ(run("4294967808 re im 4 f a"), Lines{"0 z error: re: missing or bad array"});
    EXPECT_EQ(run("-4294966784 re im 4 f a"), Lines{"0 z error: zarvel: bad npoints or npeak"});
    EXPECT_EQ(run("512 re im 4294967808 f a"), Lines{"0 z error: f: missing or bad array"});
    EXPECT_EQ(run("512 re im -4294966784 f a"), Lines{"0 z error: zarvel: bad npoints or npeak"});
    EXPECT_EQ(array_values("f"), std::vector<t_float>(512, 99.0f));
}

TEST_F(ZarvelMessage, ResultsFollowTheArraysNamedInEachMessage)
{
    load(one_peak(64), 2);
    array_new("f2", 2);
    array_new("a2", 2);
    set_samplerate(48000);
    EXPECT_EQ(run("64 re im 2 f2 a2"), (Lines{"0 z redraw: f2", "0 z redraw: a2"}));
    EXPECT_EQ(array_values("f2"), (std::vector<t_float>{12000, 0}));
    EXPECT_EQ(array_values("f"), (std::vector<t_float>{99, 99}));
}

} // namespace
