/* The script interpreter behind pdrun: message-box text and comments, the patch directory,
   runs ended by a HOST ERROR or stopped by a malformed line with its number, error lines
   with theirs, sessions, and the spectrum arithmetic. The scripts beside their transcripts
   run through pdrun itself (the host.pdrun.* tests). */
#include "hostsim.h"
#include "pdscript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

namespace {

/* A ',' starts another message to the same inlet, in order; a ';' a message to what the
   next word names, bound with pd_bind (the probe's "bind"), the ',' after it staying with
   that name. An empty message sends nothing. A word starting with '#' begins a comment,
   except the number words. */
TEST(HostScript, SendTakesMessageBoxText)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    struct Case {
        const char *text;
        std::vector<std::string> transcript;
    } cases[] = {
        /* the chord is held, then bang reports each voice, pitch first, the silent one as 0 */
        {"create v vorlix 3\nsend v set 60 62, bang",
         {"0 v outlet 1: float 60", "0 v outlet 0: float 0", "0 v outlet 1: float 62", "0 v outlet 0: float 1",
          "0 v outlet 1: float 0", "0 v outlet 0: float 2"}},
        {"create p probe\nsend p g 1 two, g,3,, ,g x",
         {"0 p post: probe: g g 2: 1 two", "0 p post: probe: g g 0:", "0 p outlet 0: float 0", "0 p outlet 0: float 3",
          "0 p post: probe: g g 1: x"}},
        {"create p probe\ncreate q probe\nsend p bind foo\nsend q g 1; foo g 2, g 3; bar 4; foo 5",
         {"0 q post: probe: g g 1: 1", "0 p post: probe: g g 1: 2", "0 p post: probe: g g 1: 3",
          "0 - error: bar: no such object", "0 p outlet 0: float 0", "0 p outlet 0: float 5"}},
        /* text that starts with ';' needs no instance; every object bound, the latest first */
        {"create p probe\ncreate q probe\nsend p bind foo\nsend q bind foo\nsend ;foo g 6\nsend ; foo;",
         {"0 q post: probe: g g 1: 6", "0 p post: probe: g g 1: 6"}},
        {"create p probe\nsend p unbind foo; foo g 7", {"0 - error: foo: no such object"}},
        {"create p probe # a probe\nsend p g 1 # two\n#send p g 2\necho a # b\nsend p #inf #not 2",
         {"0 p post: probe: g g 1: 1", "a", "0 p outlet 0: float 0", "0 p outlet 0: float inf"}},
    };
    for (const Case &c : cases) {
        pdscript::Result r = pdscript::run(c.text, ".", "t");
        EXPECT_EQ(r.transcript, c.transcript) << c.text;
        EXPECT_EQ(r.error, "") << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
}

/* Each error, pd_error and HOST ERROR line is kept with the line of the script that caused
   it; information lines are not. */
TEST(HostScript, ErrorLinesKeepTheirScriptLine)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    pdscript::Result r = pdscript::run("create p probe\nsend p console\nadvance 5\n\nsend p nosuch\nsend p delay #nan",
                                       ".", "t");
    EXPECT_EQ(r.errors, (std::vector<std::string>{
                            "t:2: 0 p error: probe: global error",
                            "t:2: 0 p pd_error: probe: attributed error",
                            "t:5: 5 p pd_error: probe: no method for 'nosuch'",
                            "t:6: 5 p HOST ERROR: clock_delay: delay is not a number; every clock already "
                            "pending is stuck behind it",
                        }));
    EXPECT_EQ(r.status, 1);
}

/* A session goes on with the host as it stands: an instance the caller made, the time of
   an earlier part, and the line count, which its error lines go on with. With its events
   left on the host, the caller takes them. */
TEST(HostScript, SessionGoesOnWithTheHostAsItStands)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    hostsim::reset();
    ASSERT_NE(hostsim::create("probe", "", "p"), nullptr);
    pdscript::Session session(".", "s");
    pdscript::Result first = session.run("send p g 1\nadvance 5");
    EXPECT_EQ(first.transcript, (std::vector<std::string>{"0 p post: probe: g g 1: 1"}));
    EXPECT_EQ(first.status, 0);
    pdscript::Result second = session.run("send p nosuch");
    EXPECT_EQ(second.transcript, (std::vector<std::string>{"5 p pd_error: probe: no method for 'nosuch'"}));
    EXPECT_EQ(second.errors, (std::vector<std::string>{"s:3: 5 p pd_error: probe: no method for 'nosuch'"}));
    EXPECT_EQ(second.status, 0);
    pdscript::Result malformed = session.run("send q g 1");
    EXPECT_EQ(malformed.error, "s:4: unknown instance 'q'");
    EXPECT_EQ(malformed.status, 2);

    pdscript::Session leaving(".", "l", true);
    pdscript::Result left = leaving.run("send p g 2");
    EXPECT_EQ(left.transcript, std::vector<std::string>{});
    std::vector<std::string> taken;
    for (const hostsim::Event &e : hostsim::take_events()) taken.push_back(hostsim::format_event(e));
    EXPECT_EQ(taken, (std::vector<std::string>{"5 p post: probe: g g 1: 2"}));
    hostsim::reset();
}

/* A create that fails names why at its own line, an error line kept with it; a later line
   naming that instance is not run and says so, naming the create's line, and the run goes
   on; a name never created is still a malformed line. */
