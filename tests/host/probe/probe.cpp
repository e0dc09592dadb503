/* A plug-in of the tests' own, loaded like the real ones, whose methods exercise each
   behaviour of the host that the externals rely on. */
#include "pdhost.h"

namespace {

struct t_probe {
    t_object header;
    t_outlet *out;
    t_clock *clock;
    t_float stored;
};

t_class *probe_class;

void probe_tick(t_probe *x)
{
    outlet_symbol(x->out, gensym("tick"));
}

void *probe_new(t_floatarg f)
{
    t_probe *x = (t_probe *)pd_new(probe_class);
    x->out = outlet_new(&x->header, &s_float);
    floatinlet_new(&x->header, &x->stored);
    x->clock = clock_new(x, (t_method)probe_tick);
    x->stored = f;
    return x;
}

void probe_free(t_probe *x)
{
    clock_free(x->clock);
}

void probe_float(t_probe *x, t_floatarg f)
{
    outlet_float(x->out, x->stored);
    outlet_float(x->out, f);
}

void probe_delay(t_probe *x, t_floatarg ms)
{
    clock_delay(x->clock, ms);
}

} // namespace

PDHOST_EXPORT void probe_setup(void)
{
    probe_class = class_new(gensym("probe"), (t_newmethod)probe_new, (t_method)probe_free,
                            sizeof(t_probe), CLASS_DEFAULT, A_DEFFLOAT, A_NULL);
    class_addfloat(probe_class, probe_float);
    class_addmethod(probe_class, (t_method)probe_delay, gensym("delay"), A_FLOAT, A_NULL);
}
