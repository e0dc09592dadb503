/* The plug-ins' one view of Pd's header and of the system choices (pdconfig.h), and the host
   use they share: exporting a setup function, saturating truncation, elapsed time, errors. */
#ifndef PDHOST_H
#define PDHOST_H

#include "pdconfig.h"

#include <m_pd.h>

/* Marks the few functions a plug-in exports; everything else stays hidden. */
#define PDHOST_EXPORT extern "C" PDCONFIG_EXPORT

/* Truncation toward zero into an int, defined for every input: values beyond the int
   range saturate, NaN gives 0.  A plain cast is undefined behaviour for those. */
static inline int pdhost_trunc(double f)
{
    if (!(f == f)) return 0;
    if (f >= 2147483647.0) return 2147483647;
    if (f <= -2147483648.0) return (-2147483647 - 1);
    return (int)f;
}

/* Milliseconds of logical time since `then`, rounded to single precision, the form in which
   every elapsed time is compared and stored. */
static inline float pdhost_msince(double then)
{
    return (float)clock_gettimesince(then);
}

/* Pd 0.53 declares no error(): a line not tied to any object goes through pd_error(NULL).
   Lines tied to an instance use pd_error(x, ...) directly. */
#define pdhost_error(...) pd_error(0, __VA_ARGS__)

#endif
