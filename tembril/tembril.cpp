/* tembril, a Markov note generator for Pd: the class, its parameters, and the learning of a
   transition table over the 88 piano notes from the notes played into it. */
#include "tembril.h"

#include <string.h>

static t_class *tembril_class;

namespace {

/* Note-offs settle a recorded cell's duration within these bounds (ms). */
const float TEMBRIL_MIN_DURATION = 1.f;
const float TEMBRIL_MAX_DURATION = 10000.f;
/* What a note-on stores as its duration until its note-off arrives (ms). */
const float TEMBRIL_OPEN_DURATION = 1000.f;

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
    x->restart = pdhost_trunc(f);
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
    if (x->first_onset_time != 0) {
        x->first_duration = pdhost_msince(x->first_onset_time);
        x->first_onset_time = 0;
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
    int note = pdhost_trunc(f);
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
void tembril_clear(t_tembril *x)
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
