/* The headless host against the probe plug-in: records, dispatch by argument codes, the
   default handlers, inlets, synchronous outlets, the depth limit, bound names, the console
   channels, and the plug-in bugs that end a run. */
#include "probe_host.h"

using namespace hostsim;

namespace {

using HostCore = ProbeHost;

TEST_F(HostCore, ListIsSpreadOverInletsThenMainInlet)
{
    t_pd *p = create("probe", "5", "p");
    ASSERT_NE(p, nullptr);
    send(p, "60 80");
    EXPECT_EQ(transcript(), (Lines{"0 p outlet 0: float 80", "0 p outlet 0: float 60"}));
}

TEST_F(HostCore, ZeroDelayFiresOnlyWhenTimeIsAdvanced)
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

/* A method registered with A_CANT, as a signal object's dsp method is, is no mistake, but
   no message reaches it. */
TEST_F(HostCore, RefusedMessages)
{
    t_pd *p = create("probe", "", "p");
    send(p, "delay");
    send(p, "foo 1");
    send(p, "dsp");
    EXPECT_EQ(transcript(), (Lines{"0 p pd_error: Bad arguments for message 'delay' to object 'probe'",
                                   "0 p pd_error: probe: no method for 'foo'",
                                   "0 p pd_error: Bad arguments for message 'dsp' to object 'probe'"}));
    EXPECT_EQ(host_errors(), 0);
}

/* probe_free scribbles over its record, so the second record, likely the same memory,
   shows whether the host zeroes what it hands out. */
TEST_F(HostCore, RecordsComeZeroFilledWithTheHeaderSet)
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
TEST_F(HostCore, DispatchByArgumentCodes)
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
TEST_F(HostCore, TruncationIsDefinedForEveryFloat)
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
TEST_F(HostCore, ErrorFunctionIsAHostError)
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

TEST_F(HostCore, CreationArgumentsAreCheckedLikeMessages)
{
    EXPECT_EQ(create("probe", "foo", "p"), nullptr);
    EXPECT_EQ(transcript(), (Lines{"0 - error: Bad arguments for message 'probe' to object 'objectmaker'",
                                   "0 - error: probe foo ... couldn't create: its creator refused the arguments"}));
    t_pd *g = create("probe_gimme", "1 x", "g");
    ASSERT_NE(g, nullptr);
    send(g, "5");
    EXPECT_EQ(transcript(), (Lines{"0 - post: probe_list: made as probe_gimme with 2: 1 x",
                                   "0 g post: probe_list: selector null, 1: 5"}));
}

/* The defaults for messages a class has no method for; the list method receives a null
   selector for what was not a list. */
TEST_F(HostCore, DefaultHandlers)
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

TEST_F(HostCore, FloatInletOnlyStoresAndMethodInletRuns)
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
TEST_F(HostCore, OutletsAreSynchronousAndReentrant)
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

/* Each message alone to one inlet of a fresh probe_inlets (made with the symbol "start",
   its float inlet given 5 first, so that a refused message visibly stores nothing), then a
   bang, which posts the float and symbol fields. Inlet 1 is a float inlet, 2 a symbol
   inlet, 3 and 4 forward a float as "ft" and a symbol as "st" to the object, 5 a float as
   "pair", whose method takes two floats, the second optional. A list of any length at an
   inlet for floats goes on whole, and the method takes what its codes ask for. */
TEST_F(HostCore, InletsStoreOrForwardWhatTheirTypeTakes)
{
    const std::string none = "0 x post: probe_inlets: f 5 s 'start'";
    const std::string error = "0 x pd_error: ";
    struct Case {
        int inlet;
        const char *message;
        Lines expected;
    } cases[] = {
        {1, "3", {"0 x post: probe_inlets: f 3 s 'start'"}},
        {1, "float 3 4", {"0 x post: probe_inlets: f 3 s 'start'"}},
        {1, "list 5", {"0 x post: probe_inlets: f 5 s 'start'"}},
        {1, "float", {"0 x post: probe_inlets: f 0 s 'start'"}},
        {1, "", {error + "inlet: no method for 'bang'", none}},
        {1, "symbol a", {error + "inlet: no method for 'symbol'", none}},
        {1, "list 1 b", {error + "inlet: no method for 'list'", none}},
        {1, "list", {error + "inlet: no method for 'bang'", none}},
        {1, "foo 1", {error + "inlet: no method for 'foo'", none}},
        {1, "float a", {error + "Bad arguments for message 'float' to object 'inlet'", none}},
        {2, "symbol a", {"0 x post: probe_inlets: f 5 s 'a'"}},
        {2, "list a", {"0 x post: probe_inlets: f 5 s 'a'"}},
        {2, "symbol", {"0 x post: probe_inlets: f 5 s ''"}},
        {2, "7", {error + "inlet: no method for 'float'", none}},
        {2, "foo", {error + "inlet: no method for 'foo'", none}},
        {3, "6", {"0 x post: probe_inlets: ft 6", none}},
        {3, "list 6", {"0 x post: probe_inlets: ft 6", none}},
        {3, "float", {"0 x post: probe_inlets: ft 0", none}},
        {3, "float 6 7", {"0 x post: probe_inlets: ft 6", none}},
        {3, "6 7", {"0 x post: probe_inlets: ft 6", none}},
        {3, "list 6 b 7", {"0 x post: probe_inlets: ft 6", none}},
        {3, "list a 6", {error + "Bad arguments for message 'ft' to object 'probe_inlets'", none}},
        {3, "list a", {error + "Bad arguments for message 'ft' to object 'probe_inlets'", none}},
        {3, "list", {error + "Bad arguments for message 'ft' to object 'probe_inlets'", none}},
        {3, "symbol a", {error + "inlet: expected 'float' but got 'symbol'", none}},
        {3, "float a", {error + "Bad arguments for message 'float' to object 'inlet'", none}},
        {4, "symbol b", {"0 x post: probe_inlets: st 'b'", none}},
        {4, "list b", {"0 x post: probe_inlets: st 'b'", none}},
        {4, "symbol", {"0 x post: probe_inlets: st ''", none}},
        {4, "8", {error + "inlet: expected 'symbol' but got 'float'", none}},
        {5, "1 2", {"0 x post: probe_inlets: pair 1 2", none}},
        {5, "list 1 2 3", {"0 x post: probe_inlets: pair 1 2", none}},
        {5, "list 1", {"0 x post: probe_inlets: pair 1 0", none}},
        {5, "float 1 2", {"0 x post: probe_inlets: pair 1 0", none}},
        {5, "list 1 b", {error + "Bad arguments for message 'pair' to object 'probe_inlets'", none}},
    };
    for (const Case &c : cases) {
        reset();
        t_pd *x = create("probe_inlets", "start", "x");
        ASSERT_NE(x, nullptr);
        send(x, 1, "5");
        send(x, c.inlet, c.message);
        send(x, "");
        EXPECT_EQ(transcript(), c.expected) << "inlet " << c.inlet << " got '" << c.message << "'";
    }
}

/* The float 0 stands for an unfilled $1 in a symbol slot when an object is made, and for
   nothing else: a message to the object with 0 for a symbol is still refused. */
TEST_F(HostCore, ZeroIsTheEmptySymbolOnlyAtCreation)
{
    struct Case {
        const char *cls, *args;
        Lines expected;
    } cases[] = {
        {"probe_inlets", "0", {"0 x post: probe_inlets: f 0 s ''"}},
        {"probe_inlets", "", {"0 x post: probe_inlets: f 0 s ''"}},
        {"probe_named", "0", {"0 x post: probe_inlets: f 0 s ''"}},
        {"probe_named", "n", {"0 x post: probe_inlets: f 0 s 'n'"}},
        {"probe_named", "1", {"0 - error: Bad arguments for message 'probe_named' to object 'objectmaker'",
                              "0 - error: probe_named 1 ... couldn't create: its creator refused the arguments"}},
        {"probe_named", "", {"0 - error: Bad arguments for message 'probe_named' to object 'objectmaker'",
                             "0 - error: probe_named ... couldn't create: its creator refused the arguments"}},
    };
    for (const Case &c : cases) {
        reset();
        t_pd *x = create(c.cls, c.args, "x");
        if (x) send(x, "");
        EXPECT_EQ(transcript(), c.expected) << c.cls << " " << c.args;
    }
    t_pd *p = create("probe", "", "p");
    send(p, "s 0");
    send(p, "ds 0");
    EXPECT_EQ(transcript(), (Lines{"0 p pd_error: Bad arguments for message 's' to object 'probe'",
                                   "0 p pd_error: Bad arguments for message 'ds' to object 'probe'"}));
}

/* probe_inlets connected to itself passes 1, 2, 3 ... back into itself: the outlet call
   past the depth limit is dropped with "stack overflow", the chain unwinds, and the host
   goes on. */
TEST_F(HostCore, FeedbackLoopEndsWithStackOverflow)
{
    t_pd *x = create("probe_inlets", "", "x");
    connect(x, 0, x, 0);
    send(x, "1");
    Lines lines = transcript();
    ASSERT_EQ(lines.size(), (size_t)OUTLET_DEPTH_LIMIT + 1);
    for (int i = 0; i < OUTLET_DEPTH_LIMIT; i++)
        ASSERT_EQ(lines[i], "0 x outlet 0: float " + std::to_string(i + 2)) << i;
    EXPECT_EQ(lines.back(), "0 x pd_error: stack overflow");
    EXPECT_EQ(host_errors(), 0);
    t_pd *p = create("probe", "", "p");
    send(p, "f 1");
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: f 1"}));
}

/* A method and a creator with six typed arguments: the host says that only five are
   checked and keeps both working with the first five; the sixth atom is dropped. */
TEST_F(HostCore, OnlyFiveArgumentsAreTypeChecked)
{
    t_pd *p = create("probe", "", "p");
    send(p, "addwide");
    EXPECT_EQ(transcript(), (Lines{"0 p error: class probe: sorry: only 5 args typechecked; use A_GIMME",
                                   "0 p error: class probe_wide: sorry: only 5 args typechecked; use A_GIMME"}));
    send(p, "wide 1 a 2 3 4 5");
    send(p, "wide 1 a 2 3");
    send(p, "wide 1 a 2");
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: wide 1 'a' 2 3 4", "0 p post: probe: wide 1 'a' 2 3 0",
                                   "0 p pd_error: Bad arguments for message 'wide' to object 'probe'"}));
    EXPECT_NE(create("probe_wide", "1 2 3 4 5 6", "w"), nullptr);
    EXPECT_EQ(transcript(), (Lines{"0 - post: probe_wide: made with 1 2 3 4 5"}));
    EXPECT_EQ(host_errors(), 0);
}

