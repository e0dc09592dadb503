/* Clocks and logical time as the real host keeps them: one list sorted by expiry, a new
   expiry placed after every equal or earlier one, and the head fired while it is due. */
#include "internal.h"

#include <cmath>
#include <cstdio>

using namespace hs;

static void unlink(_clock *c)
{
    if (!c->pending) return;
    for (size_t i = 0; i < state.run.pending.size(); i++)
        if (state.run.pending[i] == c) { state.run.pending.erase(state.run.pending.begin() + (long)i); break; }
    c->pending = false;
}

/* The real host's insertion: walk past every clock whose expiry is not later than the new
   one. A NaN compares false with everything: a NaN expiry lands at the head, and a NaN
   already there is not later than anything, so every clock set after it lands behind it. */
static void insert(_clock *c, double settime)
{
    unlink(c);
    c->settime = settime;
    size_t pos = 0;
    if (!std::isnan(settime))
        while (pos < state.run.pending.size() && !(state.run.pending[pos]->settime > settime)) pos++;
    state.run.pending.insert(state.run.pending.begin() + (long)pos, c);
    c->pending = true;
}

/* A null clock, or one the plug-in has freed or never had: the real host would crash on
   it, so the run ends here. */
static bool live(const _clock *c, const char *what)
{
    if (!c) {
        fatal(state.context, std::string(what) + " on a null clock");
        return false;
    }
    if (state.run.live_clocks.count(c)) return !state.run.stopped;
    fatal(state.context, std::string(what) + " on a clock that was freed or never made");
    return false;
}

/* An instance being freed must have freed its clocks: a clock left pending would call into
   the freed record in the real host. The host unsets it and says so. */
void hs::check_clocks_freed(const void *owner)
{
    for (auto &owned : state.run.clocks) {
        _clock *c = owned.get();
        if (c->freed || c->owner != owner) continue;
        std::string name = hostsim::name_of(owner);
        if (c->pending) {
            record(hostsim::Kind::HostError, owner, name + " freed with its clock still set; it would fire into freed memory");
            unlink(c);
        } else {
            record(hostsim::Kind::HostError, owner, name + " freed without freeing its clock");
        }
        c->owner = nullptr; /* leaked from now on; a later record at the same address is not its owner */
    }
}

extern "C" {

t_clock *clock_new(void *owner, t_method fn)
{
    HostCode host;
    _clock *c = new _clock{owner, fn, 0, false, 1, false, false};
    state.run.clocks.emplace_back(c);
    state.run.live_clocks.insert(c);
    return c;
}

void clock_set(t_clock *x, double settime)
{
    HostCode host;
    if (!live(x, "clock_set")) return;
    if (std::isnan(settime))
        record(hostsim::Kind::HostError, state.context,
               "clock_set: time is not a number; every clock already pending is stuck behind it");
    if (settime < state.run.now) settime = state.run.now;
    insert(x, settime);
}

/* Host units in `delay` of the clock's own units (1 ms unless clock_setunit changed it). */
static double host_units(const _clock *c, double delay)
{
    double ms = c->samples ? delay * c->unit * 1000. / state.run.samplerate : delay * c->unit;
    return ms * hostsim::TIME_UNITS_PER_MS;
}

void clock_delay(t_clock *x, double delaytime)
{
    HostCode host;
    if (!live(x, "clock_delay")) return;
    double settime = state.run.now + host_units(x, delaytime);
    if (std::isnan(settime))
        record(hostsim::Kind::HostError, state.context,
               "clock_delay: delay is not a number; every clock already pending is stuck behind it");
    if (settime < state.run.now) settime = state.run.now; /* a negative delay means now; NaN stays NaN */
    insert(x, settime);
}

void clock_unset(t_clock *x)
{
    HostCode host;
    if (!live(x, "clock_unset")) return;
    unlink(x);
}

void clock_free(t_clock *x)
{
    HostCode host;
    if (!live(x, "clock_free")) return;
    unlink(x);
    state.run.live_clocks.erase(x);
    x->freed = true;
    x->owner = nullptr;
}

/* A pending clock keeps the same number of delay units still to go, in the new unit. */
void clock_setunit(t_clock *x, double timeunit, int sampflag)
{
    HostCode host;
    if (!live(x, "clock_setunit")) return;
    double left = x->pending ? (x->settime - state.run.now) / host_units(x, 1) : 0;
    x->unit = timeunit;
    x->samples = sampflag != 0;
    if (x->pending) insert(x, state.run.now + host_units(x, left));
}

double clock_getlogicaltime(void)
{
    return state.run.now;
}

double clock_getsystime(void)
{
    return state.run.now;
}

double clock_gettimesince(double prevsystime)
{
    return (state.run.now - prevsystime) / hostsim::TIME_UNITS_PER_MS;
}

double clock_gettimesincewithunits(double prevsystime, double units, int sampflag)
{
    double ms = (state.run.now - prevsystime) / hostsim::TIME_UNITS_PER_MS;
    if (sampflag) return ms * state.run.samplerate / 1000. / (units > 0 ? units : 1);
    return ms / (units > 0 ? units : 1);
}

double clock_getsystimeafter(double delaytime)
{
    return state.run.now + delaytime * hostsim::TIME_UNITS_PER_MS;
}

} // extern "C"

/* Fires, in list order, every clock due up to `end` (host units), or only before it when
   `before`; then the time is `end`. A run that a HOST ERROR ended stays where it stopped. */
void hs::run_clocks(double end, bool before)
{
    while (!state.run.stopped && !state.run.pending.empty() &&
           (before ? state.run.pending.front()->settime < end : state.run.pending.front()->settime <= end)) {
        _clock *c = state.run.pending.front();
        state.run.pending.erase(state.run.pending.begin());
        c->pending = false;
        if (c->settime > state.run.now) state.run.now = c->settime;
        pd_maininstance.pd_systime = state.run.now;
        HsInstance *owner = instance(c->owner);
        PluginCode plug(c->owner, "clock", owner ? class_getname(owner->cls) : "?");
        hs_arg a = hs_int((t_int)c->owner);
        hs_call_method(c->fn, 1, &a);
    }
    if (state.run.stopped) return;
    state.run.now = end;
    pd_maininstance.pd_systime = end;
}
