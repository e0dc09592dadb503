/* The headless host against the probe plug-in: dispatch, inlets, clocks. */
#include "hostsim.h"

#include <gtest/gtest.h>

using namespace hostsim;

namespace {

struct Host : ::testing::Test {
    void SetUp() override
    {
        add_plugin_dir(PLUGIN_DIR);
        reset();
    }
};

std::vector<std::string> transcript()
{
    std::vector<std::string> lines;
    for (const Event &e : take_events()) lines.push_back(format_event(e));
    return lines;
}

TEST_F(Host, ListIsSpreadOverInletsThenMainInlet)
{
    t_pd *p = create("probe", "5", "p");
    ASSERT_NE(p, nullptr);
    send(p, "60 80");
    EXPECT_EQ(transcript(), (std::vector<std::string>{"0 p outlet 0: float 80", "0 p outlet 0: float 60"}));
}

TEST_F(Host, ZeroDelayFiresOnlyWhenTimeIsAdvanced)
{
    t_pd *p = create("probe", "", "p");
    send(p, "delay 0");
    EXPECT_TRUE(transcript().empty());
    advance(0);
    EXPECT_EQ(transcript(), (std::vector<std::string>{"0 p outlet 0: symbol tick"}));
    send(p, "delay 12.5");
    advance(20);
    EXPECT_EQ(transcript(), (std::vector<std::string>{"12.5 p outlet 0: symbol tick"}));
}

TEST_F(Host, RefusedMessages)
{
    t_pd *p = create("probe", "", "p");
    send(p, "delay");
    send(p, "foo 1");
    EXPECT_EQ(transcript(), (std::vector<std::string>{
                                "0 p pd_error: Bad arguments for message 'delay' to object 'probe'",
                                "0 p pd_error: probe: no method for 'foo'"}));
}

} // namespace
