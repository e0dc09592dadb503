/* The transcript format: each recorded event as one line of text, numbers written in the
   shortest form that reads back as the same t_float. */
#include "internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Puts a space before each atom, so the result can follow a selector directly and an empty list
// adds nothing.
std::string hs::format_atoms(const std::vector<t_atom> &atoms)
{
    std::string s;
    for (const t_atom &a : atoms) {
        s += ' ';
        if (a.a_type == A_FLOAT) s += hostsim::format_float(a.a_w.w_float);
        else if (a.a_type == A_SYMBOL) s += a.a_w.w_symbol->s_name;
        else s += "?";
    }
    return s;
}

// Drops line feeds at the end and turns inner ones into spaces, so an event stays on one line:
// "a\nb\n" becomes "a b".
static std::string one_line(const std::string &text)
{
    std::string s = text;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    for (char &ch : s)
        if (ch == '\n') ch = ' ';
    return s;
}

namespace hostsim {

// A first atom that is not a float also gives 0, so the result alone cannot tell it from a real 0.
double Event::value() const
{
    if (atoms.empty() || atoms[0].a_type != A_FLOAT) return 0;
    return atoms[0].a_w.w_float;
}

std::string format_float(double f)
{
    char buf[64];
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
    // The comparison is made in t_float: where that is single precision, 0.1f arrives as
    // 0.10000000149 but already matches at six digits and prints "0.1". Seventeen digits are
    // enough for any double.
    for (int prec = 6; prec <= 17; prec++) {
        snprintf(buf, sizeof buf, "%.*g", prec, f);
        if ((t_float)strtod(buf, nullptr) == (t_float)f) break;
    }
    return buf;
}

std::string format_event(const Event &e)
{
    char ms[32];
    snprintf(ms, sizeof ms, "%.12g", e.ms);
    // The object is asked for its name only when the event carries no source text.
    std::string line = std::string(ms) + " " + (e.source.empty() ? name_of(e.object) : e.source) + " ";
    switch (e.kind) {
    case Kind::Outlet:
        line += "outlet " + std::to_string(e.outlet) + ": " + e.selector->s_name + hs::format_atoms(e.atoms);
        break;
    case Kind::Post: line += "post: " + one_line(e.text); break;
    case Kind::Error: line += "error: " + one_line(e.text); break;
    case Kind::ObjectError: line += "pd_error: " + one_line(e.text); break;
    case Kind::Redraw: line += "redraw: " + e.text; break;
    case Kind::HostError: line += "HOST ERROR: " + one_line(e.text); break;
    }
    return line;
}

} // namespace hostsim
