/* tembril, a Markov note generator for Pd: it learns a transition table over the 88 piano
   notes from the notes played into it, and plays new sequences from it (the table's file is
   tembril_file.cpp). */
#include "tembril.h"
#include "tembril_sys.h"

#include <float.h>
#include <string.h>

PDHOST_EXPORT void tembril_clear(t_tembril *x);

namespace {

t_class *tembril_class;

/* Note-offs settle a recorded cell's duration within these bounds (ms). */
const float TEMBRIL_MIN_DURATION = 1.f;
const float TEMBRIL_MAX_DURATION = 10000.f;
/* What a note-on stores as its duration until its note-off arrives (ms). */
const float TEMBRIL_OPEN_DURATION = 1000.f;

/* ---- playback ---- */

/* tembril_sysrandom() * this lies in [0, 0.99999]: a draw never reaches the row's sum. */
const double TEMBRIL_DRAW_SCALE = 4.6565663091170446e-10; /* 0.99999 / 2147483647 */
/* Where a dead end waits before restarting, and where the zero-delay guard breaks a run. */
const double TEMBRIL_PAUSE = 500;
/* More choices than this in a row with a delay below 1 ms end in the pause above. */
const int TEMBRIL_MAX_ZERO_DELAYS = 100;

/* A cell's delay as the clock gets it. A delay that is not a number or below 0 means now; an
   infinite one becomes the largest finite delay, so that the host's scheduler only ever sees
   finite times. */
double tembril_clockdelay(float delay)
{
    if (!(delay > 0)) return 0;
    if (delay > FLT_MAX) return FLT_MAX;
    return delay;
}

/* What goes out of an outlet: downstream timing objects pass a duration on to the host's
   clock, so a value that is not a number leaves as 0. */
t_float tembril_outvalue(float f)
{
    return f == f ? (t_float)f : 0;
}

/* At a row with no usable weight, playback ends, or starts over from the first note. */
void tembril_deadend(t_tembril *x)
{
    if (x->restart && x->first_note >= 0) {
        x->current_note = x->first_note;
        x->current_cell = 0;
        clock_delay(x->clock, TEMBRIL_PAUSE);
    }
}

/* The sum of a row's weights, in double. */
double tembril_rowsum(const t_cell *row)
{
    double sum = 0;
    for (int k = 0; k < TEMBRIL_NOTES; k++) sum += (double)row[k].weight;
    return sum;
}

/* The column that the generator's value r chooses from a row whose weights sum to `sum`,
   above 0: the draw r * 0.99999 / (2^31 - 1) of the sum, rounded to single precision, then a
   walk that takes each weight away in turn and stops where nothing is left, a remainder of
   exactly 0 included. TEMBRIL_NOTES when the walk finds no column, which only a weight that
   is infinite or not a number brings about. Depends on nothing else. */
int tembril_draw(const t_cell *row, double sum, long r)
{
    float draw = (float)(sum * (double)r * TEMBRIL_DRAW_SCALE);
    double remainder = draw;
    int k = 0;
    while (k < TEMBRIL_NOTES) {
        remainder -= (double)row[k].weight;
        if (remainder <= 0) break;
        k++;
    }
    return k;
}

/* Draws the next note from the row of the note just emitted and schedules its tick. Two
   passes over the row: its sum, then the walk to the drawn weight. A dead end draws nothing
   from the generator. */
void tembril_choose(t_tembril *x)
{
    t_cell *row = x->cells[x->current_note];
    double sum = tembril_rowsum(row);
    if (sum <= 0) {
        tembril_deadend(x);
        return;
    }
    int k = tembril_draw(row, sum, tembril_sysrandom());
    if (k == TEMBRIL_NOTES) {
        pd_error(x, "tembril bug");
        tembril_deadend(x);
        return;
    }
    t_cell *c = &row[k];
    x->current_cell = c;
    x->current_note = k;
    if (c->delay >= 1)
        x->zero_delay_count = 0;
    else
        x->zero_delay_count++; /* not-a-number delays count here too, as delays of 0 */
    if (x->zero_delay_count > TEMBRIL_MAX_ZERO_DELAYS) {
        x->zero_delay_count = 0;
        clock_delay(x->clock, TEMBRIL_PAUSE);
    } else {
        clock_delay(x->clock, tembril_clockdelay(c->delay));
    }
}

/* Starts playback over from the first note, at once. */
void tembril_bang(t_tembril *x)
{
    if (x->first_note < 0) {
        pd_error(x, "tembril: no sequence");
        return;
    }
    x->current_note = x->first_note;
    x->current_cell = 0;
    x->interrupts++;
    clock_delay(x->clock, 0);
}

void tembril_stop(t_tembril *x)
{
    x->interrupts++;
    clock_unset(x->clock);
}

/* Emits one note right to left (duration, velocity, note number), then chooses the next.
   Downstream objects run inside the emissions; if one of them sends bang, stop or clear,
   that message decides what happens next, and no choice is made here. */
void tembril_tick(t_tembril *x)
{
    unsigned interrupts = x->interrupts;
    float duration, velocity;
    int note;
    if (x->current_cell) {
        duration = x->current_cell->duration;
        velocity = x->current_cell->velocity;
        note = x->current_note;
    } else {
        duration = x->first_duration;
        velocity = x->first_velocity;
        note = x->first_note;
    }
    outlet_float(x->duration_outlet, tembril_outvalue(duration));
    outlet_float(x->velocity_outlet, tembril_outvalue(velocity));
    outlet_float(x->note_outlet, (t_float)(note + TEMBRIL_LOWEST));
    if (x->interrupts == interrupts) tembril_choose(x);
}

/* ---- the class and recording ---- */

void *tembril_new(void)
{
    t_tembril *x = (t_tembril *)pd_new(tembril_class);
    x->clock = clock_new(x, (t_method)tembril_tick);
    floatinlet_new(&x->obj, &x->inlet_velocity);
    x->note_outlet = outlet_new(&x->obj, &s_float);
    x->velocity_outlet = outlet_new(&x->obj, &s_float);
    x->duration_outlet = outlet_new(&x->obj, &s_float);
    x->restart = 0;
    x->resttime = 2000;
    x->maxdiff = 50;
    x->inlet_velocity = 0;
    x->canvas = canvas_getcurrent();
    tembril_clear(x);
    return x;
}

void tembril_free(t_tembril *x)
{
    clock_free(x->clock);
}

void tembril_record(t_tembril *x)
{
    x->record = 1;
}

void tembril_stoprec(t_tembril *x)
{
    x->record = 0;
}

void tembril_resttime(t_tembril *x, t_floatarg f)
{
    x->resttime = (float)f;
}

void tembril_maxdiff(t_tembril *x, t_floatarg f)
{
    x->maxdiff = (float)f;
}

void tembril_restart(t_tembril *x, t_floatarg f)
{
    x->restart = pdhost_trunc((float)f);
}

void tembril_print(t_tembril *x)
{
    post("record %d restart %d maxdiff %f resttime %f", x->record, x->restart,
         (double)x->maxdiff, (double)x->resttime);
}

/* A note-on of note index n with velocity v: the first note since clear only marks where
   playback starts; later ones link the previous note-on to this one unless a rest lies
   between them. */
void tembril_noteon(t_tembril *x, int n, float v)
{
    double now = clock_getlogicaltime();
    if (x->first_note < 0) {
        x->first_note = n;
        x->first_velocity = v;
        x->first_duration = TEMBRIL_OPEN_DURATION;
        x->first_onset_time = now;
        x->first_open = 1;
    } else {
        float e = pdhost_msince(x->last_onset_time);
        if (e < x->resttime) {
            if (x->last_note < 0 || x->last_note >= TEMBRIL_NOTES) {
                pd_error(x, "tembril bug 2");
                return;
            }
            t_cell *c = &x->cells[x->last_note][n];
            c->weight = v;
            c->velocity = v;
            c->duration = TEMBRIL_OPEN_DURATION;
            c->delay = e < x->maxdiff ? 0 : e;
            x->pending[n].cell = c;
            x->pending[n].onset_time = now;
        }
    }
    x->last_note = n;
    x->last_onset_time = now;
}

/* A note-off of note index n: it closes the first note's duration if that is still open,
   whatever note it belongs to, and settles the cell that waits for n. */
void tembril_noteoff(t_tembril *x, int n)
{
    if (x->first_open) {
        x->first_duration = pdhost_msince(x->first_onset_time);
        x->first_onset_time = 0;
        x->first_open = 0;
    }
    t_pending *p = &x->pending[n];
    if (p->cell) {
        float d = pdhost_msince(p->onset_time);
        if (d > TEMBRIL_MAX_DURATION)
            d = TEMBRIL_MAX_DURATION;
        else if (d < TEMBRIL_MIN_DURATION)
            d = TEMBRIL_MIN_DURATION;
        p->cell->duration = d;
        p->cell = 0;
    }
}

/* A note number on the left inlet; its velocity arrived on the right inlet before it. */
void tembril_float(t_tembril *x, t_floatarg f)
{
    if (!x->record) return;
    int note = pdhost_trunc((float)f);
    if (note < TEMBRIL_LOWEST || note >= TEMBRIL_LOWEST + TEMBRIL_NOTES) return;
    float v = (float)x->inlet_velocity;
    if (v == 0)
        tembril_noteoff(x, note - TEMBRIL_LOWEST);
    else
        tembril_noteon(x, note - TEMBRIL_LOWEST, v);
}

} // namespace

