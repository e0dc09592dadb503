/* tembril's generator on POSIX systems (tembril_sys.h): the C library's random(), which the
   plug-in never seeds, so that a table plays what random() gives in the process. */
#include "tembril_sys.h"

#include <stdlib.h>

long tembril_sysrandom(void)
{
    return random();
}
