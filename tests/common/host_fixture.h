/* The fixture every suite starts from: a fresh headless host that loads this build's
   plug-ins, a temporary patch directory where a suite asks for one, and after each test the
   checks the suite asks for: no misuse of the host, no heap use by the plug-ins. */
#ifndef HOST_FIXTURE_H
#define HOST_FIXTURE_H

#include "heap_use.h"
#include "hostsim.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

struct HostTest : ::testing::Test {
    std::string dir; /* the patch directory, when the suite asked for one */

    void SetUp() override
    {
        hostsim::add_plugin_dir(PLUGIN_DIR);
        hostsim::reset();
        if (patch_dir_prefix) {
            dir = temp_dir_new(patch_dir_prefix);
            ASSERT_FALSE(dir.empty()) << "no temporary patch directory";
            hostsim::set_patch_dir(dir);
        }
    }
    void TearDown() override
    {
        if (no_host_errors) EXPECT_EQ(hostsim::host_errors(), 0) << "the test left the host harmed";
        hostsim::reset();
        if (!dir.empty()) temp_dir_remove(dir);
    }

protected:
    /* What a suite's constructor chooses. */
    const char *patch_dir_prefix = nullptr; /* a fresh /tmp/PREFIX-XXXXXX as patch directory */
    bool no_host_errors = true;             /* false where the tests make host errors on purpose */
};

#endif
