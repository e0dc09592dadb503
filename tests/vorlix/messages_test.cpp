/* vorlix's immediate messages on the built binary: creation, bang, allocation, set, mode,
   stop and print, and the usage line of a malformed slide. */
#include "vorlix_fixture.h"

using namespace hostsim;
using namespace vorlix_test;

namespace {

using VorlixMessages = VorlixTest;

/* The voice indices a bang sends out, in order. */
std::vector<int> banged_indices(t_pd *x)
{
    // Drops whatever earlier messages left, so that only the bang's own output is counted.
    clear_events();
    // The empty message is a bang.
    send(x, "");
    std::vector<int> indices;
    // Only the left outlet carries indices; the pitches on outlet 1 are passed over.
    for (const Event &e : take_events())
        if (is_float_out(e, 0)) indices.push_back((int)e.value());
    return indices;
}

TEST_F(VorlixMessages, CreationArgumentGivesTheVoiceCount)
{
    struct Case { const char *arg; int voices; };
    // The argument is truncated first, and a result outside 1 to 48 gives 48: 1.9 becomes 1, but
    // 0.9 becomes 0 and so 48. That -3 gives 48 and not 1 shows a default, not a clamp to the
    // nearest end.
    const Case cases[] = {
        {"", 48},    {"0", 48},   {"0.9", 48},  {"-3", 48},   {"49", 48},  {"1e12", 48},
        {"1.9", 1},  {"48.5", 48}, {"8", 8},    {"1", 1},     {"48", 48},  {"-0.5", 48},
        {"#nan", 48}, {"#inf", 48}, {"#-inf", 48},
    };
    for (const Case &c : cases) {
        reset();
        t_pd *x = create("vorlix", c.arg, "v");
        // The rest of the pass needs the object, so a failed creation ends the test here.
        ASSERT_NE(x, nullptr) << c.arg;
        std::vector<int> expect;
        for (int i = 0; i < c.voices; i++) expect.push_back(i);
        EXPECT_EQ(banged_indices(x), expect) << "argument '" << c.arg << "'";
    }
}

TEST_F(VorlixMessages, BangSendsPitchRightThenIndexLeftForEveryVoice)
{
    t_pd *x = create("vorlix", "3", "v");
    EXPECT_EQ(inlet_count(x), 1);
    EXPECT_EQ(outlet_count(x), 2);
    send(x, "");
    // Formatted event by event, because transcript() would fold each pitch and index into one pair
    // and hide the outlets.
    Lines raw;
    for (const Event &e : take_events()) raw.push_back(format_event(e));
    EXPECT_EQ(raw, (Lines{"0 v outlet 1: float 0", "0 v outlet 0: float 0", "0 v outlet 1: float 0",
                          "0 v outlet 0: float 1", "0 v outlet 1: float 0", "0 v outlet 0: float 2"}));
    run({"send v set 60 -0 62.25", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60) (1, -0) (2, 62.25)"}));
}

TEST_F(VorlixMessages, FloatClaimsTheLowestFreeVoiceOnlyInAllocationMode)
{
    run({"create v vorlix 2", "send v 60"});
    EXPECT_EQ(transcript(), Lines{}) << "state 0 ignores floats";
    // The first 60 takes voice 0, the second is dropped because that pitch already sounds, 64
    // takes voice 1, and 67 finds no voice free. The advance puts the bang's pairs on a line of
    // their own.
    run({"send v mode 1", "send v 60", "send v 60", "send v 64", "send v 67", "send v 0", "advance 1", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60) (1, 64)", "1: (0, 60) (1, 64)"}));
}

TEST_F(VorlixMessages, FreedVoiceIsTakenFirstAndZeroNeverClaims)
{
    // After set, voices 1 and 3 are free: 62 takes 1, 70 takes 3, and 71 finds none.
    run({"create v vorlix 4", "send v mode 1", "send v set 60 0 64", "send v 0", "send v 62", "send v 0",
         "send v 70", "send v 0", "send v 71"});
    EXPECT_EQ(transcript(), (Lines{"0: (1, 62) (3, 70)"})) << "0 claims nothing, with or without a free voice";
}

TEST_F(VorlixMessages, SetWritesTheVoicesAndClearsTheRest)
{
    // Pitches beyond the voice count are dropped, here 4 and 5.
    run({"create v vorlix 3", "send v set 1 2 3 4 5", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 1) (1, 2) (2, 3)"}));
    run({"send v set 60 foo", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60) (1, 0) (2, 0)"}));
    run({"send v set 7 8 9", "send v set", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 0) (1, 0) (2, 0)"}));
}

TEST_F(VorlixMessages, ModeAcceptsExactlyZeroAndOne)
{
    // Unlike the slide's pattern number, this one is not truncated: 0.5 is refused, not taken as
    // 0. The second print shows that refused values leave mode 1 in place.
    run({"create v vorlix 2", "send v mode 1.0", "send v print", "send v mode 2", "send v mode 0.5",
         "send v mode -1", "send v mode #nan", "send v print", "send v mode 0", "send v print"});
    EXPECT_EQ(transcript(), (Lines{
        "0 v post: vorlix: mode 1:",
        "0 v error: vorlix_mode: unsupported mode 2.000000",
        "0 v error: vorlix_mode: unsupported mode 0.500000",
        "0 v error: vorlix_mode: unsupported mode -1.000000",
        "0 v error: vorlix_mode: unsupported mode nan",
        "0 v post: vorlix: mode 1:",
        "0 v post: vorlix: mode 0:",
    }));
}

TEST_F(VorlixMessages, PrintShowsStateAndSoundingVoicesTruncated)
{
    run({"create v vorlix 3", "send v print", "send v set 60.7 0 -3.9", "send v print"});
    EXPECT_EQ(transcript(), (Lines{"0 v post: vorlix: mode 0:", "0 v post: vorlix: mode 0:",
                                   "0 v post: 0\t60", "0 v post: 2\t-3"}));
    /* Pitches without an int truncation saturate; NaN shows as 0; -0 is silent. */
    run({"create w vorlix 8", "send w set 0.5 -0.5 1e20 -1e20 #inf #-inf #nan -0", "send w print"});
    EXPECT_EQ(transcript(), (Lines{"0 w post: vorlix: mode 0:", "0 w post: 0\t0", "0 w post: 1\t0",
                                   "0 w post: 2\t2147483647", "0 w post: 3\t-2147483648",
                                   "0 w post: 4\t2147483647", "0 w post: 5\t-2147483648",
                                   "0 w post: 6\t0"}));
}

TEST_F(VorlixMessages, PrintShowsTheStateOfTheLastGlide)
{
    struct Case { const char *message; const char *state; };
    // The pattern number is truncated, so 2.7 counts as 2 and shows state 13; 3 gives 14, and the
    // other values tried, NaN and the infinities included, fall back to staggered, 12.
    const Case cases[] = {
        {"slide 1 10 50", "12"}, {"slide 0 10 50", "12"},   {"slide -2.5 10 50", "12"},
        {"slide 4 10 50", "12"}, {"slide #nan 10 50", "12"}, {"slide #inf 10 50", "12"},
        {"slide #-inf 10 50", "12"},
        {"slide 2 10 50", "13"}, {"slide 2.7 10 50", "13"},  {"slide 3 10 50", "14"},
        {"skew 10", "11"},
    };
    for (const Case &c : cases) {
        reset();
        // The target equals the held pitch, so slides and skew print the same voice line and only
        // the state differs. The advance outlasts the glide, which shows that the state stays once
        // it is over.
        run({"create v vorlix 1", "send v set 50", std::string("send v ") + c.message, "advance 100"});
        clear_events();
        run({"send v print"});
        EXPECT_EQ(transcript(), (Lines{std::string("100 v post: vorlix: mode ") + c.state + ":", "100 v post: 0\t50"}))
            << c.message;
    }
}

TEST_F(VorlixMessages, FloatsStayIgnoredAfterAGlideUntilModeOne)
{
    // Both voices are silent, so the slide sends nothing and just leaves 60 in voice 0. The first
    // 70 is ignored in state 14; after mode 1 the second takes voice 1.
    run({"create v vorlix 2", "send v mode 1", "send v slide 3 10 60", "advance 50", "send v 70",
         "send v print", "send v mode 1", "send v 70"});
    EXPECT_EQ(transcript(), (Lines{"50 v post: vorlix: mode 14:", "50 v post: 0\t60", "50: (1, 70)"}));
}

TEST_F(VorlixMessages, StopEndsAllocationAndGlides)
{
    run({"create v vorlix 2", "send v mode 1", "send v stop", "send v 60", "send v print"});
    EXPECT_EQ(transcript(), (Lines{"0 v post: vorlix: mode 0:"}));
    // The tick at 25 ms sends 62.5, but stop leaves the held 60, which the bang at 130 ms shows.
    run({"send v set 60", "send v slide 3 100 70", "advance 30", "send v stop", "advance 100", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60)", "25: (0, 62.5)", "130: (0, 60) (1, 0)"}));
}

TEST_F(VorlixMessages, MalformedSlidePostsUsageAndChangesNothing)
{
    // A glide is left running so that the malformed messages have something they could disturb.
    run({"create v vorlix 1", "send v set 60", "send v slide 3 100 70", "advance 10"});
    // Called only to discard the glide's first tick.
    transcript();
    // Pattern and duration must be numbers and at least one pitch must follow. The advance goes
    // from 10 to 25 ms, where the running glide's next tick must still come on time.
    run({"send v slide", "send v slide 3 100", "send v slide foo 100 60", "send v slide 3 foo 60",
         "advance 15", "send v print"});
    const std::string usage = "10 v post: vorlix: usage: gliss <mode> <msec> <pitch1> ...";
    EXPECT_EQ(transcript(), (Lines{usage, usage, usage, usage, "25: (0, 62.5)", "25 v post: vorlix: mode 14:",
                                   "25 v post: 0\t60"}));
}

} // namespace
