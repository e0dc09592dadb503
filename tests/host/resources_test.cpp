/* What the headless host lends a plug-in besides messages: the patch and its files on
   real disk, host arrays of t_word, the sample rate, and the count of heap allocations. */
#include "probe_host.h"
#include "temp_dir.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <thread>

using namespace hostsim;

namespace {

void *volatile probe_sink_for_thread; /* keeps the other thread's allocations from being elided */

/* A patch directory and a search-path directory, each with files of one line. */
struct HostResources : ProbeHost {
    std::string root, patch, lib;

    void SetUp() override
    {
        ProbeHost::SetUp();
        root = temp_dir_new("hostsim-files");
        ASSERT_FALSE(root.empty());
        patch = root + "/patch";
        lib = root + "/lib";
        ASSERT_TRUE(temp_subdir(patch));
        ASSERT_TRUE(temp_subdir(lib));
        write(patch + "/a.txt", "in patch\n");
        write(lib + "/a.txt", "in lib\n");
        write(lib + "/b.txt", "only in lib\n");
    }
    void TearDown() override
    {
        ProbeHost::TearDown();
        temp_dir_remove(root);
    }
    static void write(const std::string &path, const char *text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
};

/* Each instance keeps the canvas it was created in; asking for the current one from a
   method, when the real host has none, is a HOST ERROR (and the answer is no canvas). */
TEST_F(HostResources, PatchIsCurrentOnlyWhileCreating)
{
    set_patch_dir(patch);
    t_pd *p = create("probe", "", "p");
    set_patch_dir(lib);
    t_pd *q = create("probe", "", "q");
    send(p, "canvas");
    send(q, "canvas");
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: patch dir '" + patch + "'",
                                   "0 q post: probe: patch dir '" + lib + "'"}));
    EXPECT_EQ(hostsim::host_errors(), 0);
    send(p, "current");
    const std::string none = " outside object creation: there is no current canvas then; keep the one met at creation";
    EXPECT_EQ(transcript(), (Lines{"0 p HOST ERROR: canvas_getcurrent" + none, "0 p post: probe: current dir '.'",
                                   "0 p HOST ERROR: canvas_getcurrentdir" + none, "0 p post: probe: current dir '.'"}));
    EXPECT_FALSE(hostsim::stopped());
}

/* Relative directories are taken from the working directory: the patch's is absolute,
   and so is where a file on a relative search path is found. */
TEST_F(HostResources, PatchAndSearchDirsAreAbsolute)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    struct Case {
        std::string dir, absolute;
    } cases[] = {
        {"patch", patch}, {".", root}, {"./patch/../lib/", lib}, {"patch//.", patch},
    };
    for (const Case &c : cases) {
        set_patch_dir(c.dir);
        send(create("probe", "", ""), "canvas");
        EXPECT_EQ(transcript(), (Lines{"0 probe#" + std::to_string(&c - cases + 1) + " post: probe: patch dir '" +
                                       c.absolute + "'"}))
            << c.dir;
    }
    add_search_path("lib");
    send(create("probe", "", "p"), "open b.txt");
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: opened 'b.txt' in '" + lib + "': only in lib, guard intact"}));
    ASSERT_EQ(chdir(cwd), 0);
}

/* sys_getrealtime: wall-clock seconds since the host started, moving while plug-in code
   runs, whatever logical time does. */
TEST_F(HostResources, RealTimeIsWallClockSecondsSinceStart)
{
    t_pd *p = create("probe", "", "p");
    send(p, "realtime 30");
    std::vector<Event> ev = take_events();
    ASSERT_EQ(ev.size(), 1u);
    double before = 0, after = 0;
    ASSERT_EQ(sscanf(ev[0].text.c_str(), "probe: realtime %lf %lf", &before, &after), 2) << ev[0].text;
    EXPECT_GT(before, 0);
    EXPECT_LT(before, 600);
    EXPECT_GE(after - before, 0.030);
    EXPECT_EQ(now_ms(), 0);
}

TEST_F(HostResources, FileNamesResolveAgainstThePatchWithinTheSizeGiven)
{
    set_patch_dir(patch);
    t_pd *p = create("probe", "", "p");
    std::string full = patch + "/x.txt";
    struct Case {
        std::string message, file;
    } cases[] = {
        {"makefile x.txt", full},
        {"makefile /elsewhere/y.txt", "/elsewhere/y.txt"},
        {"makefile x.txt 10", full.substr(0, 9)},
        {"makefile x.txt " + std::to_string(full.size()), full.substr(0, full.size() - 1)},
        {"makefile x.txt " + std::to_string(full.size() + 1), full},
    };
    for (const Case &c : cases) {
        send(p, c.message);
        EXPECT_EQ(transcript(), (Lines{"0 p post: probe: file '" + c.file + "', guard intact"})) << c.message;
    }
}

