/* The heap-use fixture: each step resets the host's allocation counter, runs, and checks it. */
#include "alloc_fixture.h"
#include "temp_dir.h"

#include <stdlib.h>

using namespace hostsim;

namespace alloc_test {

void HeapUse::SetUp()
{
    add_plugin_dir(PLUGIN_DIR);
    reset();
    dir = temp_dir_new("pdext-alloc");
    ASSERT_FALSE(dir.empty());
    set_patch_dir(dir);
}

void HeapUse::TearDown()
{
    EXPECT_EQ(host_errors(), 0);
    reset();
    temp_dir_remove(dir);
}

void HeapUse::quiet(t_pd *x, std::initializer_list<const char *> messages, int inlet)
{
    for (const char *m : messages) {
        reset_allocations();
        send(x, inlet, m);
        EXPECT_EQ(allocations(), 0) << name_of(x) << " inlet " << inlet << ": " << m;
        clear_events();
    }
}

void HeapUse::ticks(double ms, double step)
{
    for (double t = 0; t < ms; t += step) {
        reset_allocations();
        advance(step);
        EXPECT_EQ(allocations(), 0) << "ticks at " << now_ms() << " ms";
        clear_events();
    }
}

long HeapUse::counted(t_pd *x, const std::string &message)
{
    reset_allocations();
    send(x, message);
    clear_events();
    return allocations();
}

} // namespace alloc_test
