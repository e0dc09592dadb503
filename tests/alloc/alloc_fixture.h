/* What the heap-use tests share: a fresh host with a temporary patch directory, and steps that
   send one message or advance time and expect the plug-ins to leave the heap alone. */
#ifndef ALLOC_FIXTURE_H
#define ALLOC_FIXTURE_H

#include "host_fixture.h"
#include "hostsim.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace alloc_test {

/* A fresh temporary patch directory, `dir`, where tembril's files go. */
struct HeapUse : HostTest {
    HeapUse() { patch_dir_prefix = "pdtrio-alloc"; }

    /* Sends each message (message-box text) to the inlet; none may allocate. */
    void quiet(t_pd *x, std::initializer_list<const char *> messages, int inlet = 0);
    /* Advances `ms` in steps of `step`, firing every clock due; no tick may allocate. */
    void ticks(double ms, double step);
};

} // namespace alloc_test

#endif
