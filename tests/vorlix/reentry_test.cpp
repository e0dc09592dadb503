/* vorlix when a downstream object sends it messages from inside an emission (its heap use is
   tests/alloc's). */
#include "vorlix_fixture.h"

using namespace hostsim;
using namespace vorlix_test;

namespace {

using VorlixReentry = VorlixTest;

void to_v(const std::string &message)
{
    send(find("v"), message);
}

TEST_F(VorlixReentry, BangReadsEachVoiceWhenItReachesIt)
{
    run({"create v vorlix 3", "send v set 1 2 3"});
    when_index(find("v"), 0, 0, [] { to_v("set 7 8 9"); });
    run({"send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 1) (1, 8) (2, 9)"}));
}

TEST_F(VorlixReentry, FloatClaimsItsVoiceBeforeEmitting)
{
    run({"create v vorlix 2", "send v mode 1"});
    auto once = std::make_shared<bool>(false);
    on_outlet(find("v"), 1, [once](const Event &) {
        if (*once) return;
        *once = true;
        to_v("60");
    });
    run({"send v 60", "advance 1", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60)", "1: (0, 60) (1, 0)"}));
}

TEST_F(VorlixReentry, SetDuringTogetherTickMovesTheVoicesStillToCome)
{
    run({"create v vorlix 3", "send v set 60 62 64", "send v slide 3 100 70 72 74"});
    when_index(find("v"), 25, 0, [] { to_v("set 50 50 50"); });
    run({"advance 25"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60) (1, 62) (2, 64)", "25: (0, 62.5) (1, 55.5) (2, 56)"}));
}

TEST_F(VorlixReentry, SetDuringStaggeredTickSilencingAVoiceEndsTheRun)
{
    run({"create v vorlix 3", "send v set 60 62 64", "send v slide 1 100 70 72 74"});
    when_index(find("v"), 25, 0, [] { to_v("set 60 0 64"); });
    run({"advance 150", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60) (1, 62) (2, 64)", "25: (0, 62)", "50: (0, 65)", "75: (0, 67)",
                                   "100: (0, 70)", "125: (0, 70)", "150: (0, 70) (1, 72) (2, 74)"}));
}

TEST_F(VorlixReentry, SetDuringVoicewiseCatchUpIsSeenByTheSilenceTest)
{
    run({"create v vorlix 2", "send v set 60 62", "send v slide 2 10 70 72"});
    when_index(find("v"), 15, 0, [] { to_v("set 60 0"); });
    run({"advance 100", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60)", "15: (0, 70)", "100: (0, 70) (1, 72)"}));
}

/* The tick took its state at its start: the rest of that tick goes out, nothing after. */
TEST_F(VorlixReentry, StopDuringTickEndsTheGlideAfterThatTick)
{
    run({"create v vorlix 2", "send v set 60 62", "send v slide 3 100 70 72"});
    when_index(find("v"), 25, 0, [] { to_v("stop"); });
    run({"advance 200", "send v", "send v print"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60) (1, 62)", "25: (0, 62.5) (1, 64.5)", "200: (0, 60) (1, 62)",
                                   "200 v post: vorlix: mode 0:", "200 v post: 0\t60", "200 v post: 1\t62"}));
}

TEST_F(VorlixReentry, ModeOneDuringTickAllocatesAtOnce)
{
    run({"create v vorlix 3", "send v set 60 62", "send v slide 3 100 70 72"});
    when_index(find("v"), 25, 0, [] {
        to_v("mode 1");
        to_v("99");
    });
    run({"advance 200", "send v"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60) (1, 62)", "25: (0, 62.5) (2, 99) (1, 64.5)",
                                   "200: (0, 60) (1, 62) (2, 99)"}));
}

/* The inner slide runs its own first tick; the outer tick goes on with its own time and
   duration but the new targets, and its 25 ms delay replaces the inner one, adding no tick. */
TEST_F(VorlixReentry, SlideDuringTickReplacesTheGlide)
{
    run({"create v vorlix 2", "send v set 60 62", "send v slide 3 100 70 72"});
    when_index(find("v"), 25, 0, [] { to_v("slide 3 200 90 92"); });
    run({"advance 50"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60) (1, 62)", "25: (0, 62.5) (0, 60) (1, 62) (1, 69.5)",
                                   "50: (0, 63.75) (1, 65.75)"}));
}

/* Only the skew delay reads the gap again: the outer tick waits the inner skew's gap. */
TEST_F(VorlixReentry, SkewDuringSkewTakesTheNewGap)
{
    run({"create v vorlix 3", "send v set 60 62 64"});
    when_index(find("v"), 0, 0, [] { to_v("skew 30"); });
    run({"send v skew 20", "advance 100"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60) (0, 60)", "30: (1, 62)", "60: (2, 64)"}));
}

TEST_F(VorlixReentry, SkewReadsEachVoiceAfreshAcrossSilentOnes)
{
    run({"create v vorlix 4", "send v set 60 0 0 64", "send v skew 10"});
    when_index(find("v"), 10, 1, [] { to_v("set 60 0 5 64"); });
    run({"advance 100"});
    EXPECT_EQ(transcript(), (Lines{"0: (0, 60)", "10: (1, 0) (2, 5)", "20: (3, 64)"}));
}

} // namespace
