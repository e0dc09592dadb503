/* Calls a plug-in method under the Win64 calling convention, where each argument takes the
   slot of its position: the first four in RCX, RDX, R8, R9 or XMM0 to XMM3 by their type,
   the rest on the stack, 8 bytes each. So the call follows the declared codes in order:
   one call shape for each of the 16 type patterns of the first four positions, and a float
   beyond them goes as the 8 bytes of its stack slot, the same in either type. */
#include "call.h"

#include <string.h>

#define T_I t_int
#define T_F t_floatarg
#define V_I(k) ints[k]
#define V_F(k) floats[k]
#define HS_CASE(mask, a, b, c, d)                                                             \
    case mask:                                                                               \
        return ((void *(*)(T_##a, T_##b, T_##c, T_##d, t_int, t_int, t_int, t_int, t_int,      \
            t_int))fn)(V_##a(0), V_##b(1), V_##c(2), V_##d(3), ints[4], ints[5], ints[6],       \
            ints[7], ints[8], ints[9]);

static void *hs_call(void *fn, int n, const hs_arg *args)
{
    t_int ints[HS_MAX_ARGS] = {0};
    t_floatarg floats[4] = {0};
    int mask = 0, k;
    for (k = 0; k < n && k < HS_MAX_ARGS; k++) {
        if (!args[k].isfloat) {
            ints[k] = args[k].i;
        } else if (k < 4) {
            floats[k] = args[k].f;
            mask |= 1 << k;
        } else {
            memcpy(&ints[k], &args[k].f, sizeof args[k].f); /* the low bytes of its slot */
        }
    }
    switch (mask) {
    HS_CASE(0, I, I, I, I)
    HS_CASE(1, F, I, I, I)
    HS_CASE(2, I, F, I, I)
    HS_CASE(3, F, F, I, I)
    HS_CASE(4, I, I, F, I)
    HS_CASE(5, F, I, F, I)
    HS_CASE(6, I, F, F, I)
    HS_CASE(7, F, F, F, I)
    HS_CASE(8, I, I, I, F)
    HS_CASE(9, F, I, I, F)
    HS_CASE(10, I, F, I, F)
    HS_CASE(11, F, F, I, F)
    HS_CASE(12, I, I, F, F)
    HS_CASE(13, F, I, F, F)
    HS_CASE(14, I, F, F, F)
    HS_CASE(15, F, F, F, F)
    }
    return 0;
}

void *hs_call_new(t_newmethod fn, int n, const hs_arg *args)
{
    return hs_call((void *)fn, n, args);
}

void hs_call_method(t_method fn, int n, const hs_arg *args)
{
    hs_call((void *)fn, n, args);
}
