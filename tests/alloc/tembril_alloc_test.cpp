/* tembril's heap use: every message of its table, and stray ones, notes learnt and played back
   through every kind of tick, the file messages included, which pass their files through
   buffers on the stack. */
#include "alloc_fixture.h"

using namespace hostsim;
using alloc_test::HeapUse;

namespace {

using TembrilHeapUse = HeapUse;

/* A velocity on the right inlet, then the note number on the left. */
void play(HeapUse &t, t_pd *x, const char *velocity, const char *note)
{
    t.quiet(x, {velocity}, 1);
    t.quiet(x, {note});
}

TEST_F(TembrilHeapUse, TembrilNeverAllocates)
{
    t_pd *t = create("tembril", "", "t");
    ASSERT_NE(t, nullptr);
    /* downstream records what is played, and now and then stops or restarts playback */
    int emitted = 0;
    on_outlet(t, 0, [t, &emitted](const Event &e) {
        send(t, 0, &s_float, {fatom(e.value() + 1)});
        if (++emitted % 50 == 0) send(t, emitted % 100 ? "" : "stop");
    });
    quiet(t, {"print", "", "record"});
    static const char *melody[] = {"60", "64", "67", "72", "67"};
    for (int i = 0; i < 40; i++) {
        play(*this, t, "90", melody[i % 5]);
        ticks(i % 4 ? 60 : 20, 10);
        play(*this, t, "0", melody[i % 5]);
    }
    /* velocities and notes out of the ordinary, each ignored or learnt as it comes */
    play(*this, t, "-20", "60");
    play(*this, t, "#inf", "109");
    play(*this, t, "64", "20");
    play(*this, t, "0", "#nan");
    ticks(300, 300);
    quiet(t, {"stoprec", "resttime 300", "set 2000", "maxdiff 40", "maxdiff #nan", "restart 1", "restart -0.5",
              "restart 1", "print", "resttime", "set x", "foo", "list", "60 80", "symbol x"});
    quiet(t, {"x"}, 1);
    quiet(t, {""});
    ticks(3000, 10);
    quiet(t, {"stop", "", "record", "60", "60", "stoprec", ""});
    ticks(2000, 0.5);

    for (const std::string &m : {std::string("write table.txt"), std::string("read table.txt"), "write " + dir,
                                 std::string("read missing.txt")}) {
        EXPECT_NO_HEAP(send(t, m)) << m;
        clear_events();
    }
    ticks(1000, 7);
    quiet(t, {"clear", "", "stop"});
    ticks(1000, 100);
    EXPECT_GT(emitted, 50) << "playback ran";
}

/* The zero-delay guard's runs: a chord played as a cycle, 101 notes at one time and a pause. */
TEST_F(TembrilHeapUse, TembrilPlaysZeroDelayRunsWithoutTheHeap)
{
    t_pd *t = create("tembril", "", "t");
    ASSERT_NE(t, nullptr);
    quiet(t, {"record"});
    for (const char *note : {"60", "64", "60", "64"}) play(*this, t, "100", note);
    int notes = 0;
    on_outlet(t, 0, [&notes](const Event &) { notes++; });
    quiet(t, {"stoprec", ""});
    ticks(5000, 250);
    EXPECT_GT(notes, 1000) << "the guard's runs of 101 notes";
}

} // namespace
