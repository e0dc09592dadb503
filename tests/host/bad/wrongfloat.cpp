/* A plug-in built for the other float size than the host's (WRONGFLOAT_SIZE, set by the
   build), so that loading it shows the host refusing its class. */
#undef PD_FLOATSIZE
#define PD_FLOATSIZE WRONGFLOAT_SIZE
#include "pdhost.h"

namespace {

t_class *wrongfloat_class;

void *wrongfloat_new(void)
{
    return pd_new(wrongfloat_class);
}

} // namespace

PDHOST_EXPORT void wrongfloat_setup(void)
{
    wrongfloat_class = class_new(gensym("wrongfloat"), (t_newmethod)wrongfloat_new, 0, sizeof(t_object), CLASS_DEFAULT, A_NULL);
}
