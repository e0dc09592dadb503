/* zarvel: a spectral peak finder. A list message names two arrays holding an N-point spectrum
   and two result arrays, which receive the refined frequencies and amplitudes of its peaks. */
#include "pdhost.h"

#include <float.h>
#include <limits.h>
#include <math.h>

/* The results are specified bit for bit: every single-precision value is formed by a float
   operation or an explicit (float) cast, which rounds only when floats are not kept in x87's
   wider registers.  Refuse a build that would keep excess precision. */
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "zarvel needs float arithmetic without excess precision (SSE, not x87)"
#endif

namespace {

struct t_zarvel {
    t_object x_obj;
};

t_class *zarvel_class;

/* The pi of the gain correction: 3.14159 rounded to single, not the float nearest to pi. */
const double ZARVEL_PI = (float)3.14159;
/* Deviations beyond this many bins are not trusted, and the candidate is skipped. */
const double ZARVEL_MAXDEV = 0.7;
/* A peak must reach this fraction of the total power of the half spectrum. */
const double ZARVEL_FLOOR = 0.00001;

/* One element of a host array, as the single-precision value the computation works on
   (a no-op on a single-precision host, a rounding on a double-precision one). */
inline float zarvel_at(const t_word *v, int k)
{
    return (float)v[k].w_float;
}

/* Bin k, both parts, rounded to single and widened to double: the real and imaginary parts
   travel together in a two-lane vector, so each step of the windowed power is one packed
   operation on both. */
inline pdconfig_double2 zarvel_bin(const t_word *re, const t_word *im, int k)
{
    return pdconfig_widen2(pdconfig_pair2(re[k].w_float, im[k].w_float));
}

/* Windowed power of the bin `mid`: the Hann window applied in the frequency domain,
   mid - (left + right) / 2, formed in double and rounded to single in each part; then the
   two squares and their sum, each rounded to single. */
inline float zarvel_power(pdconfig_double2 left, pdconfig_double2 mid, pdconfig_double2 right)
{
    pdconfig_float2 ab = pdconfig_narrow2(mid - 0.5 * (left + right));
    ab = ab * ab;
    return ab[0] + ab[1];
}

/* Total power of bins 0 .. h-1, summed in ascending order in double. */
double zarvel_total(const t_word *re, const t_word *im, int h)
{
    double s = 0;
    for (int k = 0; k < h; k++) {
        double a = zarvel_at(re, k), b = zarvel_at(im, k);
        s += a * a + b * b;
    }
    return s;
}

/* A centre survives unless it falls below the threshold or fails to exceed one of its four
   neighbours.  Each test drops it only when its comparison holds, so a NaN never drops it.
   The threshold goes first: in most spectra it settles nearly every bin, predictably. */
inline bool zarvel_qualifies(float w0, float w1, float w2, float w3, float w4, float t)
{
    return !(w2 < t) && !(w2 <= w1) && !(w2 <= w3) && !(w2 <= w0) && !(w2 <= w4);
}

/* Deviation of the true peak from bin c, in bins, from the raw neighbouring bins: the real
   part of (X(c-1) - X(c+1)) / (2 X(c) - X(c-1) - X(c+1)), over the windowed power w. */
float zarvel_deviation(const t_word *re, const t_word *im, int c, float w)
{
    double rl = zarvel_at(re, c - 1), rm = zarvel_at(re, c), rr = zarvel_at(re, c + 1);
    double il = zarvel_at(im, c - 1), imid = zarvel_at(im, c), ir = zarvel_at(im, c + 1);
    double num = (rl - rr) * (2 * rm - rl - rr) + (il - ir) * (2 * imid - il - ir);
    return (float)(num / (4 * (double)w));
}

/* The inverse of the window's gain at deviation x, relative to a sinusoid centred on a bin;
   exactly 1 near the centre, where sin(p) / p would lose its accuracy. */
float zarvel_gain(float x)
{
    double p = x * ZARVEL_PI;
    if (p > -0.01 && p < 0.01) return 1;
    double sides = sin(p + ZARVEL_PI) / (p + ZARVEL_PI) + sin(p - ZARVEL_PI) / (p - ZARVEL_PI);
    return (float)(1 / (sin(p) / p + 0.5 * sides));
}

/* Fills slot `slot` with the peak centred on bin c, of windowed power w, unless its
   deviation is out of range; says whether it did. */
bool zarvel_peak(const t_word *re, const t_word *im, int c, float w, float r, float hz,
                 t_word *freq, t_word *amp, int slot)
{
    float x = zarvel_deviation(re, im, c, w);
    if (x > ZARVEL_MAXDEV || x < -ZARVEL_MAXDEV) return false;
    freq[slot].w_float = (float)((c + (double)x) * hz);
    amp[slot].w_float = (float)(sqrt((double)w) * (2 * (double)r) * zarvel_gain(x));
    return true;
}

/* Writes up to npeak peaks of the half spectrum, lowest frequency first, into freq and amp,
   and zeros into the slots left over.  One pass sums the power; a second forms each windowed
   power once, keeps the last five in a sliding window, and stops at the npeak-th peak.  The
   raw bins feeding the newest windowed power slide along too, so each is read once there. */
void zarvel_findpeaks(int npoints, const t_word *re, const t_word *im, int npeak, t_word *freq,
                      t_word *amp)
{
    float sr = sys_getsr();
    float r = (float)(1.0 / npoints);
    float hz = (float)((double)sr * r);
    int h = npoints / 2;
    float t = (float)(zarvel_total(re, im, h) * ZARVEL_FLOOR);
    int count = 0;
    if (h >= 6) {
        pdconfig_double2 bin0 = {zarvel_at(re, 0), 0}; /* bin 0's imaginary part never counts here */
        pdconfig_double2 p1 = zarvel_bin(re, im, 1), p2 = zarvel_bin(re, im, 2);
        pdconfig_double2 p3 = zarvel_bin(re, im, 3), p4 = zarvel_bin(re, im, 4);
        float w0 = 0, w1 = zarvel_power(bin0, p1, p2);
        float w2 = zarvel_power(p1, p2, p3), w3 = zarvel_power(p2, p3, p4);
        /* unrolled, the window turns by renaming instead of moving registers */
        PDCONFIG_UNROLL(4)
        for (int c = 2; c <= h - 4; c++) {
            pdconfig_double2 p5 = zarvel_bin(re, im, c + 3);
            float w4 = zarvel_power(p3, p4, p5);
            if (zarvel_qualifies(w0, w1, w2, w3, w4, t) &&
                zarvel_peak(re, im, c, w2, r, hz, freq, amp, count) && ++count == npeak)
                return;
            w0 = w1, w1 = w2, w2 = w3, w3 = w4;
            p3 = p4, p4 = p5;
        }
    }
    for (; count < npeak; count++) {
        freq[count].w_float = 0;
        amp[count].w_float = 0;
    }
}

/* An integer argument saturated into int: atom_getintarg gives a 64-bit t_int, and plain
   narrowing could wrap a huge count into a plausible one. */
int zarvel_intarg(int which, int argc, const t_atom *argv)
{
    t_int n = atom_getintarg(which, argc, argv);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return (int)n;
}

/* The element vector of the array bound to name, if it holds at least need elements;
   otherwise the console says which array failed and the result is null. */
t_word *zarvel_array(t_symbol *name, int need, t_garray **array)
{
    t_garray *a = (t_garray *)pd_findbyclass(name, garray_class);
    int n = 0;
    t_word *vec = 0;
    if (!a || !garray_getfloatwords(a, &n, &vec) || n < need) {
        pdhost_error("%s: missing or bad array", name->s_name);
        return 0;
    }
    *array = a;
    return vec;
}

/* npoints, real and imaginary array, npeak, frequency and amplitude array. */
void zarvel_list(t_zarvel *, t_symbol *, int argc, t_atom *argv)
{
    int npoints = zarvel_intarg(0, argc, argv);
    t_symbol *re_name = atom_getsymbolarg(1, argc, argv);
    t_symbol *im_name = atom_getsymbolarg(2, argc, argv);
    int npeak = zarvel_intarg(3, argc, argv);
    t_symbol *freq_name = atom_getsymbolarg(4, argc, argv);
    t_symbol *amp_name = atom_getsymbolarg(5, argc, argv);
    if (npoints < 8 || npeak < 1) {
        pdhost_error("zarvel: bad npoints or npeak");
        return;
    }
    t_garray *re_array, *im_array, *freq_array, *amp_array;
    t_word *re, *im, *freq, *amp;
    if (!(re = zarvel_array(re_name, npoints, &re_array))) return;
    if (!(im = zarvel_array(im_name, npoints, &im_array))) return;
    if (!(freq = zarvel_array(freq_name, npeak, &freq_array))) return;
    if (!(amp = zarvel_array(amp_name, npeak, &amp_array))) return;
    zarvel_findpeaks(npoints, re, im, npeak, freq, amp);
    garray_redraw(freq_array);
    garray_redraw(amp_array);
}

void *zarvel_new()
{
    return pd_new(zarvel_class);
}

} // namespace

PDHOST_EXPORT void zarvel_setup()
{
    zarvel_class = class_new(gensym("zarvel"), (t_newmethod)zarvel_new, 0, sizeof(t_zarvel),
                             CLASS_DEFAULT, A_NULL);
    class_addlist(zarvel_class, zarvel_list);
}