TEST_F(HostCore, VerboseLinesUpToTheHostsVerbosityZero)
{
    t_pd *p = create("probe", "", "p");
    for (const char *level : {"-1", "0", "1", "4"}) send(p, std::string("verbose ") + level);
    EXPECT_EQ(transcript(), (Lines{"0 p post: verbose(-1): probe: verbose -1", "0 p post: verbose(0): probe: verbose 0"}));
}

/* logpost as the real console shows it at its default log level, 2 (normal): critical (0)
   and error (1) as error lines tied to the object, normal as an information line, debug
   (3) and all (4) not at all. */
TEST_F(HostCore, LogpostLinesAsTheConsoleShowsThem)
{
    t_pd *p = create("probe", "", "p");
    for (const char *level : {"0", "1", "2", "3", "4"}) send(p, std::string("logpost ") + level);
    EXPECT_EQ(transcript(), (Lines{"0 p pd_error: probe: logpost 0", "0 p pd_error: probe: logpost 1",
                                   "0 p post: probe: logpost 2"}));
}

/* A name's s_thing is what is bound to it: one object, the host's list of several (which
   passes a message on to each, the most recently bound first), or nothing. */
TEST_F(HostCore, BindingSetsTheSymbolsThing)
{
    t_pd *p = create("probe", "", "p");
    t_pd *q = create("probe", "", "q");
    send(p, "thing n");
    send(p, "bind n");
    send(p, "thing n");
    send(q, "thing n");
    send(q, "bind n");
    send(q, "thing n");
    send(q, "tell n 4");
    send(p, "unbind n");
    send(q, "thing n");
    send(q, "unbind n");
    send(q, "thing n");
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: n is bound to nothing", "0 p post: probe: n is bound to this probe",
                                   "0 q post: probe: n is bound to probe", "0 q post: probe: n is bound to bindlist",
                                   "0 q outlet 0: float 0", "0 q outlet 0: float 4",
                                   "0 p outlet 0: float 0", "0 p outlet 0: float 4",
                                   "0 q post: probe: n is bound to this probe", "0 q post: probe: n is bound to nothing"}));
    /* an array bound to the name is found by class, and a second one is warned about */
    array_new("n", 2);
    send(p, "bind n");
    send(p, "words n");
    array_new("n", 3);
    send(p, "words n");
    destroy(p);
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: n has 2: 0 0", "0 p post: warning: n: multiply defined",
                                   "0 p post: probe: n has 2: 0 0",
                                   "0 p HOST ERROR: p freed while bound to 'n'; unbound"}));
}

