/* What the vorlix tests share: a fresh headless host per test, script lines run on it by a
   pdrun session, and a transcript that writes each (index, pitch) pair as "(i, p)". */
#ifndef VORLIX_FIXTURE_H
#define VORLIX_FIXTURE_H

#include "host_fixture.h"
#include "hostsim.h"
#include "pdscript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlix_test {

using Lines = std::vector<std::string>;

/* A fresh host per test, and a script session on it: run() plays pdrun's script lines
   (create, send, advance, ...) on the host as it stands, which the test also drives itself,
   and leaves what they caused for transcript(). No test may leave the host harmed, e.g. by
   a NaN clock delay (HostTest checks). */
struct VorlixTest : HostTest {
    pdscript::Session session{".", "test", true};

    void run(const Lines &script)
    {
        std::string text;
        for (const std::string &line : script) text += line + "\n";
        pdscript::Result r = session.run(text);
        ASSERT_EQ(r.error, "") << text;
    }
};

inline std::string ms_text(double ms)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.12g", ms);
    return buf;
}

inline bool is_float_out(const hostsim::Event &e, int outlet)
{
    return e.kind == hostsim::Kind::Outlet && e.outlet == outlet && e.selector == &s_float;
}

/* The events so far, forgotten once read.  A pitch (right outlet) directly followed by an
   index (left outlet) from the same object at the same time is one pair; the pairs of one
   moment share a line, "25: (0, 62.5) (1, 63)".  Anything else, including an index
   before its pitch, is written as the host's own transcript line. */
inline Lines transcript()
{
    std::vector<hostsim::Event> ev = hostsim::take_events();
    Lines lines;
    bool pair_line = false;
    double line_ms = -1;
    for (size_t k = 0; k < ev.size(); k++) {
        const hostsim::Event &e = ev[k];
        bool pair = k + 1 < ev.size() && is_float_out(e, 1) && is_float_out(ev[k + 1], 0) &&
                    ev[k + 1].object == e.object && ev[k + 1].ms == e.ms;
        if (!pair) {
            lines.push_back(hostsim::format_event(e));
            pair_line = false;
            continue;
        }
        std::string text = "(" + hostsim::format_float(ev[k + 1].value()) + ", " +
                           hostsim::format_float(e.value()) + ")";
        if (pair_line && line_ms == e.ms) lines.back() += " " + text;
        else lines.push_back(ms_text(e.ms) + ": " + text);
        pair_line = true;
        line_ms = e.ms;
        k++;
    }
    return lines;
}

/* Runs `fn` once, from inside the emission of voice `index` at time `ms` (left outlet). */
inline void when_index(t_pd *x, double ms, int index, std::function<void()> fn)
{
    auto fired = std::make_shared<bool>(false);
    hostsim::on_outlet(x, 0, [=](const hostsim::Event &e) {
        if (*fired || e.ms != ms || e.value() != index) return;
        *fired = true;
        fn();
    });
}

} // namespace vorlix_test

#endif
