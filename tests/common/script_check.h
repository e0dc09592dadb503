/* Script-and-transcript tests: a pdrun script beside its expected transcript, written by
   hand, run in-process on the headless host and compared line by line.
     EXPECT_TRUE(script_matches(TEST_SOURCE_DIR "/scripts/slide"));   // slide.pdrun, slide.expected */
#ifndef SCRIPT_CHECK_H
#define SCRIPT_CHECK_H

#include "hostsim.h"
#include "pdscript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* Runs STEM.pdrun and compares its transcript with STEM.expected, and its status with
   `status` (0 clean, 1 host error, 2 malformed). Where a script's transcript differs with
   the host, STEM-64.expected is taken on a double-precision host (its numbers print wider)
   and STEM-32bit-host.expected on a 32-bit host with 32-bit floats such as armv7 (it hands
   out float vectors, its t_float being as wide as t_word). */
inline ::testing::AssertionResult script_matches(const std::string &stem, int status = 0)
{
    hostsim::add_plugin_dir(PLUGIN_DIR);
    std::string expected = stem + ".expected";
#if PD_FLOATSIZE == 64
    const std::string variant = stem + "-64.expected";
#elif UINTPTR_MAX == 0xffffffffu
    const std::string variant = stem + "-32bit-host.expected";
#else
    const std::string variant;
#endif
    if (!variant.empty() && std::ifstream(variant)) expected = variant;
    std::ifstream in(expected);
    if (!in) return ::testing::AssertionFailure() << expected << ": can't open";
    std::vector<std::string> want;
    for (std::string line; std::getline(in, line);) want.push_back(line);
    pdscript::Result r = pdscript::run_file(stem + ".pdrun");
    if (r.transcript == want && r.status == status) return ::testing::AssertionSuccess();
    std::ostringstream msg;
    msg << stem << ".pdrun: status " << r.status << " (expected " << status << ") " << r.error << "\n";
    size_t n = r.transcript.size() > want.size() ? r.transcript.size() : want.size();
    for (size_t i = 0; i < n; i++) {
        const std::string got = i < r.transcript.size() ? r.transcript[i] : "(none)";
        const std::string exp = i < want.size() ? want[i] : "(none)";
        msg << (got == exp ? "  " : "! ") << got;
        if (got != exp) msg << "\n  expected: " << exp;
        msg << "\n";
    }
    return ::testing::AssertionFailure() << msg.str();
}

#endif
