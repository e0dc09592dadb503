/* The unified diff of pdrun --expect: the shortest edit script between the expected lines
   and the run's (Myers' greedy algorithm, after the common head and tail are set aside),
   printed in hunks with three lines of context. */
#include "expect.h"
#include "pdscript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

/* One step of the edit script: a line both have, one only the expected file has, or one
   only the run printed; a and b count the lines of each before it. */
struct Edit {
    char op; /* ' ', '-', '+' */
    size_t a, b;
};

/* Past this many differing lines the middle is shown as removed, then added, whole: the
   search keeps about the square of it. */
const long MAX_EDITS = 1000;

/* Myers' greedy search from (a0, b0) to (a1, b1): after d edits, the furthest x reached on
   each diagonal k = x - y (-d <= k <= d) is kept, for every d, and the path read back from
   the end. */
bool shortest(const std::vector<std::string> &a, const std::vector<std::string> &b, size_t a0, size_t a1, size_t b0,
              size_t b1, std::vector<Edit> &out)
{
    long n = (long)(a1 - a0), m = (long)(b1 - b0), max = std::min(n + m, MAX_EDITS);
    std::vector<std::vector<long>> trace; /* trace[d][k + d] */
    auto reach = [&trace](long d, long k) { return trace[(size_t)d][(size_t)(k + d)]; };
    long found = -1;
    for (long d = 0; d <= max && found < 0; d++) {
        std::vector<long> v((size_t)(2 * d + 1));
        for (long k = -d; k <= d; k += 2) {
            long x = d == 0 ? 0 : (k == -d || (k != d && reach(d - 1, k - 1) < reach(d - 1, k + 1))) ? reach(d - 1, k + 1) : reach(d - 1, k - 1) + 1;
            long y = x - k;
            while (x < n && y < m && a[a0 + (size_t)x] == b[b0 + (size_t)y]) x++, y++;
            v[(size_t)(k + d)] = x;
            if (x >= n && y >= m) found = d;
        }
        trace.push_back(std::move(v));
    }
    if (found < 0) return false;
    std::vector<Edit> back;
    long x = n, y = m;
    for (long d = found; d > 0; d--) {
        long k = x - y;
        bool down = k == -d || (k != d && reach(d - 1, k - 1) < reach(d - 1, k + 1));
        long pk = down ? k + 1 : k - 1, px = reach(d - 1, pk), py = px - pk;
        while (x > px && y > py) back.push_back({' ', a0 + (size_t)--x, b0 + (size_t)--y});
        if (down) back.push_back({'+', a0 + (size_t)x, b0 + (size_t)--y});
        else back.push_back({'-', a0 + (size_t)--x, b0 + (size_t)y});
    }
    while (x > 0 && y > 0) back.push_back({' ', a0 + (size_t)--x, b0 + (size_t)--y});
    out.insert(out.end(), back.rbegin(), back.rend());
    return true;
}

std::vector<Edit> edits(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    size_t head = 0, tail = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) head++;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) tail++;
    std::vector<Edit> out;
    for (size_t i = 0; i < head; i++) out.push_back({' ', i, i});
    size_t a1 = a.size() - tail, b1 = b.size() - tail;
    if (!shortest(a, b, head, a1, head, b1, out)) {
        for (size_t i = head; i < a1; i++) out.push_back({'-', i, head});
        for (size_t j = head; j < b1; j++) out.push_back({'+', a1, j});
    }
    for (size_t i = 0; i < tail; i++) out.push_back({' ', a1 + i, b1 + i});
    return out;
}

/* "start,count" of a hunk's range, as diff -u writes it: the start counts from 1, and
   is the line before the hunk when it holds none of that side's lines. */
std::string range(size_t start, size_t count)
{
    return std::to_string(count ? start + 1 : start) + "," + std::to_string(count);
}

/* The script line behind the run's line j, where a hunk's first change is (the last line
   printed, for a change past the run's end). */
std::string heading(const expect::Run &run, size_t j)
{
    if (run.lines.empty()) return "";
    if (j >= run.lines.size()) j = run.lines.size() - 1;
    int n = run.script_lines[j];
    std::string text = n >= 1 && (size_t)n <= run.script.size() ? run.script[(size_t)n - 1] : "";
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return " " + run.name + ":" + std::to_string(n) + ": " + text;
}

} // namespace

bool expect::read_lines(const std::string &path, std::vector<std::string> &lines, std::string &error)
{
    std::string text;
    if (!pdscript::read_bytes(path, text, error)) return false;
    lines.clear();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return true;
}

bool expect::write_lines(const std::string &path, const std::vector<std::string> &lines, std::string &error)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": can't write (" + strerror(errno) + ")";
        return false;
    }
    for (const std::string &line : lines) fprintf(f, "%s\n", line.c_str());
    if (fclose(f) != 0) {
        error = path + ": can't write (" + strerror(errno) + ")";
        return false;
    }
    return true;
}

std::string expect::difference(const std::string &expected_name, const std::vector<std::string> &expected, const Run &run)
{
    if (expected == run.lines) return "";
    std::vector<Edit> e = edits(expected, run.lines);
    const size_t CONTEXT = 3;
    std::string out = "--- " + expected_name + "\n+++ " + run.name + " (this run)\n";
    for (size_t i = 0; i < e.size();) {
        if (e[i].op == ' ') {
            i++;
            continue;
        }
        /* a hunk: from CONTEXT lines before this change to CONTEXT after the last change
           that is no more than 2 * CONTEXT unchanged lines from the next */
        size_t first = i >= CONTEXT ? i - CONTEXT : 0, last = i;
        for (size_t j = i; j < e.size(); j++) {
            if (e[j].op == ' ') {
                if (j - last > 2 * CONTEXT) break;
            } else {
                last = j;
            }
        }
        size_t end = std::min(e.size(), last + 1 + CONTEXT);
        size_t na = 0, nb = 0;
        for (size_t j = first; j < end; j++) {
            if (e[j].op != '+') na++;
            if (e[j].op != '-') nb++;
        }
        out += "@@ -" + range(e[first].a, na) + " +" + range(e[first].b, nb) + " @@" + heading(run, e[i].b) + "\n";
        for (size_t j = first; j < end; j++)
            out += std::string(1, e[j].op) + (e[j].op == '-' ? expected[e[j].a] : run.lines[e[j].b]) + "\n";
        i = end;
    }
    return out;
}