TEST_F(HostResources, OpenViaPathLooksInThePatchDirThenTheSearchPath)
{
    set_patch_dir(patch);
    add_search_path(lib);
    t_pd *p = create("probe", "", "p");
    struct Case {
        std::string message, line;
    } cases[] = {
        {"open a.txt", "opened 'a.txt' in '" + patch + "': in patch, guard intact"},
        {"open b.txt", "opened 'b.txt' in '" + lib + "': only in lib, guard intact"},
        {"open " + lib + "/a.txt", "opened 'a.txt' in '" + lib + "': in lib, guard intact"},
        {"open c.txt", "can't open 'c.txt', guard intact"},
        /* a directory buffer too small for any of the paths */
        {"open a.txt 12", "can't open 'a.txt', guard intact"},
    };
    for (const Case &c : cases) {
        send(p, c.message);
        EXPECT_EQ(transcript(), (Lines{"0 p post: probe: " + c.line})) << c.message;
    }
}

TEST_F(HostResources, ArraysHoldWordsHandedOutInPlace)
{
    t_pd *p = create("probe", "", "p");
    array_new("a", 4);
    array_set("a", {1, 2, 3, 4.5f});
    send(p, "words a");
    send(p, "scale a 2");
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: a has 4: 1 2 3 4.5", "0 p redraw: a"}));
    EXPECT_EQ(array_values("a"), (std::vector<t_float>{2, 4, 6, 9}));
    ASSERT_NE(array_words("a"), nullptr);
    EXPECT_EQ((*array_words("a"))[3].w_float, 9);

    array_new("b", 2, false);
    send(p, "words b");
    send(p, "words nothing");
    send(p, "floats a");
#if PD_FLOATSIZE == 64 || UINTPTR_MAX == 0xffffffffu
    /* double precision, or a 32-bit host: t_float is as wide as t_word, and the float vector
       is the word vector */
    EXPECT_EQ(transcript(),
              (Lines{"0 p error: b: needs floating-point 'y' field", "0 p post: probe: getfloatwords failed",
                     "0 p post: probe: no array 'nothing'", "0 p post: probe: getfloatarray gave 1"}));
#else
    EXPECT_EQ(transcript(),
              (Lines{"0 p error: b: needs floating-point 'y' field", "0 p post: probe: getfloatwords failed",
                     "0 p post: probe: no array 'nothing'",
                     "0 p error: An operation on the array 'a' failed since it uses garray_getfloatarray "
                     "while running 64-bit!",
                     "0 p post: probe: getfloatarray gave 0"}));
#endif
}

TEST_F(HostResources, SampleRateIsSettableAndResets)
{
    t_pd *p = create("probe", "", "p");
    send(p, "sr");
    set_samplerate(48000);
    send(p, "sr");
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: sr 44100", "0 p post: probe: sr 48000"}));
    reset();
    send(create("probe", "", "p"), "sr");
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: sr 44100"}));
}

/* Each reset is a new host process to the plug-ins' unseeded random(): glibc's sequence
   from its start. */
TEST_F(HostResources, RandomRestartsUnseededOnReset)
{
#ifdef _WIN32
    GTEST_SKIP() << "the C runtime has no random(); tembril carries glibc's generator itself "
                    "(TembrilGenerator.TheOwnGeneratorFollowsGlibcsUnseededRandom)";
#endif
    Lines first = {"0 p post: probe: random 1804289383", "0 p post: probe: random 846930886"};
    for (int run = 0; run < 2; run++) {
        reset();
        t_pd *p = create("probe", "", "p");
        send(p, "random");
        send(p, "random");
        EXPECT_EQ(transcript(), first) << "run " << run;
    }
}

/* Every kind of request the plug-in makes counts once; what the host allocates for its
   own bookkeeping while serving the plug-in (event records, symbols, clocks, a receiver
   downstream) does not. */
TEST_F(HostResources, AllocationCounterCountsOnlyPluginRequests)
{
    t_pd *p = create("probe", "", "p");
    std::vector<std::string> downstream;
    on_outlet(p, 0, [&](const Event &) { downstream.push_back(std::string(200, 'x')); });
    struct Case {
        const char *message;
        long allocations;
    } cases[] = {
        {"alloc malloc", 1}, {"alloc calloc", 1}, {"alloc realloc", 1},
        {"alloc getbytes", 1}, {"hostcalls", 0}, {"alloc none", 0},
    };
    for (const Case &c : cases) {
        reset_allocations();
        send(p, c.message);
        EXPECT_EQ(allocations(), c.allocations) << c.message;
    }
    EXPECT_EQ(downstream.size(), 1u);
    send(p, "alloc malloc");
    reset();
    EXPECT_EQ(allocations(), 0);
}

/* Plug-in code runs on the host's one thread: what another thread of the process allocates
   meanwhile (a sanitizer's, a fuzzer's, the test's own) is not the plug-in's. */
TEST_F(HostResources, AllocationsOfOtherThreadsAreNotCounted)
{
    t_pd *p = create("probe", "", "p");
    std::atomic<bool> stop{false};
    std::atomic<long> made{0};
    std::thread other([&] {
        while (!stop) {
            probe_sink_for_thread = malloc(32);
            free(probe_sink_for_thread);
            made++;
            std::this_thread::yield();
        }
    });
    while (made == 0) std::this_thread::yield();
    reset_allocations();
    long before = made;
    send(p, "spin 50");
    long during = made - before, counted = allocations();
    stop = true;
    other.join();
    EXPECT_GT(during, 0) << "the other thread allocated while the plug-in ran";
    EXPECT_EQ(counted, 0);
}

} // namespace
