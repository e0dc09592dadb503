/* How the suites check heap use: the host counts the allocations the plug-ins ask for while
   their code runs (hostsim::allocations), and a check bounds that count. After creation the
   bound is none: a message or a tick must not touch the heap. */
#ifndef HEAP_USE_H
#define HEAP_USE_H

#include "hostsim.h"

#include <gtest/gtest.h>

#include <functional>

/* The plug-ins' allocations while `fn` runs. */
inline long heap_use(const std::function<void()> &fn)
{
    hostsim::reset_allocations();
    fn();
    return hostsim::allocations();
}

/* No allocation by the plug-ins while the statement runs, or since the count was reset. */
#define EXPECT_NO_HEAP(...) EXPECT_LE(heap_use([&] { __VA_ARGS__; }), 0)
#define EXPECT_NO_HEAP_SINCE_RESET() EXPECT_LE(hostsim::allocations(), 0)

#endif
