/* The heap-use fixture: each step resets the host's allocation counter, runs, and checks it. */
#include "alloc_fixture.h"
#include "temp_dir.h"

#include <stdlib.h>

using namespace hostsim;

namespace alloc_test {

void HeapUse::quiet(t_pd *x, std::initializer_list<const char *> messages, int inlet)
{
    for (const char *m : messages) {
        EXPECT_NO_HEAP(send(x, inlet, m)) << name_of(x) << " inlet " << inlet << ": " << m;
        clear_events();
    }
}

void HeapUse::ticks(double ms, double step)
{
    for (double t = 0; t < ms; t += step) {
        EXPECT_NO_HEAP(advance(step)) << "ticks at " << now_ms() << " ms";
        clear_events();
    }
}

} // namespace alloc_test
