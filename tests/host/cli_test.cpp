/* The script interpreter behind pdrun: scripts beside their transcripts, the patch
   directory, runs ended by a HOST ERROR or stopped by a malformed line with its number,
   and the spectrum arithmetic. */
#include "script_check.h"

#include <unistd.h>

#include <cmath>

namespace {

TEST(Script, ProbeScriptGivesItsTranscript)
{
    EXPECT_TRUE(script_matches(TEST_SOURCE_DIR "/scripts/probe"));
}

/* tembril records a note sent between ticks as lasting from tick to tick. */
TEST(Script, TicksOnDeliversMessagesAtTickBoundaries)
{
    EXPECT_TRUE(script_matches(TEST_SOURCE_DIR "/scripts/ticks"));
}

/* The patch directory of a script run from a relative directory is still absolute. */
TEST(Script, PatchDirIsAbsolute)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here = cwd;
    struct Case {
        const char *dir;
        std::string patch;
    } cases[] = {
        {".", here},
        {"sub", here + "/sub"},
        {"./sub/../other/", here + "/other"},
        {"/abs/./dir", "/abs/dir"},
    };
    for (const Case &c : cases) {
        pdscript::Result r = pdscript::run("create p probe\nsend p canvas", c.dir, "t");
        EXPECT_EQ(r.transcript, (std::vector<std::string>{"0 p post: probe: patch dir '" + c.patch + "', current patch null"}))
            << c.dir;
    }
}

/* A call that would crash the real host ends the run after its line, with status 1; an
   instance deleted with its clock still set is reported and the run goes on. */
TEST(Script, CrashingMisuseEndsTheRun)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    struct Case {
        const char *text;
        std::vector<std::string> transcript;
        std::string error;
        int status;
    } cases[] = {
        {"create p probe\nsend p misuse outlet", {"0 p HOST ERROR: outlet_float on a null outlet"},
         "t:2: run ended by a HOST ERROR", 1},
        {"create p probe\nadvance 5\nsend p misuse clock", {"5 p HOST ERROR: clock_delay on a null clock"},
         "t:3: run ended by a HOST ERROR", 1},
        {"create p probe\nsend p keepclock\nsend p delay 5\ndelete p\nadvance 10",
         {"0 p HOST ERROR: p freed with its clock still set; it would fire into freed memory", "after"}, "", 1},
        {"create p probe\nsend p delay 5\ndelete p\nadvance 10", {"after"}, "", 0},
    };
    for (const Case &c : cases) {
        pdscript::Result r = pdscript::run(std::string(c.text) + "\necho after", ".", "t");
        EXPECT_EQ(r.transcript, c.transcript) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.status, c.status) << c.text;
    }
}

/* Each script ends with a line that would print, had the run not stopped. */
TEST(Script, MalformedLineStopsTheRunWithItsNumber)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"snd p 1", "t:1: unknown command 'snd'"},
        {"# a comment\n\n   \nbogus", "t:4: unknown command 'bogus'"},
        {"advance", "t:1: wrong argument count; usage: advance MS"},
        {"sr 1 2", "t:1: wrong argument count; usage: sr HZ"},
        {"create p", "t:1: wrong argument count; usage: create NAME CLASS [ARGS...]"},
        {"advance ten", "t:1: bad number 'ten'"},
        {"advance #nan", "t:1: bad number '#nan'"},
        {"advance -1", "t:1: bad time '-1'"},
        {"sr 0", "t:1: bad sample rate '0'"},
        {"array a 2.5", "t:1: bad count '2.5'"},
        {"send q 1", "t:1: unknown instance 'q'"},
        {"create p probe\nsend p:2 1", "t:2: 'p' has no inlet 2"},
        {"create p probe\nsend p:x 1", "t:2: bad number 'x'"},
        {"create p probe\ncreate p probe", "t:2: instance 'p' exists"},
        {"create p probe\nconnect p 1 p 0", "t:2: 'p' has no outlet 1"},
        {"create p probe\nconnect p 0 r 0", "t:2: unknown instance 'r'"},
        {"fill a 1", "t:1: unknown array 'a'"},
        {"show a", "t:1: unknown array 'a'"},
        {"array a 2\nfill a 1 2 3", "t:2: 3 values for array 'a' of size 2"},
        {"array a 2\nfill a 1 b", "t:2: bad number 'b'"},
        {"array a 2\nreadarray a no-such-file.txt", "t:2: can't open 'no-such-file.txt'"},
        {"spectrum re im 8 1 1", "t:1: wrong argument count; usage: spectrum RE IM N BIN AMP PHASE [BIN AMP PHASE ...]"},
        {"spectrum re im 8 1 1 0 2", "t:1: spectrum takes BIN AMP PHASE in threes"},
        {"spectrum re im 0 1 1 0", "t:1: bad count '0'"},
        {"ticks", "t:1: wrong argument count; usage: ticks on|off"},
        {"ticks 1", "t:1: bad mode '1'; usage: ticks on|off"},
        {"delete q", "t:1: unknown instance 'q'"},
        {"create p probe\ndelete p\nsend p 1", "t:3: unknown instance 'p'"},
    };
    for (const Case &c : cases) {
        pdscript::Result r = pdscript::run(std::string(c.text) + "\necho after", ".", "t");
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_TRUE(r.transcript.empty()) << c.text;
    }
}

TEST(Script, HostErrorMakesStatusOne)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    pdscript::Result r = pdscript::run("create p probe\nsend p delay #nan\necho done", ".", "t");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.transcript, (std::vector<std::string>{
                                "0 p HOST ERROR: clock_delay: delay is not a number; every clock already "
                                "pending is stuck behind it",
                                "done"}));
}

/* A cosine on an integer bin b puts AMP*N/2 * e^(+-i PHASE) at bins b and N - b and nothing
   elsewhere, by the FFT (N = 8) and by the direct sum (N = 6) alike. */
TEST(Script, SpectrumIsTheForwardDftOfTheCosines)
{
    for (int n : {8, 6}) {
        std::vector<double> re, im;
        pdscript::spectrum(n, {1, 2, 0.5}, re, im);
        ASSERT_EQ(re.size(), (size_t)n);
        ASSERT_EQ(im.size(), (size_t)n);
        for (int k = 0; k < n; k++) {
            double wr = 0, wi = 0;
            if (k == 1) wr = n * cos(0.5), wi = n * sin(0.5);
            if (k == n - 1) wr = n * cos(0.5), wi = -n * sin(0.5);
            EXPECT_NEAR(re[k], wr, 1e-9) << "n " << n << " bin " << k;
            EXPECT_NEAR(im[k], wi, 1e-9) << "n " << n << " bin " << k;
        }
    }
}

} // namespace
