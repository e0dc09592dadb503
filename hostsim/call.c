/* Calls a plug-in method the way Pd does: pointer-sized arguments and float arguments are
   passed separately, so one call shape serves every method signature on x86-64 and arm64. */
#include <m_pd.h>

typedef void *(*hs_newfn)(t_int, t_int, t_int, t_int, t_int, t_int,
    t_floatarg, t_floatarg, t_floatarg, t_floatarg, t_floatarg);
typedef void (*hs_methfn)(t_int, t_int, t_int, t_int, t_int, t_int,
    t_floatarg, t_floatarg, t_floatarg, t_floatarg, t_floatarg);

void *hs_call_new(t_newmethod fn, int nint, const t_int *ints, int nfloat, const t_floatarg *floats)
{
    t_int a[6] = {0, 0, 0, 0, 0, 0};
    t_floatarg f[5] = {0, 0, 0, 0, 0};
    int i;
    for (i = 0; i < nint && i < 6; i++) a[i] = ints[i];
    for (i = 0; i < nfloat && i < 5; i++) f[i] = floats[i];
    return ((hs_newfn)fn)(a[0], a[1], a[2], a[3], a[4], a[5], f[0], f[1], f[2], f[3], f[4]);
}

void hs_call_method(t_method fn, int nint, const t_int *ints, int nfloat, const t_floatarg *floats)
{
    t_int a[6] = {0, 0, 0, 0, 0, 0};
    t_floatarg f[5] = {0, 0, 0, 0, 0};
    int i;
    for (i = 0; i < nint && i < 6; i++) a[i] = ints[i];
    for (i = 0; i < nfloat && i < 5; i++) f[i] = floats[i];
    ((hs_methfn)fn)(a[0], a[1], a[2], a[3], a[4], a[5], f[0], f[1], f[2], f[3], f[4]);
}
