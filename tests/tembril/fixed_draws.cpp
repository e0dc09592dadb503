/* random() for this test program: the values draws::set gave, then the middle of the range. */
#include "fixed_draws.h"

#include <stdlib.h>

namespace {

std::vector<long> queued;
size_t next_draw = 0;

} // namespace

void draws::set(const std::vector<long> &values)
{
    queued = values;
    next_draw = 0;
}

int draws::taken()
{
    return (int)next_draw;
}

/* glibc declares random() noexcept in C++, macOS's header does not: the definition says what
   the header said. */
#ifdef __GLIBC__
#define FIXED_DRAWS_NOEXCEPT noexcept
#else
#define FIXED_DRAWS_NOEXCEPT
#endif

/* The plug-in's random() resolves to this one, as the program's own symbols come first. */
extern "C" long random(void) FIXED_DRAWS_NOEXCEPT
{
    long value = next_draw < queued.size() ? queued[next_draw] : 1L << 30;
    next_draw++;
    return value;
}
