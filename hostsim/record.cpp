/* The bottom of the headless host: the one state record, the guard that tells plug-in code
   from host code, and the event record every other part writes what happened into. */
#include "internal.h"

namespace hs {
HsState &state = *new HsState;

PluginCode::PluginCode(const void *ctx, const char *what, const char *cls)
    : saved(counting), saved_ctx(state.context), saved_what(state.call.what), saved_class(state.call.cls)
{
    state.context = ctx;
    state.call.what = what;
    state.call.cls = cls;
    counting = 1;
}
PluginCode::~PluginCode()
{
    counting = saved;
    state.context = saved_ctx;
    state.call.what = saved_what;
    state.call.cls = saved_class;
}

/* An event names the instance it is about as it is named when the event happens, so the
   record finds instances itself. */
HsInstance *instance(const void *x)
{
    for (HsInstance *in : state.run.instances)
        if (in->x == x) return in;
    return nullptr;
}

void record(hostsim::Kind kind, const void *object, const std::string &text)
{
    if (state.run.stopped) return;
    hostsim::Event e{kind, state.run.now / hostsim::TIME_UNITS_PER_MS, object, -1, nullptr, {}, text, hostsim::name_of(object)};
    if (kind == hostsim::Kind::HostError) state.run.host_errors++;
    keep(e);
}

/* The sink is the control side's code, though it runs inside plug-in calls: what it
   allocates is not the plug-in's. */
void keep(const hostsim::Event &e)
{
    if (!state.event_sink) {
        state.run.events.push_back(e);
        return;
    }
    HostCode host;
    state.event_sink(e);
}

void fatal(const void *object, const std::string &text)
{
    record(hostsim::Kind::HostError, object, text);
    state.run.stopped = true;
}

} // namespace hs

using namespace hs;

namespace hostsim {

std::string name_of(const void *x)
{
    HsInstance *in = instance(x);
    return in && !in->name.empty() ? in->name : "-";
}

const std::vector<Event> &events()
{
    return state.run.events;
}

void on_event(std::function<void(const Event &)> fn)
{
    state.event_sink = std::move(fn);
}

std::vector<Event> take_events()
{
    std::vector<Event> out;
    out.swap(state.run.events);
    return out;
}

void clear_events()
{
    state.run.events.clear();
}

int host_errors()
{
    return state.run.host_errors;
}

bool stopped()
{
    return state.run.stopped;
}

long allocations()
{
    return hs::allocs;
}

void reset_allocations()
{
    hs::allocs = 0;
}

/* Read from a crash handler: plain pointers to text that lives as long as the call. */
bool plugin_call(const char **what, const char **cls)
{
    if (!state.call.what) return false;
    *what = state.call.what;
    *cls = state.call.cls ? state.call.cls : "?";
    return true;
}

} // namespace hostsim
