/* What the heap-use tests share: a fresh host with a temporary patch directory, and steps that
   send one message or advance time and expect the plug-ins to leave the heap alone. */
#ifndef ALLOC_FIXTURE_H
#define ALLOC_FIXTURE_H

#include "hostsim.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace alloc_test {

struct HeapUse : ::testing::Test {
    std::string dir; /* the patch directory, where tembril's files go */

    void SetUp() override;
    void TearDown() override;

    /* Sends each message (message-box text) to the inlet; none may allocate. */
    void quiet(t_pd *x, std::initializer_list<const char *> messages, int inlet = 0);
    /* Advances `ms` in steps of `step`, firing every clock due; no tick may allocate. */
    void ticks(double ms, double step);
    /* Sends one message and returns how many allocations it made. */
    long counted(t_pd *x, const std::string &message);
};

} // namespace alloc_test

#endif
