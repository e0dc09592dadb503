/* What every tembril test shares: a fresh host with a temporary patch directory, notes played
   in, notes played back (checked to leave right to left), and table files built and parsed. */
#ifndef TEMBRIL_FIXTURE_H
#define TEMBRIL_FIXTURE_H

#include "host_fixture.h"
#include "hostsim.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

/* Note numbers and their table indices. */
inline int idx(int note) { return note - 21; }

/* One note played back: when, and what left the three outlets. */
struct Played {
    double ms;
    double note, velocity, duration;
};
inline bool operator==(const Played &a, const Played &b)
{
    return a.ms == b.ms && a.note == b.note && a.velocity == b.velocity && a.duration == b.duration;
}
inline void PrintTo(const Played &p, std::ostream *os)
{
    *os << "{" << p.ms << " ms: " << p.note << " " << p.velocity << " " << p.duration << "}";
}

/* A table parsed from a written file: per cell delay, duration, weight, velocity. */
using Cell = std::array<long long, 4>;
struct Table {
    std::vector<Cell> cells; /* 88 x 88, row by row */
    const Cell &at(int row, int col) const { return cells[(size_t)(row * 88 + col)]; }
};

/* Lines "delay duration weight velocity" for some cells, every other cell "0 0 0 0". */
using CellLines = std::map<std::pair<int, int>, std::string>;

/* Instance "t" in a fresh temporary patch directory, `dir`. */
struct Tembril : HostTest {
    t_pd *t = nullptr;

    Tembril() { patch_dir_prefix = "tembril-test"; }
    void SetUp() override;

    std::string path(const std::string &name) const { return dir + "/" + name; }
    /* A velocity on the right inlet, then the note number on the left, as a keyboard sends. */
    void note(double number, double velocity);
    void send(const std::string &message) { hostsim::send(t, message); }
    /* Every event since the last call, as transcript lines. */
    std::vector<std::string> transcript();
    /* The notes played since the last call; other events fail the test. */
    std::vector<Played> played();
    /* Reads a table into the instance from the given cell lines. */
    void load(const CellLines &lines);
    /* Writes the instance's table and parses it back. */
    Table table();
};

std::string table_text(const CellLines &lines);
void write_file(const std::string &path, const std::string &text);
std::string read_file(const std::string &path);
Table parse_table(const std::string &text);
std::vector<std::string> dir_entries(const std::string &dir);
/* Whether a file of this name exists, the name in UTF-8 as a patch holds it. */
bool file_exists(const std::string &path);

#endif
