/* counter: a small Pd external as the developer of another library writes one, which the
   README's section on testing an external with pdrun builds and checks. A float sets the
   count, a bang sends it out of the outlet and counts on by the step (creation argument). */
#include "m_pd.h"

static t_class *counter_class;

typedef struct _counter {
    t_object x_obj;
    t_float count, step;
    t_outlet *out;
} t_counter;

static void counter_bang(t_counter *x)
{
    outlet_float(x->out, x->count);
    x->count += x->step;
}

static void counter_float(t_counter *x, t_floatarg f)
{
    x->count = f;
}

static void *counter_new(t_floatarg step)
{
    t_counter *x = (t_counter *)pd_new(counter_class);
    x->count = 0;
    x->step = step != 0 ? step : 1;
    x->out = outlet_new(&x->x_obj, &s_float);
    return x;
}

void counter_setup(void)
{
    counter_class = class_new(gensym("counter"), (t_newmethod)counter_new, 0, sizeof(t_counter), CLASS_DEFAULT,
                              A_DEFFLOAT, 0);
    class_addbang(counter_class, counter_bang);
    class_addfloat(counter_class, counter_float);
}
