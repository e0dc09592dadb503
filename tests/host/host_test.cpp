/* The headless host against the probe plug-in: records, dispatch by argument codes, the
   default handlers, inlets, synchronous outlets and the console channels. */
#include "probe_host.h"

using namespace hostsim;

namespace {

using Host = ProbeHost;

TEST_F(Host, ListIsSpreadOverInletsThenMainInlet)
{
    t_pd *p = create("probe", "5", "p");
    ASSERT_NE(p, nullptr);
    send(p, "60 80");
    EXPECT_EQ(transcript(), (Lines{"0 p outlet 0: float 80", "0 p outlet 0: float 60"}));
}

TEST_F(Host, ZeroDelayFiresOnlyWhenTimeIsAdvanced)
{
    t_pd *p = create("probe", "", "p");
    send(p, "delay 0");
    EXPECT_TRUE(transcript().empty());
    advance(0);
    EXPECT_EQ(transcript(), (Lines{"0 p outlet 0: symbol tick"}));
    send(p, "delay 12.5");
    advance(20);
    EXPECT_EQ(transcript(), (Lines{"12.5 p outlet 0: symbol tick"}));
}

TEST_F(Host, RefusedMessages)
{
    t_pd *p = create("probe", "", "p");
    send(p, "delay");
    send(p, "foo 1");
    EXPECT_EQ(transcript(), (Lines{"0 p pd_error: Bad arguments for message 'delay' to object 'probe'",
                                   "0 p pd_error: probe: no method for 'foo'"}));
}

/* probe_free scribbles over its record, so the second record, likely the same memory,
   shows whether the host zeroes what it hands out. */
TEST_F(Host, RecordsComeZeroFilledWithTheHeaderSet)
{
    const char *fresh = "probe: header set, 0 bytes after it not zero";
    t_pd *p = create("probe", "", "p");
    send(p, "record");
    destroy(p);
    t_pd *q = create("probe", "", "q");
    send(q, "record");
    EXPECT_EQ(transcript(), (Lines{std::string("0 p post: ") + fresh, std::string("0 q post: ") + fresh}));
}

/* Each message alone, to a fresh probe: what the method saw, or the host's refusal and
   nothing else. */
TEST_F(Host, DispatchByArgumentCodes)
{
    const std::string bad = "0 p pd_error: Bad arguments for message ";
    struct Case {
        const char *message;
        Lines expected;
    } cases[] = {
        {"f 3", {"0 p post: probe: f 3"}},
        {"f 3 4 five", {"0 p post: probe: f 3"}},
        {"f", {bad + "'f' to object 'probe'"}},
        {"f x", {bad + "'f' to object 'probe'"}},
        {"s foo", {"0 p post: probe: s 'foo'"}},
        {"s", {bad + "'s' to object 'probe'"}},
        {"s 1", {bad + "'s' to object 'probe'"}},
        {"df", {"0 p post: probe: df 0"}},
        {"df -2.5", {"0 p post: probe: df -2.5"}},
        {"df x", {bad + "'df' to object 'probe'"}},
        {"ds", {"0 p post: probe: ds ''"}},
        {"ds bar", {"0 p post: probe: ds 'bar'"}},
        {"ds 1", {bad + "'ds' to object 'probe'"}},
        {"mix 1 a 2 b", {"0 p post: probe: mix 1 'a' 2 'b' 0"}},
        {"mix 1 a 2 b 3 c 4", {"0 p post: probe: mix 1 'a' 2 'b' 3"}},
        {"mix 1 a b 2", {bad + "'mix' to object 'probe'"}},
        {"mix 1 a 2", {bad + "'mix' to object 'probe'"}},
        {"g", {"0 p post: probe: g g 0:"}},
        {"g 1 two -3", {"0 p post: probe: g g 3: 1 two -3"}},
        {"foo 1", {"0 p pd_error: probe: no method for 'foo'"}},
        {"float x", {bad + "'float' to object 'probe'"}},
        {"", {"0 p pd_error: probe: no method for 'bang'"}},
        {"symbol x", {"0 p pd_error: probe: no method for 'symbol'"}},
    };
    for (const Case &c : cases) {
        reset();
        send(create("probe", "", "p"), c.message);
        EXPECT_EQ(transcript(), c.expected) << "message: '" << c.message << "'";
    }
}

/* pdhost_trunc: toward zero, saturating at the int range, NaN to 0. */
TEST_F(Host, TruncationIsDefinedForEveryFloat)
{
    struct Case {
        const char *arg, *result;
    } cases[] = {
        {"2.99", "2"}, {"-2.99", "-2"}, {"-0.5", "0"}, {"2147483520", "2147483520"},
        {"3e9", "2147483647"}, {"-3e9", "-2147483648"}, {"#inf", "2147483647"},
        {"#-inf", "-2147483648"}, {"#nan", "0"},
    };
    t_pd *p = create("probe", "", "p");
    for (const Case &c : cases) {
        send(p, std::string("trunc ") + c.arg);
        EXPECT_EQ(transcript(), (Lines{std::string("0 p post: probe: trunc ") + c.result})) << c.arg;
    }
}

/* The wrongly built fixture of the binary check calls error() from its setup. */
TEST_F(Host, ErrorFunctionIsAHostError)
{
#ifdef _WIN32
    GTEST_SKIP() << "pd.dll exports no error(), so a Windows plug-in calling it does not link";
#endif
    add_plugin_dir(PLUGIN_DIR "/tests/host");
    ASSERT_TRUE(load("badplugin"));
    EXPECT_EQ(transcript(), (Lines{"0 - HOST ERROR: error() called; the host header has none, use pd_error(NULL, ...)",
                                   "0 - error: badplugin: loaded"}));
    EXPECT_EQ(host_errors(), 1);
}

TEST_F(Host, CreationArgumentsAreCheckedLikeMessages)
{
    EXPECT_EQ(create("probe", "foo", "p"), nullptr);
    EXPECT_EQ(transcript(), (Lines{"0 - error: Bad arguments for message 'probe' to object 'objectmaker'",
                                   "0 - error: probe foo ... couldn't create"}));
    t_pd *g = create("probe_gimme", "1 x", "g");
    ASSERT_NE(g, nullptr);
    send(g, "5");
    EXPECT_EQ(transcript(), (Lines{"0 - post: probe_list: made as probe_gimme with 2: 1 x",
                                   "0 g post: probe_list: selector null, 1: 5"}));
}

/* The defaults for messages a class has no method for; the list method receives a null
   selector for what was not a list. */
TEST_F(Host, DefaultHandlers)
{
    struct Case {
        const char *cls, *message;
        Lines expected;
    } cases[] = {
        {"probe_list", "5", {"0 x post: probe_list: selector null, 1: 5"}},
        {"probe_list", "", {"0 x post: probe_list: selector null, 0:"}},
        {"probe_list", "symbol a", {"0 x post: probe_list: selector null, 1: a"}},
        {"probe_list", "1 2 3", {"0 x post: probe_list: selector list, 3: 1 2 3"}},
        {"probe_list", "list 7", {"0 x post: probe_list: selector list, 1: 7"}},
        {"probe_list", "foo 1", {"0 x pd_error: probe_list: no method for 'foo'"}},
        /* probe: a float method and one float inlet, no list method */
        {"probe", "list 7", {"0 x outlet 0: float 0", "0 x outlet 0: float 7"}},
        {"probe", "60 80 90", {"0 x outlet 0: float 80", "0 x outlet 0: float 60"}},
        {"probe", "list", {"0 x pd_error: probe: no method for 'bang'"}},
        /* probe_pair: inlet 1 stores, inlet 2 runs ft2; atoms go left to right, then atom 0 */
        {"probe_pair", "1 2 3", {"0 x post: probe_pair: ft2 3", "0 x post: probe_pair: float 1 with 2"}},
        {"probe_pair", "1 2 3 4", {"0 x post: probe_pair: ft2 3", "0 x post: probe_pair: float 1 with 2"}},
        {"probe_pair", "1 2", {"0 x post: probe_pair: float 1 with 2"}},
    };
    for (const Case &c : cases) {
        reset();
        send(create(c.cls, "", "x"), c.message);
        EXPECT_EQ(transcript(), c.expected) << c.cls << " got '" << c.message << "'";
    }
}

TEST_F(Host, FloatInletOnlyStoresAndMethodInletRuns)
{
    t_pd *p = create("probe", "", "p");
    send(p, 1, "42");
    EXPECT_TRUE(transcript().empty());
    send(p, "1");
    EXPECT_EQ(transcript(), (Lines{"0 p outlet 0: float 42", "0 p outlet 0: float 1"}));
    t_pd *q = create("probe_pair", "", "q");
    send(q, 1, "5");
    send(q, 2, "7");
    send(q, "3");
    EXPECT_EQ(transcript(), (Lines{"0 q post: probe_pair: ft2 7", "0 q post: probe_pair: float 3 with 5"}));
}

/* Receivers run inside outlet_float and may send back into the sender, whose next
   output already sees what they stored. */
TEST_F(Host, OutletsAreSynchronousAndReentrant)
{
    t_pd *p = create("probe", "3", "p");
    t_pd *q = create("probe_pair", "", "q");
    std::vector<double> seen;
    on_outlet(p, 0, [&](const Event &e) {
        if (e.value() == 3) {
            send(p, "f 9");
            send(p, 1, "4");
        }
        seen.push_back(e.value());
    });
    connect(p, 0, q, 0);
    send(p, "1");
    send(p, "2");
    EXPECT_EQ(transcript(), (Lines{"0 p outlet 0: float 3", "0 p post: probe: f 9", "0 q post: probe_pair: float 3 with 0",
                                   "0 p outlet 0: float 1", "0 q post: probe_pair: float 1 with 0",
                                   "0 p outlet 0: float 4", "0 q post: probe_pair: float 4 with 0",
                                   "0 p outlet 0: float 2", "0 q post: probe_pair: float 2 with 0"}));
    EXPECT_EQ(seen, (std::vector<double>{3, 1, 4, 2}));
}

TEST_F(Host, ConsoleChannelsAreKeptApart)
{
    t_pd *p = create("probe", "", "p");
    t_pd *q = create("probe", "", "q");
    send(q, "console");
    std::vector<Event> ev = take_events();
    ASSERT_EQ(ev.size(), 4u);
    Kind kinds[] = {Kind::Post, Kind::Error, Kind::ObjectError, Kind::Post};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ev[i].kind, kinds[i]) << i;
        EXPECT_EQ(ev[i].object, q) << i;
    }
    Lines lines;
    for (const Event &e : ev) lines.push_back(format_event(e));
    EXPECT_EQ(lines, (Lines{"0 q post: probe: information", "0 q error: probe: global error",
                            "0 q pd_error: probe: attributed error", "0 q post: probe: built from 2.5"}));
    (void)p;
}

} // namespace