/* Forgets the table and the first note, and ends recording and playback. Exported: other
   code in the patch's process may empty an instance directly. */
PDHOST_EXPORT void tembril_clear(t_tembril *x)
{
    x->record = 0;
    memset(x->cells, 0, sizeof x->cells);
    for (int i = 0; i < TEMBRIL_NOTES; i++) x->pending[i].cell = 0;
    x->current_cell = 0;
    x->current_note = 0;
    x->last_note = 0;
    x->first_note = -1;
    x->zero_delay_count = 0;
    x->last_onset_time = 0;
    x->first_velocity = 0;
    x->first_duration = 0;
    x->first_onset_time = 0;
    x->first_open = 0;
    x->interrupts++;
    clock_unset(x->clock);
}

PDHOST_EXPORT void tembril_setup(void)
{
    tembril_class = class_new(gensym("tembril"), (t_newmethod)tembril_new,
                              (t_method)tembril_free, sizeof(t_tembril), CLASS_DEFAULT, A_NULL);
    class_addbang(tembril_class, (t_method)tembril_bang);
    class_doaddfloat(tembril_class, (t_method)tembril_float);
    class_addmethod(tembril_class, (t_method)tembril_print, gensym("print"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_clear, gensym("clear"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_record, gensym("record"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_stoprec, gensym("stoprec"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_stop, gensym("stop"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_resttime, gensym("resttime"), A_FLOAT, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_resttime, gensym("set"), A_FLOAT, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_maxdiff, gensym("maxdiff"), A_FLOAT, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_restart, gensym("restart"), A_FLOAT, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_write, gensym("write"), A_SYMBOL, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_read, gensym("read"), A_SYMBOL, A_NULL);
}
