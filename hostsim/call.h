/* Calling a plug-in's creator or method with its arguments in declared order, each either a
   pointer-sized integer (the object, a symbol, a count) or a float. One file per calling
   convention implements it: call_sysv.c (x86-64 System V, arm64, armv7), call_win64.c, call_i386.c (32-bit x86,
   Linux and Windows). */
#ifndef HOSTSIM_CALL_H
#define HOSTSIM_CALL_H

#include <m_pd.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Positions beyond this many are dropped: the object, then at most MAXPDARG arguments,
   or the object, selector, count and atoms of A_GIMME; creators take up to this many. */
#define HS_MAX_ARGS 10

/* Pointers travel as t_int, which the header makes pointer-sized on every system (on Win64,
   where long is 32 bits, a 64-bit integer); a build where it is not fails here. */
typedef char hs_t_int_holds_a_pointer[sizeof(t_int) == sizeof(void *) ? 1 : -1];

typedef struct hs_arg {
    int isfloat;
    t_int i;      /* when !isfloat */
    t_floatarg f; /* when isfloat */
} hs_arg;

void *hs_call_new(t_newmethod fn, int n, const hs_arg *args);
void hs_call_method(t_method fn, int n, const hs_arg *args);

#ifdef __cplusplus
}
#endif

#endif
