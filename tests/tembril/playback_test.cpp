/* tembril playback: the first note, the weighted choice on fixed draws, the zero-delay guard,
   dead ends and restart, and messages arriving during a note's output. */
#include "tembril_fixture.h"
#ifndef _WIN32
#include "fixed_draws.h"
#endif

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

#ifndef _WIN32
/* The choice as a function of the row and the generator's value r alone, with r given by
   fixed draws (fixed_draws.h), each case worked out by hand from the rule: the draw
   r * 0.99999 / (2^31 - 1) of the row's sum, rounded to single precision, then the walk that
   takes each weight away in turn and stops where nothing is left. A choice takes one value
   from the process's random(); a dead end and the file messages take none. */
TEST_F(TembrilPlayback, TheDrawPicksTheColumnItFallsIn)
{
    struct Case {
        const char *what;
        std::map<int, float> row; /* column -> weight in note A's row, each cell "10 50 w 90" */
        long r;
        int column; /* -1: a dead end */
    };
    std::map<int, float> ramp; /* column k has weight k + 1: the sum is 3916 */
    for (int k = 0; k < 88; k++) ramp[k] = (float)(k + 1);
    const Case cases[] = {
        /* a draw of 0 leaves nothing at once: cell 0, although its weight is 0 */
        {"one weight, a draw of 0", {{43, 90}}, 0, 0},
        {"one weight, the smallest draw", {{43, 90}}, 1, 43},
        {"one weight, the largest draw (89.9991)", {{43, 90}}, 2147483647, 43},
        {"30 and 60, a draw of 20.95", {{40, 30}, {42, 60}}, 500000000, 40},
        {"30 and 60, a draw of 29.9985", {{40, 30}, {42, 60}}, 715800000, 40},
        {"30 and 60, a draw of 30.0027", {{40, 30}, {42, 60}}, 715900000, 42},
        {"30 and 60, the largest draw (89.9991)", {{40, 30}, {42, 60}}, 2147483647, 42},
        /* the sum is 50: -50 leaves any draw above 0, so 100 takes it */
        {"a negative weight first, the smallest draw", {{40, -50}, {41, 100}}, 1, 41},
        {"a negative weight first, the largest draw", {{40, -50}, {41, 100}}, 2147483647, 41},
        /* the sum is 87.5, the draw 87.499: after 30, -5 and 60, 2.499 is left for 2.5 */
        {"fractional and negative weights", {{40, 30}, {41, -5}, {42, 60}, {44, 2.5f}}, 2147483647, 44},
        /* draws of 1957.98 and 3915.96: columns 0 to 61 hold 1953, to 62 2016, to 86 3828 */
        {"every column, a draw of 0", ramp, 0, 0},
        {"every column, half the sum", ramp, 1073741824, 62},
        {"every column, the largest draw", ramp, 2147483647, 87},
        /* the sum 100001 times r is 99999.00003, which single precision rounds to 99999: the
           remainder after the first weight is exactly 0 and stops there; unrounded, the walk
           would go on to the 2 */
        {"a draw rounded onto a weight", {{44, 99999}, {46, 2}}, 2147462173, 44},
        {"weights that sum to 0", {{40, -10}, {42, 10}}, 1073741824, -1},
    };
    for (const Case &c : cases) {
        send("clear");
        first(A, 1);
        CellLines lines;
        for (const auto &w : c.row) {
            char text[64];
            snprintf(text, sizeof text, "10 50 %.9g 90", (double)w.second);
            lines[{idx(A), w.first}] = text;
        }
        load(lines);
        draws::set({c.r});
        send("write other.txt");
        send("read other.txt");
        double t0 = now_ms();
        send("");
        advance(10);
        Brief expected{{t0, A, 1}};
        bool recorded = c.row.count(c.column) > 0; /* other cells are "0 0 0 0" */
        if (c.column >= 0) expected.push_back({t0 + (recorded ? 10 : 0), c.column + 21., recorded ? 90. : 0.});
        EXPECT_EQ(brief(played()), expected) << c.what;
        EXPECT_EQ(draws::taken(), c.column >= 0 ? 1 : 0) << c.what;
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

} // namespace
