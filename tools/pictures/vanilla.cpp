/* Inlet and outlet counts of the vanilla classes used in the help patches. Classes whose
   counts depend on their arguments compute them; the rest are fixed. */
#include "vanilla.h"

#include <functional>
#include <map>

namespace vanilla {

using Rule = std::function<bool(int nargs, Counts *)>;

static Rule fixed(int in, int out)
{
    return [in, out](int, Counts *c) {
        *c = Counts{in, out};
        return true;
    };
}

static const std::map<std::string, Rule> &table()
{
    static const std::map<std::string, Rule> t = {
        {"print", fixed(1, 0)},
        {"!=", fixed(2, 1)},
        {"delay", fixed(2, 1)},
        {"line", fixed(3, 1)},
        {"line~", fixed(2, 1)},
        {"poly", fixed(2, 3)},
        {"mtof", fixed(1, 1)},
        {"metro", fixed(2, 1)},
        {"osc~", fixed(2, 1)},
        {"*~", fixed(2, 1)},
        {"makenote", fixed(3, 2)},
        {"noteout", fixed(3, 0)},
        {"rfft~", fixed(1, 2)},
        {"tabsend~", fixed(1, 0)},
        {"block~", fixed(1, 0)},
        {"inlet", fixed(0, 1)},
        {"inlet~", fixed(0, 1)},   /* the signal outlet; newer versions may add more */
        {"outlet", fixed(1, 0)},
        {"outlet~", fixed(1, 0)},
        /* one float inlet per argument (two without), one outlet */
        {"pack", [](int n, Counts *c) { *c = Counts{n ? n : 2, 1}; return true; }},
        {"unpack", [](int n, Counts *c) { *c = Counts{1, n ? n : 2}; return true; }},
        /* one outlet per argument, two without */
        {"t", [](int n, Counts *c) { *c = Counts{1, n ? n : 2}; return true; }},
        {"trigger", [](int n, Counts *c) { *c = Counts{1, n ? n : 2}; return true; }},
        /* [array define]: messages to the array in, a pointer to it out; the other forms of
           [array] are not in the table (counts() takes only "define") */
        {"array", fixed(1, 1)},
        /* one outlet per argument and one for no match; with one argument a right inlet
           sets it, so only the form with several arguments is taken here */
        {"route", [](int n, Counts *c) { *c = Counts{1, n + 1}; return n >= 2; }},
        /* without a channel argument: note, velocity, channel; with one, no channel outlet */
        {"notein", [](int n, Counts *c) { *c = Counts{0, n ? 2 : 3}; return n <= 1; }},
        /* one inlet per output channel, two without arguments */
        {"dac~", [](int n, Counts *c) { *c = Counts{n ? n : 2, 0}; return true; }},
    };
    return t;
}

bool known(const std::string &cls)
{
    return table().count(cls) > 0;
}

bool counts(const std::vector<std::string> &box, Counts *out)
{
    if (box.empty()) return false;
    if (box[0] == "array" && (box.size() < 2 || box[1] != "define")) return false;
    auto it = table().find(box[0]);
    return it != table().end() && it->second((int)box.size() - 1, out);
}

} // namespace vanilla
