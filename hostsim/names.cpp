/* The names objects bind to: each symbol's s_thing points at the one object bound, or at
   the host's list of several (class bindlist), which the dispatcher passes messages through. */
#include "internal.h"

using namespace hs;

static _class make_host_class(const char *name)
{
    _class c{};
    c.name = gensym(name);
    return c;
}
/* The class of the host's own list objects, fixed from the start. */
static _class bindlist_class_record = make_host_class("bindlist");
t_class *hs::bindlist_class = &bindlist_class_record;

/* s_thing after a change: nothing, the one object bound, or the list of several. */
static void update_thing(t_symbol *s)
{
    std::vector<t_pd *> &v = state.run.bound[s];
    if (v.empty()) {
        s->s_thing = nullptr;
    } else if (v.size() == 1) {
        s->s_thing = v[0];
    } else {
        HsBindlist *&b = state.bindlists[s];
        if (!b) b = new HsBindlist{bindlist_class, s};
        s->s_thing = &b->pd;
    }
}

bool hs::bound_object(const void *x)
{
    for (const auto &a : state.run.arrays)
        if (&a->pd == x) return true;
    for (const auto &b : state.bindlists)
        if (&b.second->pd == x) return true;
    return false;
}

/* An instance freed while bound would leave its name pointing at freed memory. */
void hs::check_unbound(const void *x)
{
    for (auto &b : state.run.bound) {
        std::vector<t_pd *> &v = b.second;
        for (size_t i = v.size(); i-- > 0;) {
            if (v[i] != x) continue;
            record(hostsim::Kind::HostError, x,
                   hostsim::name_of(x) + " freed while bound to '" + b.first->s_name + "'; unbound");
            v.erase(v.begin() + (long)i);
            update_thing(b.first);
        }
    }
}

extern "C" {

void pd_bind(t_pd *x, t_symbol *s)
{
    HostCode host;
    state.run.bound[s].push_back(x);
    update_thing(s);
}

void pd_unbind(t_pd *x, t_symbol *s)
{
    HostCode host;
    auto &v = state.run.bound[s];
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == x) { v.erase(v.begin() + (long)i); break; }
    update_thing(s);
}

t_pd *pd_findbyclass(t_symbol *s, const t_class *c)
{
    HostCode host;
    if (!s->s_thing) return nullptr;
    if (*s->s_thing != bindlist_class) return *s->s_thing == c ? s->s_thing : nullptr;
    auto it = state.run.bound.find(s);
    if (it == state.run.bound.end()) return nullptr;
    t_pd *found = nullptr;
    int n = 0;
    for (t_pd *x : it->second) {
        if (*x == c) {
            if (!found) found = x;
            n++;
        }
    }
    if (n > 1) record(hostsim::Kind::Post, state.context, std::string("warning: ") + s->s_name + ": multiply defined");
    return found;
}

} // extern "C"
