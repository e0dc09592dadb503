/* Fixed draws for tembril's choices in this test program: random() is replaced here, and the
   plug-in, which draws from the process's random(), gets these values in turn. POSIX systems
   only (the Windows plug-in carries a generator of its own). */
#ifndef FIXED_DRAWS_H
#define FIXED_DRAWS_H

#include <vector>

namespace draws {

/* The values random() gives from now on, in turn; past them, 2^30, the middle of its range,
   which draws half of a row's sum. */
void set(const std::vector<long> &values);
/* Values random() has given since the last set. */
int taken();

} // namespace draws

#endif
