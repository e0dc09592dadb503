/* tembril's playback: a walk over the transition table as a Markov chain, one note per clock
   tick, the next note drawn from the current note's row in proportion to the weights. */
#include "tembril.h"

#include <float.h>
#include <stdlib.h>

namespace {

/* random() * this lies in [0, 0.99999]: a draw never reaches the row's sum. */
const double TEMBRIL_DRAW_SCALE = 4.6565663091170446e-10; /* 0.99999 / 2147483647 */
/* Where a dead end waits before restarting, and where the zero-delay guard breaks a run. */
const double TEMBRIL_PAUSE = 500;
/* More choices than this in a row with a delay below 1 ms end in the pause above. */
const int TEMBRIL_MAX_ZERO_DELAYS = 100;

/* A cell's delay as the clock gets it. A delay that is not a number (a table file can hold
   one) or below 0 means now; an infinite one becomes the largest finite delay, so that the
   host's scheduler only ever sees finite times. */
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

/* Draws the next note from the row of the note just emitted and schedules its tick. Two
   passes over the row: its sum, then the walk to the drawn weight. */
void tembril_choose(t_tembril *x)
{
    t_cell *row = x->cells[x->current_note];
    double sum = 0;
    for (int k = 0; k < TEMBRIL_NOTES; k++) sum += (double)row[k].weight;
    if (sum <= 0) {
        tembril_deadend(x);
        return;
    }
    float draw = (float)(sum * (double)random() * TEMBRIL_DRAW_SCALE);
    double remainder = draw;
    int k = 0;
    while (k < TEMBRIL_NOTES) {
        remainder -= (double)row[k].weight;
        if (remainder <= 0) break;
        k++;
    }
    if (k == TEMBRIL_NOTES) {
        /* only a weight that is infinite or not a number gets here */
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

} // namespace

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
