/* Calls a plug-in method the way Pd does under the System V x86-64, arm64 and armv7 calling
   conventions, where integers and floats take separate register sequences: the integers in
   their order, then the floats in theirs, give every signature one call shape. */
#include "call.h"

typedef void *(*hs_fn)(t_int, t_int, t_int, t_int, t_int, t_int, t_int, t_int, t_int, t_int,
    t_floatarg, t_floatarg, t_floatarg, t_floatarg, t_floatarg, t_floatarg, t_floatarg, t_floatarg);

static void *hs_call(void *fn, int n, const hs_arg *args)
{
    t_int a[HS_MAX_ARGS] = {0};
    t_floatarg f[8] = {0};
    int ni = 0, nf = 0, k;
    for (k = 0; k < n && k < HS_MAX_ARGS; k++) {
        if (args[k].isfloat) {
            if (nf < 8) f[nf++] = args[k].f;
        } else {
            a[ni++] = args[k].i;
        }
    }
    return ((hs_fn)fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
        f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
}

void *hs_call_new(t_newmethod fn, int n, const hs_arg *args)
{
    return hs_call((void *)fn, n, args);
}

void hs_call_method(t_method fn, int n, const hs_arg *args)
{
    hs_call((void *)fn, n, args);
}
