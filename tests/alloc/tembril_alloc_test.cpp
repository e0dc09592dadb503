/* tembril's heap use: every message of its table, and stray ones, notes learnt and played back
   through every kind of tick, the file messages included, which pass their files through
   buffers on the stack. */
#include "alloc_fixture.h"

#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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

/* Writes text into the patch directory's file name. */
void put_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
    ASSERT_TRUE(f.good()) << path;
}

/* The table file's reader on every kind of text: numbers of every form, numbers that fit no
   float and the blocks passed over after them, a number longer than the reader's buffer, a
   word, a megabyte of digits, and what is no regular file. */
TEST_F(TembrilHeapUse, TembrilReadsEveryFileWithoutTheHeap)
{
    t_pd *t = create("tembril", "", "t");
    ASSERT_NE(t, nullptr);
    std::string cells;
    for (int i = 0; i < 88 * 88; i++) cells += "1 2 3 4\n";
    put_file(dir + "/forms.txt", "0x10 0x1.8p4 -0x.8p1 0X1P-1 1e-45 -0 5e 6.5E 0x7p 8 3.4028234e38 " + cells);
    put_file(dir + "/bad.txt", "1 2 nan 4 " + cells.substr(0, 4000) + "inf " + cells.substr(0, 8000) + "1e39\n" + cells);
    put_file(dir + "/long.txt", std::string(300, '9') + " " + cells);
    put_file(dir + "/word.txt", "1 2 x 4\n" + cells);
    put_file(dir + "/digits.txt", std::string(1 << 20, '7'));
    std::vector<std::string> names = {"forms.txt", "bad.txt", "long.txt", "word.txt", "digits.txt", "."};
#ifndef _WIN32
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0666), 0);
    names.push_back("fifo");
    names.push_back("/dev/null");
#endif
    for (const std::string &name : names) {
        EXPECT_NO_HEAP(send(t, "read " + name)) << name;
        clear_events();
    }
}

} // namespace
