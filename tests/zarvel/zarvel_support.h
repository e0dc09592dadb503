/* What the zarvel tests share: a fixture on the headless host, spectra put into host arrays,
   the exact DFT of sinusoids (sines.h), and the peak formulas written out plainly. */
#ifndef ZARVEL_SUPPORT_H
#define ZARVEL_SUPPORT_H

#include "host_fixture.h"
#include "hostsim.h"
#include "zarvel_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvel_test {

/* A zarvel instance "z" on a fresh host; checks after each test that the host saw no misuse
   (heap use is tests/alloc's). */
struct Zarvel : HostTest {
    t_pd *z = nullptr;
    void SetUp() override;

    /* Puts the spectrum into arrays "re" and "im" and makes result arrays "f" and "a" of
       `slots` elements, each element filled with `fill`. */
    void load(const Spectrum &s, int slots, float fill = 99.0f);
    /* Sends the list message and returns the transcript lines it produced. */
    std::vector<std::string> run(const std::string &message);
    /* Runs "N re im npeak f a" and returns what f and a then hold (first npeak elements). */
    Slots peaks(const Spectrum &s, int npeak);
};

std::vector<float> head(const std::vector<t_float> &v, int n);

} // namespace zarvel_test

#endif
