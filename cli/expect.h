/* pdrun --expect: a run's transcript against the expected one in a file, and the difference
   between them as a unified diff, each hunk headed by the script line it starts at. */
#ifndef EXPECT_H
#define EXPECT_H

#include <string>
#include <vector>

namespace expect {

/* The lines of a file of expected lines (a "\r\n" ending read as "\n"), or false with
   `error` saying why it could not be read. */
bool read_lines(const std::string &path, std::vector<std::string> &lines, std::string &error);

/* Writes the lines, each ending in a line feed; false with `error` when it cannot. */
bool write_lines(const std::string &path, const std::vector<std::string> &lines, std::string &error);

/* The transcript as a run made it: each line with the number of the script line that made
   it, and the script's text, for the hunks' headings. */
struct Run {
    std::vector<std::string> lines;
    std::vector<int> script_lines;
    std::vector<std::string> script; /* the script's lines, 1 first */
    std::string name;                /* the script's name */
};

/* "" when the run printed the expected lines, else a unified diff from the expected file
   (---) to the run (+++), three lines of context, each hunk headed by
   "SCRIPT:LINE: text" of the script line behind its first changed line. */
std::string difference(const std::string &expected_name, const std::vector<std::string> &expected, const Run &run);

} // namespace expect

#endif