/* Calls that would crash the real host end the run: a HOST ERROR naming the call, then
   nothing more happens, not even the rest of the plug-in's own method. */
TEST_F(HostCore, CallsOnNullOrFreedThingsEndTheRun)
{
    struct Case {
        const char *misuse, *line;
    } cases[] = {
        {"outlet", "outlet_float on a null outlet"},
        {"clock", "clock_delay on a null clock"},
        {"freed-outlet", "outlet_float on an outlet of a freed instance, or never made"},
        {"freed-object", "pd_float to a freed or unknown object"},
        {"freed-clock", "clock_delay on a clock that was freed or never made"},
    };
    for (const Case &c : cases) {
        reset();
        t_pd *old = create("probe", "", "old");
        t_pd *p = create("probe", "", "p"); /* made first, so that it cannot take old's place */
        send(old, "remember");
        destroy(old);
        send(p, "delay 1");
        EXPECT_FALSE(stopped());
        send(p, std::string("misuse ") + c.misuse);
        EXPECT_TRUE(stopped()) << c.misuse;
        advance(10);
        send(p, "f 1");
        EXPECT_EQ(transcript(), (Lines{std::string("0 p HOST ERROR: ") + c.line})) << c.misuse;
        EXPECT_EQ(host_errors(), 1);
    }
    reset();
    EXPECT_FALSE(stopped());
    t_pd *p = create("probe", "", "p");
    destroy(p);
    send(p, "f 1");
    EXPECT_EQ(transcript(), (Lines{"0 - HOST ERROR: message 'f' to a freed or unknown object"}));
    EXPECT_TRUE(stopped());
}

TEST_F(HostCore, ConsoleChannelsAreKeptApart)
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
