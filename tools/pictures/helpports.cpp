/* Counts a box's inlets and outlets as Pd would make them: a class that is not vanilla is
   created on the headless host and asked; subpatches count their inlet and outlet boxes. */
#include "helpports.h"

#include "hostsim.h"
#include "vanilla.h"

using pdpatch::Box;
using pdpatch::BoxKind;

static std::string args_of(const Box &b)
{
    std::string s;
    for (size_t i = 1; i < b.text.size(); i++) s += (i > 1 ? " " : "") + b.text[i];
    return s;
}

bool help_ports(const Box &b, pdlayout::Ports *out)
{
    *out = pdlayout::Ports{};
    switch (b.kind) {
    case BoxKind::Message:
    case BoxKind::Atom: *out = {1, 1}; return true;
    case BoxKind::Comment:
    case BoxKind::Graph: return true;
    case BoxKind::Subpatch:
        for (const Box &in : b.inner->boxes) {
            if (in.cls() == "inlet" || in.cls() == "inlet~") out->inlets++;
            if (in.cls() == "outlet" || in.cls() == "outlet~") out->outlets++;
        }
        return true;
    case BoxKind::Object: {
        vanilla::Counts c{};
        if (vanilla::known(b.cls())) {
            if (!vanilla::counts(b.text, &c)) return false;
            *out = {c.inlets, c.outlets};
            return true;
        }
        t_pd *x = hostsim::create(b.cls(), args_of(b));
        if (!x) return false;
        *out = {hostsim::inlet_count(x), hostsim::outlet_count(x)};
        hostsim::destroy(x);
        return true;
    }
    }
    return false;
}
