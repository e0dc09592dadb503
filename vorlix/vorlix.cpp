/* vorlix: a bank of up to 48 voices reported as (index, pitch) pairs, with voice allocation,
   timed slides in three patterns and a skewed play-out, all on one clock per instance. */
#include "pdhost.h"

#include <float.h>
#include <math.h>

namespace {

const int VORLIX_MAXVOICES = 48;

/* Instance states; print shows these numbers, so they are part of the interface. */
const int VORLIX_IDLE = 0;
const int VORLIX_ALLOCATE = 1;
const int VORLIX_SKEW = 11;
const int VORLIX_STAGGERED = 12;
const int VORLIX_VOICEWISE = 13;
const int VORLIX_TOGETHER = 14;

const double VORLIX_TICK_MS = 25.0;          /* tick period of staggered and all-together slides */
const double VORLIX_VOICEWISE_TICK_MS = 15.0; /* tick period of voice-by-voice slides */
const int VORLIX_MIN_MSEC = 10;               /* least slide duration and skew gap */

struct t_vorlix {
    t_object header;
    t_outlet *pitch_outlet; /* right */
    t_outlet *index_outlet; /* left */
    t_clock *clock;
    int state;
    double start_time;      /* logical time the last slide began; only handed back to the host */
    float msec;             /* slide duration (whole ms, >= 10) or skew gap (>= 10, fraction kept) */
    int voice_count;        /* 1..48, fixed at creation */
    int next_voice;
    float current[VORLIX_MAXVOICES]; /* held pitches; 0 = silent / free */
    float target[VORLIX_MAXVOICES];  /* pitches the running slide moves to */
};

t_class *vorlix_class;

/* ---- output ---- */

/* The one way out: pitch on the right, then the index on the left, which fires downstream. */
void vorlix_emit(t_vorlix *x, float index, float pitch)
{
    outlet_float(x->pitch_outlet, pitch);
    outlet_float(x->index_outlet, index);
}

/* ---- glide arithmetic ---- */

/* The pitch part / whole of the way from `from` to `to`, in double precision.  Infinite
   pitches can leave the formula without a value (inf * 0, inf - inf); the voice then stays
   at its starting pitch rather than sending out a NaN it was never given. */
double vorlix_between(float from, float to, double part, double whole)
{
    double v = from + ((double)to - from) * part / whole;
    return isnan(v) ? from : v;
}

/* Truncation toward zero of a pitch that goes out as a float.  A float that large is already
   whole, so nothing saturates; -0 becomes 0 as an integer would; NaN gives 0 as everywhere. */
float vorlix_whole(double v)
{
    if (isnan(v)) return 0;
    return (float)(trunc(v) + 0.0);
}

/* The skew delay as the clock gets it: an infinite gap waits as long as the largest finite
   one, so the expiry stays a time every host can order, and still replaces a pending one. */
double vorlix_gap_delay(float msec)
{
    return msec > FLT_MAX ? (double)FLT_MAX : (double)msec;
}

/* ---- the tick ---- */

/* End of a slide: the voices take their targets without output; nothing more is scheduled. */
void vorlix_complete(t_vorlix *x)
{
    for (int j = 0; j < x->voice_count; j++) x->current[j] = x->target[j];
}

/* Skew: silent voices go out as 0 together with the next sounding voice, which then waits
   the gap.  The gap is read again after the emission, as a message in between may set it. */
void vorlix_tick_skew(t_vorlix *x, int n, int i)
{
    for (; i < n; i++) {
        if (x->current[i] == 0) {
            vorlix_emit(x, (float)i, 0);
            continue;
        }
        vorlix_emit(x, (float)i, x->current[i]);
        x->next_voice = i + 1;
        clock_delay(x->clock, vorlix_gap_delay(x->msec));
        return;
    }
}

/* Both sequential patterns: voices from i on whose slot (i + 1) durations has passed get
   their targets.  Returns the first voice still moving, or -1 when `silence_ends` and a
   silent voice is met, which ends the slide. */
int vorlix_arrivals(t_vorlix *x, int n, int i, float elapsed, float msec, bool silence_ends)
{
    while (i < n && elapsed > (i + 1) * (double)msec) {
        if (silence_ends && x->current[i] == 0) return -1;
        vorlix_emit(x, (float)i, x->target[i]);
        x->next_voice = ++i;
    }
    return i;
}

/* Staggered: every voice moves from the start, voice j arriving after (j + 1) durations;
   pitches in motion are truncated toward zero.  A silent voice ends the slide. */
void vorlix_tick_staggered(t_vorlix *x, int n, int i, float elapsed, float msec)
{
    i = vorlix_arrivals(x, n, i, elapsed, msec, true);
    if (i < 0 || i >= n || x->current[i] == 0) {
        vorlix_complete(x);
        return;
    }
    for (int j = i; j < n && x->current[j] != 0; j++) {
        float to = x->target[j];
        float v = to == 0 ? 0 : vorlix_whole(vorlix_between(x->current[j], to, elapsed, (j + 1) * (double)msec));
        vorlix_emit(x, (float)j, v);
    }
    clock_delay(x->clock, VORLIX_TICK_MS);
}

/* Voice by voice: voice i moves while elapsed runs from i to i + 1 durations.  Voices whose
   slot has passed get their targets, silent or not. */
void vorlix_tick_voicewise(t_vorlix *x, int n, int i, float elapsed, float msec)
{
    i = vorlix_arrivals(x, n, i, elapsed, msec, false);
    if (i >= n || x->current[i] == 0) {
        vorlix_complete(x);
        return;
    }
    float to = x->target[i];
    float v = to == 0 ? 0 : (float)vorlix_between(x->current[i], to, elapsed - i * (double)msec, msec);
    vorlix_emit(x, (float)i, v);
    clock_delay(x->clock, VORLIX_VOICEWISE_TICK_MS);
}

/* All together: every voice sounding at both ends moves over one duration. */
void vorlix_tick_together(t_vorlix *x, int n, float elapsed, float msec)
{
    if (elapsed >= msec) {
        vorlix_complete(x);
        return;
    }
    for (int j = 0; j < n; j++) {
        float from = x->current[j], to = x->target[j];
        if (from != 0 && to != 0) vorlix_emit(x, (float)j, (float)vorlix_between(from, to, elapsed, msec));
    }
    clock_delay(x->clock, VORLIX_TICK_MS);
}

/* The clock callback, also run at once by slide and skew.  State, voice, elapsed time and
   duration are taken once here: messages that arrive during an emission change what the
   next tick does, while the voices' pitches are read afresh for each voice. */
void vorlix_tick(t_vorlix *x)
{
    int n = x->voice_count, i = x->next_voice, state = x->state;
    float msec = x->msec;
    float elapsed = pdhost_msince(x->start_time);
    switch (state) {
    case VORLIX_SKEW: vorlix_tick_skew(x, n, i); break;
    case VORLIX_STAGGERED: vorlix_tick_staggered(x, n, i, elapsed, msec); break;
    case VORLIX_VOICEWISE: vorlix_tick_voicewise(x, n, i, elapsed, msec); break;
    case VORLIX_TOGETHER: vorlix_tick_together(x, n, elapsed, msec); break;
    default: break;
    }
}

/* ---- creation ---- */

void *vorlix_new(t_floatarg count)
{
    int n = pdhost_trunc((float)count);
    if (n < 1 || n > VORLIX_MAXVOICES) n = VORLIX_MAXVOICES;
    t_vorlix *x = (t_vorlix *)pd_new(vorlix_class);
    x->index_outlet = outlet_new(&x->header, &s_float);
    x->pitch_outlet = outlet_new(&x->header, &s_float);
    x->clock = clock_new(x, (t_method)vorlix_tick);
    x->state = VORLIX_IDLE;
    for (int j = 0; j < VORLIX_MAXVOICES; j++) x->current[j] = x->target[j] = 0;
    x->voice_count = n;
    return x;
}

void vorlix_free(t_vorlix *x)
{
    clock_free(x->clock);
}

/* ---- immediate messages ---- */

void vorlix_bang(t_vorlix *x)
{
    for (int i = 0; i < x->voice_count; i++) vorlix_emit(x, (float)i, x->current[i]);
}

/* Allocation: a new pitch takes the lowest free voice.  The voice is claimed before the
   emission, so the same pitch arriving back meanwhile finds it held. */
void vorlix_float(t_vorlix *x, t_floatarg input)
{
    float pitch = (float)input;
    if (x->state != VORLIX_ALLOCATE) return;
    for (int i = 0; i < x->voice_count; i++)
        if (x->current[i] == pitch) return;
    for (int i = 0; i < x->voice_count; i++) {
        if (x->current[i] == 0) {
            x->current[i] = pitch;
            vorlix_emit(x, (float)i, pitch);
            return;
        }
    }
}

void vorlix_set(t_vorlix *x, t_symbol *, int argc, t_atom *argv)
{
    int n = argc < x->voice_count ? argc : x->voice_count;
    for (int i = 0; i < n; i++) x->current[i] = (float)atom_getfloat(argv + i);
    for (int i = n; i < x->voice_count; i++) x->current[i] = 0;
}

void vorlix_mode(t_vorlix *x, t_floatarg value)
{
    float mode = (float)value;
    if (mode == 0) x->state = VORLIX_IDLE;
    else if (mode == 1) x->state = VORLIX_ALLOCATE;
    else pdhost_error("vorlix_mode: unsupported mode %f\n", (double)mode);
}

void vorlix_stop(t_vorlix *x)
{
    clock_unset(x->clock);
    x->state = VORLIX_IDLE;
}

/* Pitches are shown truncated to int: beyond the int range they saturate, NaN shows as 0. */
void vorlix_print(t_vorlix *x)
{
    post("vorlix: mode %d:", x->state);
    for (int i = 0; i < x->voice_count; i++)
        if (x->current[i] != 0) post("%d\t%d", i, pdhost_trunc(x->current[i]));
}

/* ---- timed messages ---- */

/* slide MODE MSEC PITCH...: mode 2 voice by voice, 3 all together, anything else staggered. */
void vorlix_slide(t_vorlix *x, t_symbol *, int argc, t_atom *argv)
{
    if (argc < 3 || argv[0].a_type != A_FLOAT || argv[1].a_type != A_FLOAT) {
        post("vorlix: usage: gliss <mode> <msec> <pitch1> ...");
        return;
    }
    int mode = pdhost_trunc((float)atom_getfloatarg(0, argc, argv));
    int duration = pdhost_trunc((float)atom_getfloatarg(1, argc, argv));
    x->state = mode == 2 ? VORLIX_VOICEWISE : mode == 3 ? VORLIX_TOGETHER : VORLIX_STAGGERED;
    if (duration < VORLIX_MIN_MSEC) duration = VORLIX_MIN_MSEC;
    x->msec = (float)duration;
    x->next_voice = 0;
    x->start_time = clock_getlogicaltime();
    int m = argc - 2 < x->voice_count ? argc - 2 : x->voice_count;
    for (int i = 0; i < m; i++) x->target[i] = (float)atom_getfloat(argv + i + 2);
    for (int i = m; i < x->voice_count; i++) x->target[i] = 0;
    vorlix_tick(x);
}

/* skew GAP: play the held pitches out one sounding voice per gap.  A gap below 10 ms, or
   one that is not a number (it would reach the clock as a NaN delay), becomes 10. */
void vorlix_skew(t_vorlix *x, t_floatarg value)
{
    float gap = (float)value;
    x->msec = gap >= VORLIX_MIN_MSEC ? gap : (float)VORLIX_MIN_MSEC;
    x->next_voice = 0;
    x->state = VORLIX_SKEW;
    vorlix_tick(x);
}

} // namespace

PDHOST_EXPORT void vorlix_setup(void)
{
    vorlix_class = class_new(gensym("vorlix"), (t_newmethod)vorlix_new, (t_method)vorlix_free,
                             sizeof(t_vorlix), CLASS_DEFAULT, A_DEFFLOAT, A_NULL);
    class_addbang(vorlix_class, (t_method)vorlix_bang);
    class_doaddfloat(vorlix_class, (t_method)vorlix_float);
    class_addmethod(vorlix_class, (t_method)vorlix_print, gensym("print"), A_NULL);
    class_addmethod(vorlix_class, (t_method)vorlix_stop, gensym("stop"), A_NULL);
    class_addmethod(vorlix_class, (t_method)vorlix_set, gensym("set"), A_GIMME, A_NULL);
    class_addmethod(vorlix_class, (t_method)vorlix_slide, gensym("slide"), A_GIMME, A_NULL);
    class_addmethod(vorlix_class, (t_method)vorlix_mode, gensym("mode"), A_FLOAT, A_NULL);
    class_addmethod(vorlix_class, (t_method)vorlix_skew, gensym("skew"), A_FLOAT, A_NULL);
}
