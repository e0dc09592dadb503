/* vorlix's timed messages on the built binary: slide in its three patterns and skew, each
   case a script and the transcript worked out by hand, times in ms after the start. */
#include "vorlix_fixture.h"

using namespace hostsim;
using namespace vorlix_test;

namespace {

using VorlixGlide = VorlixTest;

// Rows of the table below are filled by position, so the four members must keep this order.
struct Case {
    // gtest takes this as the last part of the test's name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char *id;   /* the test's name */
    const char *name; /* what it shows */
    // Played in order on one host. In slide, the first number picks the pattern (1 staggered, 2
    // voice by voice, 3 together), the second is the duration in ms, and the rest are target
    // pitches, one per voice. A bare "send v" is a bang: it sends out the pitches the voices hold,
    // which shows what a glide left behind.
    Lines script;
    // One line per moment, not per message: output of different messages at the same time shares a
    // line. A final bang therefore mostly comes after an advance that has passed the last tick, or
    // its pairs would run on from that tick's.
    Lines expect;
};

// Together and staggered slides tick every 25 ms, voice by voice every 15 ms. Together, 60 to 70
// over 100 ms is at 60 + 10 * 25 / 100 = 62.5 on the second tick. Staggered, voice 1 has two
// durations, so 62 to 72 is at 62 + 10 * 25 / 200 = 63.25, sent as 63. Voice by voice, voice 1
// starts only when the slot of voice 0 ends at 100 ms, so at 105 ms it is at 62 + 10 * 5 / 100 =
// 62.5. A voice whose held pitch is 0 counts as silent.
const Case timing_cases[] = {
    {"TogetherOneVoice", "together: one voice, completion copies without output and schedules nothing",
     {"create v vorlix 1", "send v set 60", "send v slide 3 100 70", "advance 100", "send v",
      "send v set 50", "advance 100", "send v"},
     {"0: (0, 60)", "25: (0, 62.5)", "50: (0, 65)", "75: (0, 67.5)", "100: (0, 70)", "200: (0, 50)"}},
    {"TogetherSilentEndsNotEmitted", "together: voices silent at either end are not emitted; extra pitches ignored",
     {"create v vorlix 3", "send v set 60 0 64", "send v slide 3 50 70 72 0 99", "advance 100", "send v"},
     {"0: (0, 60)", "25: (0, 65)", "100: (0, 70) (1, 72) (2, 0)"}},
    {"TogetherAllSilentKeepsTicking", "together: all silent keeps ticking until the duration has passed",
     {"create v vorlix 2", "send v set", "send v slide 3 60 74 72", "advance 30", "send v set 50 0",
      "advance 70", "send v"},
     {"50: (0, 70)", "100: (0, 74) (1, 72)"}},
    {"TogetherSetMovesStart", "together: set during the glide moves its starting point",
     {"create v vorlix 1", "send v set 60", "send v slide 3 100 70", "advance 30", "send v set 50",
      "advance 20"},
     {"0: (0, 60)", "25: (0, 62.5)", "50: (0, 60)"}},
    {"StaggeredArrivals", "staggered: voice i arrives after i + 1 durations, pitches truncated",
     {"create v vorlix 2", "send v set 60 62", "send v slide 1 100 70 72", "advance 300", "send v"},
     {"0: (0, 60) (1, 62)", "25: (0, 62) (1, 63)", "50: (0, 65) (1, 64)", "75: (0, 67) (1, 65)",
      "100: (0, 70) (1, 67)", "125: (0, 70) (1, 68)", "150: (1, 69)", "175: (1, 70)", "200: (1, 72)",
      "225: (1, 72)", "300: (0, 70) (1, 72)"}},
    {"StaggeredTruncatesTowardZero", "staggered: truncation is toward zero, and never gives -0",
     {"create v vorlix 2", "send v set -5 1", "send v slide 1 100 -15 -1", "advance 200"},
     {"0: (0, -5) (1, 1)", "25: (0, -7) (1, 0)", "50: (0, -10) (1, 0)", "75: (0, -12) (1, 0)",
      "100: (0, -15) (1, 0)", "125: (0, -15) (1, 0)", "150: (1, 0)", "175: (1, 0)", "200: (1, -1)"}},
    {"VoiceByVoiceTicks", "voice by voice: 15 ms ticks, one voice at a time, not truncated",
     {"create v vorlix 2", "send v set 60 62", "send v slide 2 100 70 72", "advance 300", "send v"},
     {"0: (0, 60)", "15: (0, 61.5)", "30: (0, 63)", "45: (0, 64.5)", "60: (0, 66)", "75: (0, 67.5)",
      "90: (0, 69)", "105: (0, 70) (1, 62.5)", "120: (1, 64)", "135: (1, 65.5)", "150: (1, 67)",
      "165: (1, 68.5)", "180: (1, 70)", "195: (1, 71.5)", "210: (1, 72)", "300: (0, 70) (1, 72)"}},
    {"VoiceByVoiceEndOfSlot", "voice by voice: at exactly the end of its slot a voice still interpolates",
     {"create v vorlix 2", "send v set 60 62", "send v slide 2 30 70 72", "advance 100", "send v"},
     {"0: (0, 60)", "15: (0, 65)", "30: (0, 70)", "45: (0, 70) (1, 67)", "60: (1, 72)", "75: (1, 72)",
      "100: (0, 70) (1, 72)"}},
    {"StaggeredSilentVoiceZero", "staggered: silent voice 0 completes on the first tick",
     {"create v vorlix 2", "send v set 0 62", "send v slide 1 100 70 72", "advance 100", "send v"},
     {"100: (0, 70) (1, 72)"}},
    {"VoiceByVoiceSilentVoiceZero", "voice by voice: silent voice 0 completes on the first tick",
     {"create v vorlix 2", "send v set 0 62", "send v slide 2 100 70 72", "advance 100", "send v"},
     {"100: (0, 70) (1, 72)"}},
    {"VoiceByVoicePastSilentVoice", "voice by voice walks past a silent voice",
     {"create v vorlix 5", "send v set 60 61 62 0 64", "send v slide 2 10 70 71 72 73 74", "advance 100",
      "send v"},
     {"0: (0, 60)", "15: (0, 70) (1, 66)", "30: (1, 71) (2, 72)", "45: (2, 72) (3, 73) (4, 69)",
      "60: (4, 74)", "100: (0, 70) (1, 71) (2, 72) (3, 73) (4, 74)"}},
    {"StaggeredStopsAtSilentVoice", "staggered stops at a silent voice; later voices take targets silently",
     {"create v vorlix 5", "send v set 60 61 62 0 64", "send v slide 1 10 70 71 72 73 74", "advance 100",
      "send v"},
     {"0: (0, 60) (1, 61) (2, 62)", "25: (0, 70) (1, 71) (2, 70)", "50: (2, 72)",
      "100: (0, 70) (1, 71) (2, 72) (3, 73) (4, 74)"}},
    {"StaggeredMissingPitch", "staggered: a voice without a pitch goes out as 0",
     {"create v vorlix 3", "send v set 60 62 64", "send v slide 1 10 70", "advance 100", "send v"},
     {"0: (0, 60) (1, 0) (2, 0)", "25: (0, 70) (1, 0) (2, 0)", "50: (2, 0)", "100: (0, 70) (1, 0) (2, 0)"}},
    {"VoiceByVoiceMissingPitch", "voice by voice: a voice without a pitch goes out as 0",
     {"create v vorlix 2", "send v set 60 62", "send v slide 2 10 70", "advance 100", "send v"},
     {"0: (0, 60)", "15: (0, 70) (1, 0)", "30: (1, 0)", "100: (0, 70) (1, 0)"}},
    {"SymbolPitchIsZero", "a symbol pitch is 0",
     {"create v vorlix 2", "send v set 60 62", "send v slide 3 10 70 foo", "advance 100", "send v"},
     {"0: (0, 60)", "100: (0, 70) (1, 0)"}},
    {"NewSlideFromHeldPitches", "a new slide starts again from the pitches held before the one it replaces",
     {"create v vorlix 1", "send v set 60", "send v slide 3 100 70", "advance 50", "send v slide 3 100 80",
      "advance 150", "send v"},
     {"0: (0, 60)", "25: (0, 62.5)", "50: (0, 65) (0, 60)", "75: (0, 65)", "100: (0, 70)", "125: (0, 75)",
      "200: (0, 80)"}},
    {"ImmediateCompletionRunsAgain", "a slide completing at once leaves the earlier expiry to run it again",
     {"create v vorlix 2", "send v set 60 62", "send v slide 3 100 70 72", "advance 10", "send v set 0 62",
      "send v slide 1 100 80 82", "advance 290", "send v"},
     {"0: (0, 60) (1, 62)", "25: (0, 80) (1, 82)", "50: (0, 80) (1, 82)", "75: (0, 80) (1, 82)",
      "100: (0, 80) (1, 82)", "125: (0, 80) (1, 82)", "150: (1, 82)", "175: (1, 82)", "200: (1, 82)",
      "225: (1, 82)", "300: (0, 80) (1, 82)"}},
    {"StopKeepsPitches", "stop: no further output, the pitches from before the slide stay",
     {"create v vorlix 1", "send v set 60", "send v slide 3 100 70", "advance 30", "send v stop",
      "advance 100", "send v"},
     {"0: (0, 60)", "25: (0, 62.5)", "130: (0, 60)"}},
    {"Mode1DuringGlide", "mode 1 during a glide: next tick silent, floats work at once",
     {"create v vorlix 2", "send v set 60", "send v slide 3 100 70", "advance 10", "send v mode 1",
      "send v 61", "advance 100", "send v"},
     {"0: (0, 60)", "10: (1, 61)", "110: (0, 60) (1, 61)"}},
    {"Mode0DuringGlide", "mode 0 during a glide drops it without completion",
     {"create v vorlix 1", "send v set 60", "send v slide 1 10 70", "advance 10", "send v mode 0",
      "advance 100", "send v"},
     {"0: (0, 60)", "110: (0, 60)"}},
    {"SkewOneVoicePerGap", "skew: one sounding voice per gap, fraction kept; the last expiry is empty",
     {"create v vorlix 3", "send v set 60 62 64", "send v skew 12.5", "advance 100"},
     {"0: (0, 60)", "12.5: (1, 62)", "25: (2, 64)"}},
    {"SkewSilentWithNextSounding", "skew: silent voices go with the next sounding one, trailing ones together",
     {"create v vorlix 4", "send v set 60 -0 64 0", "send v skew 20", "advance 100"},
     {"0: (0, 60)", "20: (1, 0) (2, 64)", "40: (3, 0)"}},
    {"SkewEmptyLastExpiry", "skew: the empty last expiry runs a slide whose first tick scheduled nothing",
     {"create v vorlix 3", "send v set 60 62 64", "send v skew 12.5", "advance 30", "send v set 0 1 1",
      "send v slide 1 100 5 6 7", "advance 20"},
     {"0: (0, 60)", "12.5: (1, 62)", "25: (2, 64)", "37.5: (0, 5) (1, 6) (2, 7)"}},
    {"SkewOfSilentVoices", "skew of silent voices: zeros at once, and again from an earlier pending expiry",
     {"create v vorlix 3", "send v set 60", "send v slide 3 100 70", "advance 10", "send v set",
      "send v skew 20", "advance 100"},
     {"0: (0, 60)", "10: (0, 0) (1, 0) (2, 0)", "25: (0, 0) (1, 0) (2, 0)"}},
    {"SkewInfiniteGap", "skew: an infinite gap still replaces the pending expiry, and never comes",
     {"create v vorlix 2", "send v set 60 62", "send v slide 3 100 70 72", "advance 10", "send v skew #inf",
      "advance 100000"},
     {"0: (0, 60) (1, 62)", "10: (0, 60)"}},
    {"InfinitePitchesNoNaN", "infinite pitches glide without a NaN: a voice stays at its start until it arrives",
     {"create v vorlix 3", "send v set 60 #inf #-inf", "send v slide 3 50 #inf 60 #inf", "advance 100",
      "send v"},
     {"0: (0, 60) (1, inf) (2, -inf)", "25: (0, inf) (1, inf) (2, -inf)", "100: (0, inf) (1, 60) (2, inf)"}},
    {"InfinitePitchesStaggeredAndVoiceByVoice", "infinite pitches, staggered and voice by voice",
     {"create v vorlix 2", "send v set 60 #inf", "send v slide 1 20 #inf 60", "advance 50",
      "send v slide 2 20 #-inf 7", "advance 50"},
     {"0: (0, 60) (1, inf)", "25: (0, inf) (1, inf)", "50: (1, 60) (0, inf)", "65: (0, inf)",
      "80: (0, -inf) (1, 33.5)", "95: (1, 7)"}},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Adds GetParam() to the shared fixture. Each row gets its own fixture object, so held pitches and
// pending expiries do not carry over from one row to the next.
class VorlixGlideTiming : public VorlixTest, public ::testing::WithParamInterface<Case> {};

// Two rules explain the rows that interrupt a glide. Ticks send interpolated pitches but do not
// store them, so a slide replaced at 50 ms, when 65 has just gone out, starts its successor from
// the held 60: "50: (0, 65) (0, 60)". And a slide that completes at once schedules nothing, so an
// expiry left by the earlier glide still comes and runs the new slide, now with start and target
// equal.
TEST_P(VorlixGlideTiming, Transcript)
{
    // A script error fails the test inside run(), but the assertion there only returns from run(),
    // so the comparison below still takes place.
    run(GetParam().script);
    // The whole list must match, so an extra tick or a host error line fails as surely as a wrong
    // pitch.
    EXPECT_EQ(transcript(), GetParam().expect);
}

// The generator puts the row's id in the test name in place of its position, so a test filter
// still picks the same case after rows are inserted or moved.
INSTANTIATE_TEST_SUITE_P(Cases, VorlixGlideTiming, ::testing::ValuesIn(timing_cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.id); });

/* Durations truncate toward zero and have a floor of 10.  With a 10 ms slot, voice 1 is
   half-way at 15 ms; any other duration puts it elsewhere. */
TEST_F(VorlixGlide, SlideDurationTruncatesWithATenMillisecondFloor)
{
    // The duration is kept as text because it is pasted into a script line, which also allows
    // "#nan" and "#inf".
    struct DurationCase { const char *duration; Lines expect; };
    // Voice 0 goes from 60 to 70 in the slot 0 to 10 ms, voice 1 from 60 to 80 in 10 to 20 ms. At
    // 15 ms voice 1 is at 60 + 20 * 5 / 10 = 70, and at 30 ms both slots are over.
    const Lines ten = {"0: (0, 60)", "15: (0, 70) (1, 70)", "30: (1, 80)"};
    // 12.9 counts as 12: voice 1 starts at 12 ms and is at 60 + 20 * 3 / 12 = 65 at 15 ms, where
    // an untruncated 12.9 would give about 63.3. The two huge durations must not wrap to a short
    // one; voice 0 then moves too little in 30 ms to show in the printed pitch.
    const DurationCase cases[] = {
        {"10", ten}, {"9.99", ten}, {"10.9", ten}, {"1", ten}, {"0", ten}, {"-3", ten}, {"#nan", ten},
        {"#-inf", ten},
        {"12.9", {"0: (0, 60)", "15: (0, 70) (1, 65)", "30: (1, 80)"}},
        {"#inf", {"0: (0, 60)", "15: (0, 60)", "30: (0, 60)"}},
        {"1e12", {"0: (0, 60)", "15: (0, 60)", "30: (0, 60)"}},
    };
    for (const DurationCase &c : cases) {
        // The next script creates v again and counts its times from 0, so each pass needs a host
        // at its start.
        reset();
        // 40 ms takes in the ticks at 0, 15 and 30 but not the one at 45, which the huge durations
        // would still send.
        run({"create v vorlix 2", "send v set 60 60", std::string("send v slide 2 ") + c.duration + " 70 80",
             "advance 40"});
        // All durations share one test, so the message has to say which one failed.
        EXPECT_EQ(transcript(), c.expect) << "duration " << c.duration;
    }
}

/* The skew gap is kept as a float with a floor of 10; a gap that is not a number is 10 too. */
TEST_F(VorlixGlide, SkewGapHasATenMillisecondFloor)
{
    // 9.99 lies just under the floor. A NaN compares false with everything, so a floor written as
    // a plain "less than 10" test would let it through; its entry guards against that.
    const char *tens[] = {"10", "9.99", "0", "-5", "#nan", "#-inf"};
    for (const char *gap : tens) {
        reset();
        // Voice 0 goes out at once and voice 1 one gap later, so the time of the second line is
        // the gap itself. The long advance leaves room for the empty last expiry, which must add
        // no line.
        run({"create v vorlix 2", "send v set 60 62", std::string("send v skew ") + gap, "advance 100"});
        // The parentheses keep the commas inside the braces from being read as separate macro
        // arguments.
        EXPECT_EQ(transcript(), (Lines{"0: (0, 60)", "10: (1, 62)"})) << "gap " << gap;
        // Read in each pass, before the next reset(), so that an error is reported with the gap
        // that caused it.
        EXPECT_EQ(host_errors(), 0) << "gap " << gap;
    }
}

} // namespace
