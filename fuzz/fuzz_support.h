/* What the fuzz targets share: the input bytes read as steps and atoms of every kind, a log
   of the steps for the report, and the checks every step must pass on the headless host. */
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include "hostsim.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace fuzz {

/* The input, read front to back; past its end every read gives 0, so that any prefix of an
   input is an input too. */
class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool done() const { return p_ >= end_; }
    size_t left() const { return (size_t)(end_ - p_); }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t word() { return (uint16_t)(byte() | byte() << 8); }
    float raw_float();

private:
    const uint8_t *p_, *end_;
};

/* Numbers that sit on a boundary of some rule: NaN, both infinities, both zeros, huge values,
   the int limits, and values just either side of the plug-ins' thresholds. */
float boundary_float(uint8_t k);

/* One atom of any kind: small integers, boundary values, raw bit patterns, large integers and
   symbols from `symbols` (a fixed list, so the host's symbol table stays bounded). */
t_atom any_atom(Input &in, const std::vector<const char *> &symbols);
/* A number atom only (a creation argument, a float message). */
t_atom number_atom(Input &in);
/* Up to `max` atoms, their count read from the input. */
std::vector<t_atom> atoms(Input &in, int max, const std::vector<const char *> &symbols);

/* A selector from the class's own table, or now and then a stray one. */
t_symbol *selector(Input &in, const std::vector<const char *> &table);

/* The steps of the input being run, written out when a check fails. */
void log_step(const std::string &text);
std::string describe(t_symbol *sel, const std::vector<t_atom> &args);

/* Ends the run as a crash, so that the fuzzer keeps the input; prints what failed, the steps
   so far and the events seen. */
[[noreturn]] void fail(const std::string &what);

/* Logical time for one input, advanced in steps read from the input: a byte's worth of ms,
   a time near one of the plug-in's own thresholds, up to `span` ms, or none; never more in
   all than `budget` ms, as every tick costs. */
class Clock {
public:
    Clock(std::vector<double> near, int span, double budget) : near_(near), span_(span), budget_(budget) {}
    void advance(Input &in);

private:
    std::vector<double> near_;
    int span_;
    double budget_, elapsed_ = 0;
};

/* Loads the plug-in's binary before the first input, so that its coverage counters are known
   to the fuzzer from the start; a binary that is not there ends the run. */
void load_plugin(const char *cls);
/* A fresh host for each input: instances, clocks, arrays, time, events and counters reset. */
void begin_input();

/* A message to send from inside the next emission on one outlet, as downstream objects
   may: the plug-in must be in a state that takes it. */
struct Reentry {
    bool armed = false;
    int outlet = 0;
    t_symbol *sel = nullptr;
    std::vector<t_atom> args;
    void arm(Input &in, int outlets, const std::vector<const char *> &selectors, int max_atoms,
             const std::vector<const char *> &symbols);
    /* True, once, when a message is armed for this outlet. */
    bool take(int at);
};
/* Runs the input's steps on a freshly created instance, each followed by the target's checks
   (the first before any step: what creation allocated is not counted), then resets the host. */
template <class Step, class Check> void run_steps(Input &in, Step step, Check check)
{
    hostsim::reset_allocations();
    check();
    while (!in.done()) {
        step(in);
        check();
    }
    hostsim::reset();
}
/* After every step: the host saw no misuse (e.g. a NaN clock delay). */
void check_host();
/* The events since the last call, each recorded in the log for the report. */
std::vector<hostsim::Event> take_events();

/* A console line the host itself writes about a message to `cls`: an unknown selector, bad
   arguments, or a wrong message to a float inlet. */
bool host_refusal(const hostsim::Event &e, const std::string &cls);
/* Whether `text` is exactly what printf gives for the format with the integer or double
   read back from it: the line is one the plug-in's own format makes. */
bool printed_int(const std::string &text, const char *format, long *value);

/* A directory of this process's own, removed at exit, for every file a target writes. */
const std::string &temp_dir();
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

/* Whether a float is a whole number. */
bool whole(double v);

} // namespace fuzz

#endif
