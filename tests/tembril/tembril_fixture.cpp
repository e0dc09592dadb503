/* The shared tembril fixture: a temporary patch directory per test, note input, playback
   output grouped into notes, and table files. */
#include "tembril_fixture.h"
#include "temp_dir.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace hostsim;

// A fatal failure here makes the test framework skip the test body, so tests can use t without
// checking it.
void Tembril::SetUp()
{
    HostTest::SetUp();
    t = create("tembril", "", "t");
    ASSERT_NE(t, nullptr);
}

// The velocity goes to the right inlet first, because the number arriving at the left inlet is
// what triggers the note.
void Tembril::note(double number, double velocity)
{
    hostsim::send(t, 1, &s_float, {fatom(velocity)});
    hostsim::send(t, 0, &s_float, {fatom(number)});
}

std::vector<std::string> Tembril::transcript()
{
    std::vector<std::string> lines;
    for (const Event &e : take_events()) lines.push_back(format_event(e));
    return lines;
}

// A note leaves as three events at one time: duration from outlet 2, velocity from outlet 1, then
// the number from outlet 0. Events left over at the end, such as a fourth after one full note,
// also fail the test.
std::vector<Played> Tembril::played()
{
    std::vector<Played> notes;
    std::vector<Event> events = take_events();
    for (size_t i = 0; i < events.size(); i += 3) {
        bool triple = i + 2 < events.size();
        for (size_t k = 0; triple && k < 3; k++) {
            const Event &e = events[i + k];
            triple = e.kind == Kind::Outlet && e.outlet == (int)(2 - k) && e.ms == events[i].ms;
        }
        if (!triple) {
            ADD_FAILURE() << "not a note leaving right to left at: " << format_event(events[i]);
            // After one misfit the grouping by threes is out of step, so only the notes before it
            // are returned.
            break;
        }
        notes.push_back({events[i].ms, events[i + 2].value(), events[i + 1].value(), events[i].value()});
    }
    return notes;
}

// The check expects no events at all, so output from before the call must already have been taken,
// or it fails here.
void Tembril::load(const CellLines &lines)
{
    write_file(path("load.txt"), table_text(lines));
    send("read load.txt");
    EXPECT_EQ(transcript(), std::vector<std::string>{});
}

Table Tembril::table()
{
    send("write dump.txt");
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    return parse_table(read_file(path("dump.txt")));
}

std::string table_text(const CellLines &lines)
{
    std::string text;
    for (int i = 0; i < 88; i++) {
        for (int j = 0; j < 88; j++) {
            auto it = lines.find({i, j});
            text += (it == lines.end() ? std::string("0 0 0 0") : it->second) + "\n";
        }
        text += "\n";
    }
    return text;
}

void write_file(const std::string &path, const std::string &text)
{
    // Binary mode keeps line ends as given, where Windows would otherwise write "\n" as two bytes.
    std::ofstream f(path, std::ios::binary);
    f << text;
    ASSERT_TRUE(f.good()) << path;
}

// A file that cannot be opened gives an empty string, which parse_table then reports as a wrong
// cell count.
std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

Table parse_table(const std::string &text)
{
    Table t;
    std::istringstream in(text);
    Cell c;
    while (in >> c[0] >> c[1] >> c[2] >> c[3]) t.cells.push_back(c);
    EXPECT_EQ(t.cells.size(), 88u * 88u);
    // Brings a short or long table to 7744 cells after the failure is recorded, so that later
    // lookups by row and column stay in range.
    t.cells.resize(88 * 88);
    return t;
}

#ifdef _WIN32
/* The names as UTF-8, from the wide calls: the narrow ones give the ANSI code page's. */
std::vector<std::string> dir_entries(const std::string &dir)
{
    std::vector<std::string> names;
    wchar_t wide[2048];
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, dir.c_str(), -1, wide, 2048)) return names;
    _WDIR *d = _wopendir(wide);
    if (!d) return names;
    while (struct _wdirent *e = _wreaddir(d)) {
        char name[1024];
        if (!WideCharToMultiByte(CP_UTF8, 0, e->d_name, -1, name, sizeof name, nullptr, nullptr)) continue;
        std::string n = name;
        if (n != "." && n != "..") names.push_back(n);
    }
    _wclosedir(d);
    // Directory order is unspecified; sorting lets a test compare the names with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}
#else
// A directory that cannot be opened gives an empty list, the same as one without entries.
std::vector<std::string> dir_entries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d) return names;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}
#endif

#ifdef _WIN32
bool file_exists(const std::string &path)
{
    wchar_t wide[2048];
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide, 2048)) return false;
    struct _stat st;
    return _wstat(wide, &st) == 0;
}
#else
// True for directories as well; a symbolic link counts only if its target exists.
bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
#endif
