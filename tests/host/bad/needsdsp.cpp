/* A plug-in that needs a host function the headless host does not provide (dsp_add, for a
   signal object), so that loading it shows how the host names what is missing. */
#include "pdhost.h"

namespace {

t_class *needsdsp_class;

t_int *needsdsp_perform(t_int *w)
{
    return w + 2;
}

void needsdsp_dsp(t_object *x, t_signal **sp)
{
    dsp_add(needsdsp_perform, 1, x);
    (void)sp;
}

void *needsdsp_new(void)
{
    return pd_new(needsdsp_class);
}

} // namespace

PDHOST_EXPORT void needsdsp_setup(void)
{
    needsdsp_class = class_new(gensym("needsdsp"), (t_newmethod)needsdsp_new, 0, sizeof(t_object), CLASS_DEFAULT, A_NULL);
    class_addmethod(needsdsp_class, (t_method)needsdsp_dsp, gensym("dsp"), A_CANT, A_NULL);
}
