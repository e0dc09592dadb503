/* Calls a plug-in method the way Pd does on 32-bit x86 (Linux and Windows, cdecl), where every
   argument goes on the stack in declared order, 4 bytes for an integer or pointer and
   sizeof(t_floatarg) for a float (4, or 8 in a double-precision build), the caller removing
   them after the call. So the arguments laid out as that stack image in 32-bit words and
   passed as that many integers give every signature one call shape; words the method does not
   declare lie beyond its arguments and are never read. */
#include "call.h"

#include <string.h>

/* Each position takes at most two words (a double-precision float). */
#define HS_WORDS (2 * HS_MAX_ARGS)

typedef char hs_i386_words_are_t_int[sizeof(t_int) == 4 ? 1 : -1];
typedef char hs_i386_float_fills_words[sizeof(t_floatarg) % 4 == 0 ? 1 : -1];

typedef void *(*hs_fn)(t_int, t_int, t_int, t_int, t_int, t_int, t_int, t_int, t_int, t_int,
    t_int, t_int, t_int, t_int, t_int, t_int, t_int, t_int, t_int, t_int);

static void *hs_call(void *fn, int n, const hs_arg *args)
{
    t_int w[HS_WORDS] = {0};
    int nw = 0, k;
    for (k = 0; k < n && k < HS_MAX_ARGS; k++) {
        if (args[k].isfloat) {
            memcpy(&w[nw], &args[k].f, sizeof args[k].f);
            nw += (int)(sizeof args[k].f / sizeof w[0]);
        } else {
            w[nw++] = args[k].i;
        }
    }
    return ((hs_fn)fn)(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11],
        w[12], w[13], w[14], w[15], w[16], w[17], w[18], w[19]);
}

void *hs_call_new(t_newmethod fn, int n, const hs_arg *args)
{
    return hs_call((void *)fn, n, args);
}

void hs_call_method(t_method fn, int n, const hs_arg *args)
{
    hs_call((void *)fn, n, args);
}
