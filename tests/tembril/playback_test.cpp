/* tembril playback: the first note, the weighted choice against the same random() sequence,
   the zero-delay guard, dead ends and restart, and messages arriving during a note's output. */
#include "tembril_fixture.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <memory>

using namespace hostsim;

namespace {

const int A = 60, B = 62, C = 64; /* a three-note phrase */

/* "delay duration weight velocity" */
std::string line(const std::string &delay, const std::string &duration, const std::string &weight,
                 const std::string &velocity)
{
    return delay + " " + duration + " " + weight + " " + velocity;
}

struct TembrilPlayback : Tembril {
    /* Records one note-on, which becomes the first note; no cell is written. */
    void first(int number, double velocity)
    {
        send("record");
        advance(10);
        note(number, velocity);
        send("stoprec");
    }
    /* A -> B -> C -> A, 100 ms apart; each cell's velocity is its note number. The first
       note has velocity 1, so that a start from the first note can be told apart. */
    void cycle()
    {
        first(A, 1);
        load({{{idx(A), idx(B)}, line("100", "50", "1", "62")},
              {{idx(B), idx(C)}, line("100", "50", "1", "64")},
              {{idx(C), idx(A)}, line("100", "50", "1", "60")}});
    }
    /* 60 -> 64 -> 60 as chords, both delays 0; the first note 60 has velocity 70. */
    void zero_cycle()
    {
        send("record");
        advance(10);
        note(60, 70);
        note(64, 100);
        note(60, 100);
        send("stoprec");
    }
    /* Stops playback from downstream when more than 1000 notes leave at one logical time,
       so that an endless run of zero delays fails the test instead of hanging it. */
    void watchdog()
    {
        auto seen = std::make_shared<std::pair<double, int>>(-1, 0);
        on_outlet(t, 0, [this, seen](const Event &e) {
            if (e.ms != seen->first) *seen = {e.ms, 0};
            if (++seen->second > 1000) send("stop");
        });
    }
    /* Runs fn downstream of the note outlet, inside the output of the first note numbered `at`. */
    void once_at(double at, std::function<void()> fn)
    {
        auto done = std::make_shared<bool>(false);
        on_outlet(t, 0, [=](const Event &e) {
            if (*done || e.value() != at) return;
            *done = true;
            fn();
        });
    }
};

/* (ms, note, velocity) of each played note, for compact comparisons. */
std::vector<std::array<double, 3>> brief(const std::vector<Played> &notes)
{
    std::vector<std::array<double, 3>> out;
    for (const Played &p : notes) out.push_back({p.ms, p.note, p.velocity});
    return out;
}

using Brief = std::vector<std::array<double, 3>>;

TEST_F(TembrilPlayback, BangWithoutAFirstNoteIsAnError)
{
    send("");
    send("record");
    advance(5);
    note(60, 100);
    send("clear");
    send("");
    advance(1000);
    EXPECT_EQ(transcript(), (std::vector<std::string>{"0 t pd_error: tembril: no sequence",
                                                      "5 t pd_error: tembril: no sequence"}));
}

TEST_F(TembrilPlayback, ASingleNoteEndsOrRepeatsEveryHalfSecond)
{
    send("record");
    advance(10);
    note(60, 80);
    advance(10);
    note(60, 0);
    send("");
    advance(5000);
    EXPECT_EQ(played(), (std::vector<Played>{{20, 60, 80, 10}}));

    send("restart -1");
    send("");
    advance(2000);
    EXPECT_EQ(brief(played()), (Brief{{5020, 60, 80}, {5520, 60, 80}, {6020, 60, 80}, {6520, 60, 80},
                                      {7020, 60, 80}}));
}

TEST_F(TembrilPlayback, DeadEndRestartsFromTheFirstNote)
{
    first(A, 1);
    send("restart 1");
    load({{{idx(A), idx(B)}, line("100", "50", "1", "62")},
          /* weights that sum to 0 or less make a dead end, even with a positive one */
          {{idx(B), idx(C)}, line("0", "50", "10", "64")},
          {{idx(B), idx(A)}, line("0", "50", "-20", "60")}});
    send("");
    advance(1300);
    EXPECT_EQ(brief(played()), (Brief{{10, A, 1}, {110, B, 62}, {610, A, 1}, {710, B, 62}, {1210, A, 1},
                                      {1310, B, 62}}));
}

TEST_F(TembrilPlayback, BangStartsOverAndStopEnds)
{
    cycle();
    send("");
    advance(150);
    send(""); /* at once from the first note */
    advance(100);
    send("stop");
    advance(1000);
    send("");
    advance(0);
    EXPECT_EQ(brief(played()), (Brief{{10, A, 1}, {110, B, 62}, {160, A, 1}, {260, B, 62}, {1260, A, 1}}));
}

/* ---- the weighted choice ---- */

#ifdef _WIN32
TEST_F(TembrilPlayback, SeededChoicesNeedSrandom)
{
    GTEST_SKIP() << "WeightedChoiceFollowsTheGeneratorExactly and "
                    "TheDrawIsRoundedToSinglePrecisionAndAZeroRemainderStops seed random(), which the C "
                    "runtime lacks; tembril's own generator follows glibc's unseeded sequence here "
                    "(TembrilGenerator.TheOwnGeneratorFollowsGlibcsUnseededRandom)";
}
#else
/* The choice the object must make from a row of weights, on the next random() value: the
   row's sum, a draw below it rounded to single precision, then the walk. -1 for a dead end
   (no random() value used), 88 when the walk finds nothing. */
int expected_choice(const std::vector<float> &row)
{
    double sum = 0;
    for (float w : row) sum += w;
    if (sum <= 0) return -1;
    float draw = (float)(sum * (double)random() * 4.6565663091170446e-10);
    double remainder = draw;
    for (int k = 0; k < 88; k++) {
        remainder -= row[(size_t)k];
        if (remainder <= 0) return k;
    }
    return 88;
}

TEST_F(TembrilPlayback, WeightedChoiceFollowsTheGeneratorExactly)
{
    struct Case {
        const char *what;
        std::map<int, float> row;   /* column -> weight in note A's row */
        std::map<int, double> share; /* column -> expected share of the choices */
    };
    std::map<int, float> ramp;
    for (int k = 0; k < 88; k++) ramp[k] = (float)(k + 1);
    const Case cases[] = {
        {"one third, two thirds", {{40, 30}, {42, 60}}, {{40, 1 / 3.}, {42, 2 / 3.}}},
        {"a negative weight before a positive one", {{40, -50}, {41, 100}}, {{41, 1}}},
        {"negative and fractional weights", {{40, 30}, {41, -5}, {42, 60}, {44, 2.5f}},
         {{40, 30 / 87.5}, {42, 55 / 87.5}, {44, 2.5 / 87.5}}},
        {"every column", ramp, {{0, 1 / 3916.}, {87, 88 / 3916.}}},
    };
    const unsigned seeds[] = {1, 2, 12345, 0xdeadbeef};
    const int draws = 3000;
    for (const Case &c : cases) {
        send("clear");
        first(A, 100);
        /* every column of A's row leads back to A with weight 1, 10 ms later */
        std::vector<std::vector<float>> weights(88, std::vector<float>(88, 0.f));
        CellLines lines;
        for (const auto &w : c.row) {
            char text[64];
            snprintf(text, sizeof text, "10 50 %.9g 90", (double)w.second);
            lines[{idx(A), w.first}] = text;
            weights[(size_t)idx(A)][(size_t)w.first] = w.second;
            if (w.first != idx(A)) {
                lines[{w.first, idx(A)}] = "10 50 1 90";
                weights[(size_t)w.first][(size_t)idx(A)] = 1;
            }
        }
        load(lines);
        for (unsigned seed : seeds) {
            srandom(seed);
            std::vector<int> expected{idx(A)};
            std::map<int, int> counts; /* choices made from A's row, by column */
            for (int made = 0; made < draws;) {
                int row = expected.back();
                int k = expected_choice(weights[(size_t)row]);
                ASSERT_TRUE(k >= 0 && k < 88) << c.what;
                if (row == idx(A)) counts[k]++, made++;
                expected.push_back(k);
            }
            for (const auto &s : c.share)
                EXPECT_NEAR(counts[s.first] / (double)draws, s.second, 0.03) << c.what << ", column " << s.first;

            srandom(seed);
            send("write other.txt"); /* the file code must not touch the generator */
            send("");
            advance(10. * (double)(expected.size() - 1));
            std::vector<double> notes, expected_notes;
            for (const Played &p : played()) notes.push_back(p.note);
            for (int k : expected) expected_notes.push_back(k + 21);
            EXPECT_EQ(notes, expected_notes) << c.what << ", seed " << seed;
            send("stop");
        }
    }
}

TEST_F(TembrilPlayback, TheDrawIsRoundedToSinglePrecisionAndAZeroRemainderStops)
{
    /* Weights w1, w2 built from the next random() value r so that the draw x, taken in double
       precision, lies just above w1 and rounds to w1 exactly: the walk's remainder after w1 is
       then exactly 0, which chooses w1's cell. An unrounded draw, or a walk that needs a
       remainder below 0, would go on to w2's cell. */
    const double scale = 4.6565663091170446e-10;
    first(A, 100);
    for (unsigned seed : {1u, 7u, 99u, 4242u}) {
        srandom(seed);
        double r = (double)random();
        float w1 = 0, w2 = 0;
        for (float candidate = 1000; candidate < 1200 && w2 == 0; candidate += 1) {
            float w = 0;
            for (int i = 0; i < 200; i++) w = (float)(((double)w + candidate) * r * scale);
            double x = ((double)w + candidate) * r * scale;
            if ((float)x == w && x > w && w > 0) w1 = w, w2 = candidate;
        }
        ASSERT_NE(w2, 0) << "seed " << seed;
        char a[64], b[64];
        snprintf(a, sizeof a, "10 50 %.9g 90", (double)w1);
        snprintf(b, sizeof b, "10 50 %.9g 90", (double)w2);
        load({{{idx(A), idx(A) + 1}, a}, {{idx(A), idx(A) + 3}, b}});
        srandom(seed);
        double t0 = now_ms();
        send("");
        advance(10);
        send("stop");
        EXPECT_EQ(brief(played()), (Brief{{t0, A, 100}, {t0 + 10, A + 1, 90}}))
            << "seed " << seed << ", weights " << w1 << " " << w2;
    }
}

#endif

/* Weights that are infinite or not a number come only from velocities played in (a table
   file refuses them): A -> B takes the first, A -> C the second. */
TEST_F(TembrilPlayback, BrokenWeightsReportABugAndEndTheWalk)
{
    const double inf = HUGE_VAL;
    const std::pair<double, double> weights[] = {{NAN, 0}, {inf, 0}, {inf, -inf}};
    for (const auto &w : weights) {
        send("clear");
        send("record");
        advance(10);
        note(A, 1);
        note(B, w.first);
        if (w.second != 0) {
            note(A, 5);
            note(C, w.second);
        }
        send("stoprec");
        send("restart 1");
        double t0 = now_ms();
        send("");
        advance(500);
        char at[32], later[32];
        snprintf(at, sizeof at, "%g", t0);
        snprintf(later, sizeof later, "%g", t0 + 500);
        EXPECT_EQ(transcript(), (std::vector<std::string>{
                                    std::string(at) + " t outlet 2: float 1000",
                                    std::string(at) + " t outlet 1: float 1",
                                    std::string(at) + " t outlet 0: float 60",
                                    std::string(at) + " t pd_error: tembril bug",
                                    std::string(later) + " t outlet 2: float 1000",
                                    std::string(later) + " t outlet 1: float 1",
                                    std::string(later) + " t outlet 0: float 60",
                                    std::string(later) + " t pd_error: tembril bug"}))
            << w.first << " " << w.second;
        send("stop");
    }
}

/* A first note played in with a velocity that is not a number leaves it as 0. */
TEST_F(TembrilPlayback, ValuesThatAreNotNumbersLeaveAsZero)
{
    send("record");
    advance(10);
    hostsim::send(t, 1, "#nan");
    hostsim::send(t, 0, "60");
    send("stoprec");
    load({{{idx(A), idx(B)}, line("100", "50", "1", "62")}});
    send("");
    advance(100);
    EXPECT_EQ(brief(played()), (Brief{{10, A, 0}, {110, B, 62}}));
}

/* ---- delays and the zero-delay guard ---- */

TEST_F(TembrilPlayback, ZeroDelayCycleIsBrokenEvery101Notes)
{
    zero_cycle();
    watchdog();
    send("");
    advance(1200);
    /* 101 notes at each time, 60 and 64 in turn, the first with its own velocity 70; the
       chosen note (64, note 101) waits out the pause */
    Brief expected;
    for (int i = 0; i < 303; i++) expected.push_back({10 + 500. * (i / 101), i % 2 ? 64. : 60., i ? 100. : 70.});
    EXPECT_EQ(brief(played()), expected);
}

TEST_F(TembrilPlayback, WhatCountsAsAZeroDelay)
{
    struct Case {
        const char *delay; /* of C -> A; A -> B and B -> C have delay 0 */
        double step;       /* what C -> A waits */
        bool counted;      /* a zero delay: 101 of them in a row wait 500 ms more */
        double at100, at101; /* times of notes 100 and 101 (from 0) after the start */
    };
    const Case cases[] = {
        {"1", 1, false, 33, 33},      /* 1 ms resets the count: no pause */
        {"0.5", 0.5, true, 16.5, 516.5},
        {"-5", 0, true, 0, 500},     /* below 0: a zero delay, and counted */
        {"-3e38", 0, true, 0, 500},
    };
    watchdog();
    for (const Case &c : cases) {
        send("clear");
        first(A, 1);
        load({{{idx(A), idx(B)}, line("0", "50", "1", "62")},
              {{idx(B), idx(C)}, line("0", "50", "1", "64")},
              {{idx(C), idx(A)}, line(c.delay, "50", "1", "60")}});
        double t0 = now_ms();
        send("");
        advance(600);
        send("stop");
        /* A, B, C, A, ... until 600 ms have passed: note i after i / 3 steps, and 500 ms
           more for each 101 notes before it when the delay counts as zero */
        Brief expected;
        for (int i = 0;; i++) {
            double at = (i / 3) * c.step + (c.counted ? 500. * (i / 101) : 0);
            if (at > 600) break;
            const double notes[] = {A, B, C}, velocities[] = {60, 62, 64};
            expected.push_back({t0 + at, notes[i % 3], i ? velocities[i % 3] : 1});
        }
        std::vector<std::array<double, 3>> notes = brief(played());
        EXPECT_EQ(notes, expected) << c.delay;
        ASSERT_GT(notes.size(), 101u) << c.delay;
        EXPECT_EQ(notes[100][0] - t0, c.at100) << c.delay;
        EXPECT_EQ(notes[101][0] - t0, c.at101) << c.delay;
    }
}

TEST_F(TembrilPlayback, HugeDelaysWaitWithoutHarm)
{
    for (const char *delay : {"1e30", "3.4e38"}) {
        send("clear");
        first(A, 1);
        load({{{idx(A), idx(B)}, line(delay, "50", "1", "62")}});
        double t0 = now_ms();
        send("");
        advance(1e9);
        EXPECT_EQ(brief(played()), (Brief{{t0, A, 1}})) << delay;
        send(""); /* a bang still starts over */
        advance(0);
        EXPECT_EQ(brief(played()), (Brief{{t0 + 1e9, A, 1}})) << delay;
    }
}

/* ---- messages that arrive while a note goes out ---- */

TEST_F(TembrilPlayback, StopDuringANoteEndsPlayback)
{
    cycle();
    send("restart 1");
    once_at(B, [this] { send("stop"); });
    send("");
    advance(5000);
    EXPECT_EQ(brief(played()), (Brief{{10, A, 1}, {110, B, 62}}));
}

TEST_F(TembrilPlayback, ClearDuringANoteEndsPlayback)
{
    cycle();
    once_at(B, [this] {
        /* the new recording gives row 0, where a cleared instance stands, a usable cell */
        send("clear");
        send("record");
        note(21, 5);
        note(22, 6);
    });
    send("");
    advance(5000);
    EXPECT_EQ(brief(played()), (Brief{{10, A, 1}, {110, B, 62}}));
    send("");
    advance(0);
    EXPECT_EQ(brief(played()), (Brief{{5010, 21, 5}, {5010, 22, 6}}));
}

TEST_F(TembrilPlayback, BangDuringANoteStartsOverFromTheFirstNote)
{
    cycle();
    once_at(B, [this] { send(""); });
    send("");
    advance(300);
    EXPECT_EQ(brief(played()), (Brief{{10, A, 1}, {110, B, 62}, {110, A, 1}, {210, B, 62}, {310, C, 64}}));
}

TEST_F(TembrilPlayback, BangDuringAZeroDelayRunKeepsTheGuardCount)
{
    zero_cycle();
    auto count = std::make_shared<int>(0);
    on_outlet(t, 0, [this, count](const Event &) {
        if (++*count == 60) send("");
    });
    send("");
    advance(600);
    /* 59 choices before the bang, so 42 after it reach the guard; then 101 notes again. The
       bang starts over from the first note (60, velocity 70) as note 60. */
    Brief expected;
    for (int i = 0; i < 203; i++)
        expected.push_back({i <= 101 ? 10. : 510., i % 2 ? 64. : 60., i == 0 || i == 60 ? 70. : 100.});
    EXPECT_EQ(brief(played()), expected);
}

TEST_F(TembrilPlayback, NotesRecordedDuringANoteJoinTheChoice)
{
    first(A, 1);
    send("record");
    once_at(A, [this] { note(C, 90); }); /* 90 ms after the first note-on */
    advance(90);
    send("");
    advance(1000);
    EXPECT_EQ(brief(played()), (Brief{{100, A, 1}, {190, C, 90}}));
}

TEST_F(TembrilPlayback, NoHeapInMessagesAndTicks)
{
    EXPECT_NO_HEAP({
        send("record");
        send("print");
        for (int i = 0; i < 20; i++) {
            advance(30);
            note(60 + i % 5, 100);
            advance(10);
            note(60 + i % 5, 0);
        }
        send("stoprec");
        send("set 300");
        send("maxdiff 20");
        send("restart 1");
        send("read missing.txt");
        send("");
        advance(10000);
        send("stop");
        send("clear");
        send("");
    });
    EXPECT_GT(events().size(), 30u);
}

} // namespace
