/* The zarvel tests' fixture: a zarvel instance on a fresh host, spectra put into host arrays
   and the result arrays read back (the reference peaks are in zarvel_reference.cpp). */
#include "zarvel_support.h"

#include <algorithm>

using namespace hostsim;

namespace zarvel_test {

void Zarvel::SetUp()
{
    HostTest::SetUp();
    z = create("zarvel", "", "z");
    ASSERT_NE(z, nullptr);
    clear_events();
}

/* A host array of that name holding exactly these values, replacing any earlier one. */
static void put_array(const char *name, const std::vector<float> &values)
{
    array_delete(name);
    array_new(name, (int)values.size());
    array_set(name, std::vector<t_float>(values.begin(), values.end()));
}

void Zarvel::load(const Spectrum &s, int slots, float fill)
{
    put_array("re", s.re);
    put_array("im", s.im);
    put_array("f", std::vector<float>(slots, fill));
    put_array("a", std::vector<float>(slots, fill));
}

std::vector<std::string> Zarvel::run(const std::string &message)
{
    send(z, message);
    std::vector<std::string> lines;
    for (const Event &e : take_events()) lines.push_back(format_event(e));
    return lines;
}

Slots Zarvel::peaks(const Spectrum &s, int npeak)
{
    load(s, npeak);
    EXPECT_EQ(run(std::to_string(s.n) + " re im " + std::to_string(npeak) + " f a"),
              (std::vector<std::string>{"0 z redraw: f", "0 z redraw: a"}));
    return Slots{head(array_values("f"), npeak), head(array_values("a"), npeak)};
}

std::vector<float> head(const std::vector<t_float> &v, int n)
{
    return std::vector<float>(v.begin(), v.begin() + std::min<size_t>(v.size(), (size_t)n));
}

} // namespace zarvel_test