TEST(HostScript, FailedCreateSaysWhyAndLaterLinesSaySo)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    pdscript::Result r = pdscript::run("create p probe\ncreate n probe_nothing\nsend n 1\nconnect p 0 n 0\n"
                                       "delete n\nsend p g 1\ncreate n probe\nsend n g 2\nsend m 1",
                                       ".", "t");
    const std::string made = "0 - error: probe_nothing ... couldn't create: its creator returned nothing";
    const std::string skipped = "' was not created at line 2";
    EXPECT_EQ(r.transcript, (std::vector<std::string>{made, "0 - error: send: 'n" + skipped,
                                                      "0 - error: connect: 'n" + skipped,
                                                      "0 - error: delete: 'n" + skipped,
                                                      "0 p post: probe: g g 1: 1", "0 n post: probe: g g 1: 2"}));
    EXPECT_EQ(r.errors, (std::vector<std::string>{"t:2: " + made, "t:3: 0 - error: send: 'n" + skipped,
                                                  "t:4: 0 - error: connect: 'n" + skipped,
                                                  "t:5: 0 - error: delete: 'n" + skipped}));
    EXPECT_EQ(r.error, "t:9: unknown instance 'm'");
    EXPECT_EQ(r.status, 2);
}

/* A directory or a missing file is no script; the run does not start. */
TEST(HostScript, ScriptFileMustBeAFile)
{
    struct Case {
        std::string path, error;
    } cases[] = {
        {TEST_SOURCE_DIR "/scripts", TEST_SOURCE_DIR "/scripts: is a directory, not a script"},
        {TEST_SOURCE_DIR "/scripts/", TEST_SOURCE_DIR "/scripts/: is a directory, not a script"},
        {TEST_SOURCE_DIR "/scripts/none.pdrun", TEST_SOURCE_DIR "/scripts/none.pdrun: can't open (No such file or directory)"},
    };
    for (const Case &c : cases) {
        pdscript::Result r = pdscript::run_file(c.path);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.status, 2) << c.path;
        EXPECT_TRUE(r.transcript.empty()) << c.path;
    }
}

/* The patch directory of a script run from a relative directory is still absolute. */
TEST(HostScript, PatchDirIsAbsolute)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here = cwd;
#ifdef _WIN32
    /* the host's names are rooted on the current drive, with '/' between their parts */
    for (char &ch : here)
        if (ch == '\\') ch = '/';
    if (here.size() > 1 && here[1] == ':') here.erase(0, 2);
#endif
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
        EXPECT_EQ(r.transcript, (std::vector<std::string>{"0 p post: probe: patch dir '" + c.patch + "'"}))
            << c.dir;
    }
}

/* A call that would crash the real host ends the run after its line, with status 1; an
   instance deleted with its clock still set is reported and the run goes on. */
TEST(HostScript, CrashingMisuseEndsTheRun)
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
TEST(HostScript, MalformedLineStopsTheRunWithItsNumber)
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
        /* #nan, #inf and #-inf are numbers everywhere; where the script needs a finite one,
           out of range as 1e400 is */
        {"advance #nan", "t:1: number '#nan' is out of range"},
        {"array a #inf", "t:1: number '#inf' is out of range"},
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
        /* a send is a message box clicked: no incoming message for $N, and nothing of a
           malformed line is sent */
        {"create p probe\nsend p g $1", "t:2: '$1' takes its value from an incoming message, and a send has none"},
        {"create p probe\nsend p g 1, g a-$2", "t:2: 'a-$2' takes its value from an incoming message, and a send has none"},
        {"create p probe\nsend p bind foo\nsend p 1; $1 2", "t:3: '$1' takes its value from an incoming message, and a send has none"},
        {"create p probe\nsend p bind foo\nsend p 1; 7 g", "t:3: bad receiver name '7'"},
        {"send , 1", "t:1: a message before the first ';' needs an instance"},
        {"send 1; foo 2", "t:1: unknown instance '1'"},
        {"send # p 1", "t:1: wrong argument count; usage: send NAME[:INLET] [MESSAGE...]"},
        /* numbers no t_float holds, and times past what the host's clock can count */
        {"create p probe\nsend p g 1e400", "t:2: number '1e400' is out of range"},
        {"create p probe\nsend p bind foo\nsend ; foo 1, -1e400", "t:3: number '-1e400' is out of range"},
        {"array a 2\nfill a 1 1e400", "t:2: number '1e400' is out of range"},
        {"sr 1e400", "t:1: number '1e400' is out of range"},
        {"advance 1e400", "t:1: number '1e400' is out of range"},
        {"advance inf", "t:1: bad number 'inf'"},
        {"advance 1e308", "t:1: bad time '1e308': logical time would pass 2^53 units (about 20 years)"},
        {"advance 600000000000\nadvance 40000000000",
         "t:2: bad time '40000000000': logical time would pass 2^53 units (about 20 years)"},
        {"ticks on\nadvance 600000000000\nadvance 40000000000",
         "t:3: bad time '40000000000': logical time would pass 2^53 units (about 20 years)"},
        {"spectrum re im 8 1 1e308 0", "t:1: spectrum values out of range"},
#if PD_FLOATSIZE == 32
        {"create p probe\nsend p 1e39", "t:2: number '1e39' is out of range"},
        {"array a 2\nfill a 1e39", "t:2: number '1e39' is out of range"},
        {"sr 1e39", "t:1: number '1e39' is out of range"},
#endif
    };
    for (const Case &c : cases) {
        pdscript::Result r = pdscript::run(std::string(c.text) + "\necho after", ".", "t");
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_TRUE(r.transcript.empty()) << c.text;
    }
}

TEST(HostScript, HostErrorMakesStatusOne)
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
TEST(HostScript, SpectrumIsTheForwardDftOfTheCosines)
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
