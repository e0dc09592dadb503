/* Logical time and clocks on the headless host, as the real scheduler keeps them: host
   units from 0, one sorted list, delay 0 after the current call, NaN stalling the list. */
#include "probe_host.h"

using namespace hostsim;

namespace {

using HostClock = ProbeHost;

TEST_F(HostClock, LogicalTimeIsInHostUnitsFromZero)
{
    t_pd *p = create("probe", "", "p");
    send(p, "time");
    advance(25);
    t_pd *q = create("probe", "", "q");
    send(p, "time");
    send(q, "time");
    EXPECT_EQ(transcript(), (Lines{"0 p post: probe: logical 0, 0 ms since creation",
                                   "25 p post: probe: logical 352800, 25 ms since creation",
                                   "25 q post: probe: logical 352800, 0 ms since creation"}));
}

/* pdhost_msince hands the elapsed time over rounded to single precision. */
TEST_F(HostClock, ElapsedTimeComesRoundedToFloat)
{
    t_pd *p = create("probe", "", "p");
    advance(0.1);
    send(p, "msince");
    EXPECT_EQ(transcript(), (Lines{"0.1 p post: probe: msince 0.100000001"}));
}

TEST_F(HostClock, DelayReplacesThePendingExpiry)
{
    t_pd *p = create("probe", "", "p");
    send(p, "delay 10");
    send(p, "delay 30");
    advance(50);
    send(p, "delay 30");
    send(p, "delay 10");
    advance(50);
    send(p, "delay 10");
    send(p, "unset");
    advance(50);
    EXPECT_EQ(transcript(), (Lines{"30 p outlet 0: symbol tick", "60 p outlet 0: symbol tick"}));
}

TEST_F(HostClock, EqualExpiriesFireInTheOrderTheyWereSet)
{
    t_pd *p[4];
    for (int i = 0; i < 4; i++) p[i] = create("probe", "", "p" + std::to_string(i + 1));
    send(p[0], "delay 10");
    send(p[1], "delay 5");
    send(p[2], "delay 10");
    send(p[3], "delay 5");
    advance(10);
    /* setting a clock again puts it behind the others due at that time */
    send(p[0], "delay 5");
    send(p[1], "delay 5");
    send(p[0], "delay 5");
    advance(5);
    EXPECT_EQ(transcript(), (Lines{"5 p2 outlet 0: symbol tick", "5 p4 outlet 0: symbol tick",
                                   "10 p1 outlet 0: symbol tick", "10 p3 outlet 0: symbol tick",
                                   "15 p2 outlet 0: symbol tick", "15 p1 outlet 0: symbol tick"}));
}

/* p1 ticks at 5 and once more 5 ms later; inside its tick, a receiver sets p2's clock
   with delay 0, which runs only after p1's tick has returned, at the same time. */
TEST_F(HostClock, ZeroDelayRunsAfterTheWholeCallChain)
{
    t_pd *p1 = create("probe", "", "p1");
    t_pd *p2 = create("probe", "", "p2");
    on_outlet(p1, 0, [&](const Event &) { send(p2, "delay 0"); });
    send(p1, "repeat 1 5");
    advance(10);
    EXPECT_EQ(transcript(), (Lines{"5 p1 outlet 0: symbol tick", "5 p1 post: probe: again in 5",
                                   "5 p2 outlet 0: symbol tick", "10 p1 outlet 0: symbol tick",
                                   "10 p2 outlet 0: symbol tick"}));
    send(p1, "repeat 2 0");
    EXPECT_TRUE(transcript().empty());
    advance(0);
    EXPECT_EQ(transcript(), (Lines{"10 p1 outlet 0: symbol tick", "10 p1 post: probe: again in 0",
                                   "10 p2 outlet 0: symbol tick", "10 p1 outlet 0: symbol tick",
                                   "10 p1 post: probe: again in 0", "10 p2 outlet 0: symbol tick",
                                   "10 p1 outlet 0: symbol tick", "10 p2 outlet 0: symbol tick"}));
}

TEST_F(HostClock, ClockSetInACallbackFiresWithinTheSameAdvance)
{
    t_pd *p = create("probe", "", "p");
    send(p, "repeat 5 10");
    advance(25);
    EXPECT_EQ(transcript(), (Lines{"10 p outlet 0: symbol tick", "10 p post: probe: again in 10",
                                   "20 p outlet 0: symbol tick", "20 p post: probe: again in 10"}));
    advance(5);
    EXPECT_EQ(transcript(), (Lines{"30 p outlet 0: symbol tick", "30 p post: probe: again in 10"}));
}

/* A negative delay means now: behind a clock already due now, not ahead of it. */
TEST_F(HostClock, NegativeDelayCountsAsZero)
{
    t_pd *p1 = create("probe", "", "p1");
    t_pd *p2 = create("probe", "", "p2");
    advance(7);
    send(p1, "delay 0");
    send(p2, "delay -5");
    advance(0);
    EXPECT_EQ(transcript(), (Lines{"7 p1 outlet 0: symbol tick", "7 p2 outlet 0: symbol tick"}));
    EXPECT_EQ(host_errors(), 0);
}

/* A NaN expiry goes to the head of the list and never fires; clocks already pending stay
   stuck behind it, and so do clocks set later: the NaN is not later than their expiry, so
   the sorted insert walks past it. Unsetting the NaN clock lets them run again. */
TEST_F(HostClock, NaNDelayIsAHostErrorAndStallsEveryClock)
{
    t_pd *p1 = create("probe", "", "p1");
    t_pd *p2 = create("probe", "", "p2");
    t_pd *p3 = create("probe", "", "p3");
    t_pd *p4 = create("probe", "", "p4");
    send(p1, "delay 5");
    send(p2, "delay #nan");
    EXPECT_EQ(host_errors(), 1);
    advance(10);
    send(p3, "delay 1");
    send(p4, "delay 0");
    advance(5);
    EXPECT_EQ(transcript(),
              (Lines{"0 p2 HOST ERROR: clock_delay: delay is not a number; every clock already pending is stuck behind it"}));
    send(p2, "unset");
    advance(1);
    EXPECT_EQ(transcript(), (Lines{"15 p1 outlet 0: symbol tick", "15 p4 outlet 0: symbol tick",
                                   "15 p3 outlet 0: symbol tick"}));
    EXPECT_FALSE(stopped());
    reset();
    EXPECT_EQ(host_errors(), 0);
}

/* A message from outside waits for a tick boundary, 64 samples: 2 ms at 32 kHz. Clocks due
   before the boundary fire first, one due at it after (when time is advanced); time never
   goes back. */
TEST_F(HostClock, ToTickFiresWhatIsDueBeforeTheBoundaryThenMovesThere)
{
    set_samplerate(32000);
    t_pd *p1 = create("probe", "", "p1");
    t_pd *p2 = create("probe", "", "p2");
    send(p1, "delay 1");
    send(p2, "delay 2");
    EXPECT_EQ(to_tick(0), 0);
    EXPECT_TRUE(transcript().empty());
    EXPECT_EQ(to_tick(0.5), 2);
    EXPECT_EQ(transcript(), (Lines{"1 p1 outlet 0: symbol tick"}));
    EXPECT_EQ(to_tick(2), 2);
    EXPECT_TRUE(transcript().empty());
    advance(0);
    EXPECT_EQ(transcript(), (Lines{"2 p2 outlet 0: symbol tick"}));
    EXPECT_EQ(to_tick(2.001), 4);
    set_samplerate(44100);
    EXPECT_DOUBLE_EQ(to_tick(10), 7 * 64000. / 44100);
    EXPECT_DOUBLE_EQ(to_tick(0), 7 * 64000. / 44100);
    EXPECT_DOUBLE_EQ(now_ms(), 7 * 64000. / 44100);
    advance_to(20);
    EXPECT_EQ(now_ms(), 20);
    advance_to(5);
    EXPECT_EQ(now_ms(), 20);
}

/* Messages that come at one time meet one tick boundary: a second message waits for no
   further tick, also where a tick is no whole number of host units (64 samples at 22 kHz
   are 2.909 ms), so that a boundary times its tick count need not divide back evenly. */
TEST_F(HostClock, MessagesAtOneTimeMeetOneBoundaryAtAnySampleRate)
{
    for (double sr : {22000., 30000., 50000., 44100.}) {
        reset();
        set_samplerate((t_float)sr);
        double tick_ms = 64000. / sr;
        for (int n = 1; n <= 200; n++) {
            double first = to_tick(n * tick_ms - tick_ms / 2);
            ASSERT_NEAR(first, n * tick_ms, 1e-9) << sr << " Hz, tick " << n;
            ASSERT_EQ(to_tick(n * tick_ms - tick_ms / 2), first) << sr << " Hz, tick " << n;
            ASSERT_EQ(to_tick(0), first) << sr << " Hz, tick " << n;
        }
    }
}

/* A free function that forgets its clock leaves the real host calling into freed memory
   (when the clock is still set) or leaking it; the headless host says which. */
TEST_F(HostClock, InstanceFreedWithItsClockIsAHostError)
{
    t_pd *p = create("probe", "", "p");
    t_pd *q = create("probe", "", "q");
    send(p, "keepclock");
    send(p, "delay 10");
    send(q, "keepclock");
    destroy(p);
    destroy(q);
    advance(20);
    EXPECT_EQ(transcript(), (Lines{"0 p HOST ERROR: p freed with its clock still set; it would fire into freed memory",
                                   "0 q HOST ERROR: q freed without freeing its clock"}));
    EXPECT_EQ(host_errors(), 2);
}

} // namespace
