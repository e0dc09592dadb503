/* The fixture of the host suite: a fresh headless host with the probe plug-in loaded,
   and the transcript of what happened since the last look. */
#ifndef PROBE_HOST_H
#define PROBE_HOST_H

#include "host_fixture.h"
#include "hostsim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

/* The host tests make host errors on purpose and check each where it happens. */
struct ProbeHost : HostTest {
    ProbeHost() { no_host_errors = false; }
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(hostsim::load("probe"));
    }
};

/* The events since the last call, one transcript line each. */
inline Lines transcript()
{
    Lines lines;
    for (const hostsim::Event &e : hostsim::take_events()) lines.push_back(hostsim::format_event(e));
    return lines;
}

#endif
