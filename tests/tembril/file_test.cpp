/* tembril's table file on real files: the exact text, truncation, where names resolve, lenient
   and partial reads, and writes that fail without harming the table already saved. */
#include "tembril_fixture.h"
#include "temp_dir.h"

#include <stdio.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>

using namespace hostsim;

namespace {

using TembrilFile = Tembril;

const int FILE_SIZE = 88 * (88 * 24 + 1);

/* The text line of a cell in a written file. */
std::string cell_line(const std::string &text, int row, int col)
{
    size_t at = 0;
    for (int n = row * 89 + col; n > 0; n--) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

CellLines every_cell(const std::string &line)
{
    CellLines lines;
    for (int i = 0; i < 88; i++)
        for (int j = 0; j < 88; j++) lines[{i, j}] = line;
    return lines;
}

std::vector<std::string> lines_of(int n, const std::string &line)
{
    return std::vector<std::string>((size_t)n, line);
}

#ifndef _WIN32
/* Lowers the process's file size limit for one scope; writes beyond it fail with EFBIG. */
struct FileSizeLimit {
    struct rlimit saved;
    explicit FileSizeLimit(rlim_t bytes)
    {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit limit = saved;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, SIG_DFL);
    }
};
#endif

/* A table with a few cells, as the reader must see it in every accepted layout. */
const CellLines SOME = {{{0, 0}, "5 10 20 30"}, {{39, 43}, "500 200 90 90"}, {{87, 87}, "-3 4 1 2"}};

TEST_F(TembrilFile, AnEmptyTableIsWrittenExactly)
{
    send("write empty.txt");
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    std::string expected;
    for (int i = 0; i < 88; i++) {
        for (int j = 0; j < 88; j++) expected += "    0     0     0     0\n";
        expected += "\n";
    }
    std::string text = read_file(path("empty.txt"));
    EXPECT_EQ(text.size(), (size_t)FILE_SIZE);
    EXPECT_EQ(text, expected);
}

TEST_F(TembrilFile, ValuesAreWrittenTruncatedInFieldsOfFive)
{
    load({{{0, 0}, "0 80.7 100 100"},
          {{0, 1}, "99.9 -1.5 -20.9 -0.5"},
          {{1, 0}, "123456 -12345 1e10 -1e10"},
          {{87, 87}, "-0.9 3e9 -3e9 7"}});
    send("write out.txt");
    std::string text = read_file(path("out.txt"));
    EXPECT_EQ(cell_line(text, 0, 0), "    0    80   100   100");
    EXPECT_EQ(cell_line(text, 0, 1), "   99    -1   -20     0");
    EXPECT_EQ(cell_line(text, 1, 0), "123456 -12345 2147483647 -2147483648");
    EXPECT_EQ(cell_line(text, 87, 87), "    0 2147483647 -2147483648     7");
    EXPECT_EQ(cell_line(text, 0, 2), "    0     0     0     0");
    /* read back and written again: the same bytes */
    send("read out.txt");
    send("write again.txt");
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    EXPECT_EQ(read_file(path("again.txt")), text);
}

TEST_F(TembrilFile, NamesResolveAgainstThePatchThenTheSearchPath)
{
    std::string other = path("elsewhere");
    ASSERT_TRUE(temp_subdir(other));
    add_search_path(other);
    write_file(other + "/a.txt", table_text({{{1, 1}, "1 1 1 1"}}));
    write_file(other + "/b.txt", table_text({{{2, 2}, "2 2 2 2"}}));
    load(SOME);
    send("write a.txt"); /* into the patch's directory */
    EXPECT_EQ(parse_table(read_file(path("a.txt"))).at(39, 43), (Cell{500, 200, 90, 90}));
    send("clear");
    send("read a.txt"); /* the patch's directory comes first */
    EXPECT_EQ(table().at(39, 43), (Cell{500, 200, 90, 90}));
    send("read b.txt"); /* found on the search path */
    EXPECT_EQ(table().at(2, 2), (Cell{2, 2, 2, 2}));
    send("write " + other + "/c.txt"); /* an absolute name stays as it is */
    send("clear");
    send("read " + other + "/c.txt");
    EXPECT_EQ(table().at(2, 2), (Cell{2, 2, 2, 2}));
    EXPECT_EQ(transcript(), std::vector<std::string>{});
}

TEST_F(TembrilFile, ReadAcceptsAnyWhiteSpaceAndNumberForm)
{
    load(SOME);
    send("write reference.txt");
    std::string reference = read_file(path("reference.txt"));
    std::string normal = table_text(SOME);
    std::string one_line = normal, tabs;
    for (char &c : one_line)
        if (c == '\n') c = ' ';
    for (char c : normal) tabs += c == ' ' ? std::string("\t \t") : c == '\n' ? std::string("\n\n\r\n") : std::string(1, c);
    std::string forms = normal;
    forms.replace(forms.find("500 200 90 90"), 13, "5e2 200.9 +90 9.0e1");
    for (const std::string &text : {one_line, tabs, forms, normal + "trailing words 1 2 3\n"}) {
        send("clear");
        write_file(path("in.txt"), text);
        send("read in.txt");
        send("write out.txt");
        EXPECT_EQ(transcript(), std::vector<std::string>{});
        EXPECT_EQ(read_file(path("out.txt")), reference);
    }
}

/* Every form a number may take in a file reads the same on every system: hexadecimal, the
   largest finite floats, long texts of digits, and a letter "e" or "p" without its exponent
   (the number before it counts, as glibc's scanf has it). Written back truncated, as every
   table is. */
TEST_F(TembrilFile, ReadTakesEveryNumberForm)
{
    const std::string zeros(100, '0'), digits(30, '9');
    struct Case {
        const char *what;
        std::string line, written;
    };
    const Case cases[] = {
        {"hexadecimal", "0x10 0x1.8p4 -0x.8p1 0X1P-1", "   16    24    -1     0"},
        {"the largest floats", "0x1.fffffep127 -3.4028234e38 3.4e38 1", "2147483647 -2147483648 2147483647     1"},
        {"tiny, signed zero, exponents", "1e-45 -0 0x1p+3 1E2", "    0     0     8   100"},
        {"long texts", zeros + "42 " + digits + " -" + zeros + "7.5 0." + zeros + "1",
         "   42 2147483647    -7     0"},
        {"exponent letters alone", "5e 6.5E 0x7p 8", "    5     6     7     8"},
    };
    for (const Case &c : cases) {
        send("clear");
        write_file(path("forms.txt"), table_text({{{40, 41}, c.line}}));
        send("read forms.txt");
        EXPECT_EQ(transcript(), std::vector<std::string>{}) << c.what;
        send("write out.txt");
        std::string text = read_file(path("out.txt"));
        EXPECT_EQ(cell_line(text, 40, 41), c.written) << c.what;
        EXPECT_EQ(cell_line(text, 40, 42), "    0     0     0     0") << c.what;
    }
}

/* A number of 200 characters is more than any table needs: the reader's buffer holds 127,
   and a longer number fails its cell like a malformed one, on every system alike. */
TEST_F(TembrilFile, ANumberLongerThanTheBufferFailsItsCell)
{
    load(every_cell("7 7 7 7"));
    write_file(path("long.txt"), table_text({{{87, 87}, "1 2 3 " + std::string(199, '0') + "4"}}));
    send("read long.txt");
    EXPECT_EQ(transcript(), std::vector<std::string>{"0 t error: long.txt: read error"});
    EXPECT_EQ(table().at(87, 87), (Cell{1, 2, 3, 7}));
    EXPECT_EQ(table().at(87, 86), (Cell{0, 0, 0, 0}));
}

/* A file in which every number says where it stands: cell (i, j) holds delay i, duration j,
   weight 88 i + j + 1 and velocity 2 j + 1, so that a number read into the wrong place shows. */
CellLines numbered_cells()
{
    CellLines lines;
    for (int i = 0; i < 88; i++)
        for (int j = 0; j < 88; j++)
            lines[{i, j}] = std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(88 * i + j + 1) + " " +
                            std::to_string(2 * j + 1);
    return lines;
}

Cell numbered_cell(int i, int j)
{
    return Cell{i, j, 88 * i + j + 1, 2 * j + 1};
}

/* One number of the numbered file replaced: field 0 delay, 1 duration, 2 weight, 3 velocity. */
struct BadNumber {
    int block, cell, field;
    std::string text;
};

void replace_field(CellLines &lines, const BadNumber &bad)
{
    Cell c = numbered_cell(bad.block, bad.cell);
    std::string line;
    for (int k = 0; k < 4; k++) line += (k ? " " : "") + (k == bad.field ? bad.text : std::to_string(c[(size_t)k]));
    lines[{bad.block, bad.cell}] = line;
}

/* A number that is no finite float (nan, inf, beyond the float range) or longer than the
   reader's buffer fails its cell: the fields before it are taken, it and the rest of its
   block keep their old values, and the next block is read from its own first number, so that
   every other block holds exactly what the file holds. */
TEST_F(TembrilFile, ANumberThatFitsNoFloatFailsOnlyItsOwnBlock)
{
    const std::string LONG = std::string(150, '1');
    struct Case {
        const char *what;
        std::vector<BadNumber> bad;
    };
    const Case cases[] = {
        {"first in a block", {{10, 0, 0, "nan"}}},
        {"in the middle of a block", {{43, 20, 2, "inf"}}},
        {"too long, in the middle of a block", {{43, 46, 1, LONG}}},
        {"last in a block", {{64, 87, 3, "-1e39"}}},
        {"in the last block", {{87, 43, 1, "0x1p128"}}},
        {"last in the last block", {{87, 87, 3, "NAN"}}},
        {"two blocks in a row", {{20, 5, 1, "-Infinity"}, {21, 0, 0, LONG}}},
        {"two in one block", {{30, 2, 2, "nan"}, {30, 70, 0, "inf"}}},
    };
    const Cell OLD{-1, -1, -1, -1};
    for (const Case &c : cases) {
        CellLines lines = numbered_cells();
        for (const BadNumber &bad : c.bad) replace_field(lines, bad);
        load(every_cell("-1 -1 -1 -1"));
        write_file(path("odd.txt"), table_text(lines));
        send("read odd.txt");
        /* the first bad number of each block, the cases listing them in the file's order */
        std::map<int, BadNumber> first;
        for (const BadNumber &bad : c.bad) first.emplace(bad.block, bad);
        EXPECT_EQ(transcript(), lines_of((int)first.size(), "0 t error: odd.txt: read error")) << c.what;
        Table table = this->table();
        for (int i = 0; i < 88; i++)
            for (int j = 0; j < 88; j++) {
                Cell want = numbered_cell(i, j);
                auto bad = first.find(i);
                if (bad != first.end() && j > bad->second.cell) want = OLD;
                if (bad != first.end() && j == bad->second.cell)
                    for (int k = bad->second.field; k < 4; k++) want[(size_t)k] = -1;
                ASSERT_EQ(table.at(i, j), want) << c.what << " " << i << " " << j;
            }
    }
}

/* Passing over the rest of a failed block stops where the file ends or a word stands; from
   there the rules of a file cut short hold: one line per block left, each keeping its old
   values. */
TEST_F(TembrilFile, PassingOverAFailedBlockStopsAtTheEndOrAWord)
{
    CellLines lines = numbered_cells();
    replace_field(lines, {50, 10, 1, "inf"});
    std::string text = table_text(lines);
    std::string word = text, cut = text;
    size_t at = word.find("\n50 40 ");
    ASSERT_NE(at, std::string::npos);
    word.replace(at + 1, 2, "xy"); /* block 50, cell 40: a word instead of its delay */
    cut.resize(at + 1);            /* the file ends before block 50's cell 40 */
    for (const std::string &file : {word, cut}) {
        load(every_cell("-1 -1 -1 -1"));
        write_file(path("odd.txt"), file);
        send("read odd.txt");
        EXPECT_EQ(transcript(), lines_of(88 - 50, "0 t error: odd.txt: read error"));
        Table table = this->table();
        for (int i = 0; i < 88; i++)
            for (int j = 0; j < 88; j++) {
                Cell want = i < 50 || (i == 50 && j < 10) ? numbered_cell(i, j) : Cell{-1, -1, -1, -1};
                if (i == 50 && j == 10) want[0] = 50;
                ASSERT_EQ(table.at(i, j), want) << i << " " << j;
            }
    }
}

/* Peak memory of the process so far, in kilobytes (0 where it cannot be told). */
long peak_kilobytes()
{
#ifdef _WIN32
    return 0;
#else
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

/* A number of any length is read in the same memory: 32 MB of digits, written a megabyte at
   a time so that the test itself holds little, fail the first cell (too long a number, and
   no finite float) and cost no more than a few pages (the heap is tests/alloc's). */
TEST_F(TembrilFile, ALongRunOfDigitsReadsInBoundedMemory)
{
    const int MEGABYTES = 32;
    {
        std::string megabyte(1 << 20, '7');
        FILE *f = fopen(path("digits.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < MEGABYTES; i++) ASSERT_EQ(fwrite(megabyte.data(), 1, megabyte.size(), f), megabyte.size());
        ASSERT_EQ(fclose(f), 0);
    }
    load(every_cell("5 5 5 5"));
    long before = peak_kilobytes();
    send("read digits.txt");
    EXPECT_LT(peak_kilobytes() - before, 1024) << "kilobytes more at the peak";
    EXPECT_EQ(transcript(), lines_of(88, "0 t error: digits.txt: read error"));
    EXPECT_EQ(table().at(0, 0), (Cell{5, 5, 5, 5}));
}

TEST_F(TembrilFile, PartialReadsReplaceWhatWasRead)
{
    std::string full = table_text(every_cell("1 2 3 4"));
    std::string rows10 = full.substr(0, full.size() / 88 * 10);
    std::string letter = full;
    size_t at = 0;
    for (int n = 3 * 89 + 5; n > 0; n--) at = letter.find('\n', at) + 1;
    letter.replace(at, 7, "1 2 x 4");
    std::string dot = full;
    dot.replace(0, 7, "1 2 3 .");
    std::string word = full, hex = full;
    word.replace(0, 7, "1 2 in4");
    hex.replace(0, 7, "1 2 0xg");

    struct Case {
        const char *what;
        std::string text;
        int errors;
        /* the cell as read, given its row and column; "7" marks an old value */
        std::function<Cell(int, int)> expect;
    };
    const Cell OLD{7, 7, 7, 7}, NEW{1, 2, 3, 4};
    const Case cases[] = {
        {"empty", "", 88, [&](int, int) { return OLD; }},
        {"ten rows", rows10, 78, [&](int i, int) { return i < 10 ? NEW : OLD; }},
        {"a letter in row 3", letter, 85,
         [&](int i, int j) {
             if (i == 3 && j == 5) return Cell{1, 2, 7, 7};
             return i < 3 || (i == 3 && j < 5) ? NEW : OLD;
         }},
        /* a lone "." fails the velocity of row 0's first cell; row 1 reads on after it */
        {"a dot in row 0", dot, 1,
         [&](int i, int j) {
             if (i == 0) return j == 0 ? Cell{1, 2, 3, 7} : OLD;
             return NEW;
         }},
        /* an unfinished word takes the character that ends it, here the 4 */
        {"a word cut short in row 0", word, 1,
         [&](int i, int j) {
             if (i == 0) return j == 0 ? Cell{1, 2, 7, 7} : OLD;
             return NEW;
         }},
        /* "0x" without a digit fails its weight and leaves the "g", which stops every row */
        {"0x without a digit in row 0", hex, 88,
         [&](int i, int j) { return i == 0 && j == 0 ? Cell{1, 2, 7, 7} : OLD; }},
    };
    for (const Case &c : cases) {
        load(every_cell("7 7 7 7"));
        write_file(path("partial.txt"), c.text);
        send("read partial.txt");
        EXPECT_EQ(transcript(), lines_of(c.errors, "0 t error: partial.txt: read error")) << c.what;
        Table table = this->table();
        for (int i = 0; i < 88; i++)
            for (int j = 0; j < 88; j++) ASSERT_EQ(table.at(i, j), c.expect(i, j)) << c.what << " " << i << " " << j;
    }
}

TEST_F(TembrilFile, AMissingFileChangesNothing)
{
    load(SOME);
    send("read missing.txt");
    EXPECT_EQ(transcript(), std::vector<std::string>{"0 t error: missing.txt: can't open"});
    EXPECT_EQ(table().at(39, 43), (Cell{500, 200, 90, 90}));
}

TEST_F(TembrilFile, AReadTableNeedsAFirstNoteToPlay)
{
    send("record");
    advance(10);
    note(60, 100);
    send("clear");
    load(SOME);
    send("");
    EXPECT_EQ(transcript(), std::vector<std::string>{"10 t pd_error: tembril: no sequence"});
    send("record");
    note(60, 80);
    send("stoprec");
    send("");
    advance(500);
    std::vector<Played> notes = played();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].ms, 510);
    EXPECT_EQ(notes[1].note, 64);
}

/* ---- failed writes ---- */

TEST_F(TembrilFile, WritesThatCannotStartLeaveEverythingAlone)
{
    ASSERT_TRUE(temp_subdir(path("sub")));
    write_file(path("plain.txt"), "keep");
#ifdef _WIN32
    /* a directory, a file as a directory, a missing directory, a name ending in a separator */
    const char *names[] = {"sub", "plain.txt/x", "nodir/x.txt", "sub/", "sub\\"};
#else
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    ASSERT_EQ(symlink("sub", path("todir").c_str()), 0);
    const char *names[] = {"sub", "plain.txt/x", "loop", "todir", "nodir/x.txt", "sub/"};
#endif
    std::vector<std::string> before = dir_entries(dir);
    for (const char *name : names) {
        send(std::string("write ") + name);
        EXPECT_EQ(transcript(), std::vector<std::string>{"0 t error: " + path(name) + ": can't create"});
        EXPECT_EQ(dir_entries(dir), before) << name;
        EXPECT_EQ(dir_entries(path("sub")), std::vector<std::string>{}) << name;
    }
    EXPECT_EQ(read_file(path("plain.txt")), "keep");
}

TEST_F(TembrilFile, NamesAreUtf8)
{
    const std::string name = "t\u00e4bel-\u97f3-\u00df.txt"; /* UTF-8, as a patch holds it */
    load(SOME);
    send("write " + name);
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    EXPECT_TRUE(file_exists(path(name)));
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"load.txt", name}));
    send("clear");
    send("read " + name);
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    EXPECT_EQ(table().at(39, 43), (Cell{500, 200, 90, 90}));
}

#ifdef _WIN32
/* A file marked read-only is refused although the replace would go through, and neither it
   nor the folder changes. */
TEST_F(TembrilFile, ReadOnlyFilesAreNotWritten)
{
    write_file(path("locked.txt"), "keep");
    ASSERT_EQ(_chmod(path("locked.txt").c_str(), _S_IREAD), 0);
    load(SOME);
    send("write locked.txt");
    send("write t.txt");
    EXPECT_EQ(transcript(), std::vector<std::string>{"0 t error: " + path("locked.txt") + ": can't create"});
    EXPECT_EQ(read_file(path("locked.txt")), "keep");
    EXPECT_EQ(read_file(path("t.txt")).size(), (size_t)FILE_SIZE);
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"load.txt", "locked.txt", "t.txt"}));
}

#else
/* Runs fn in a child process that holds no root rights, so that permissions apply even when
   the suite runs as root; the child's exit status, fn's result on a normal exit. */
int without_root(const std::function<int()> &fn)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        _exit(fn());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 91;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

/* Runs fn in a child process; its exit status, or -1 when it still runs after `seconds`
   (it is then killed): a read that waits without end shows as -1. */
int within_seconds(int seconds, const std::function<int()> &fn)
{
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    for (int waited = 0; waited < seconds * 100; waited++) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

/* A FIFO with no writer, a device and a directory are no table: "can't open" at once, the
   table as it was. The FIFO in the patch's folder is refused before the host's open, which
   would wait for a writer; a FIFO found along the search path, whose writer streams white
   space without end, is refused once opened, before any read. */
TEST_F(TembrilFile, ReadRefusesWhatIsNoRegularFile)
{
    std::string other = path("elsewhere");
    ASSERT_TRUE(temp_subdir(other));
    add_search_path(other);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo((other + "/stream").c_str(), 0666), 0);
    ASSERT_TRUE(temp_subdir(path("folder")));
    load(SOME);
    /* the writer of the stream: waits for a reader, then writes spaces until it is refused */
    pid_t writer = fork();
    if (writer == 0) {
        signal(SIGPIPE, SIG_IGN);
        int fd = open((other + "/stream").c_str(), O_WRONLY);
        char spaces[4096];
        memset(spaces, ' ', sizeof spaces);
        for (int i = 0; fd >= 0 && i < 100000; i++)
            if (write(fd, spaces, sizeof spaces) < 0) break;
        _exit(0);
    }
    for (const char *name : {"fifo", "/dev/null", "folder", "stream"}) {
        int status = within_seconds(10, [&] {
            send(std::string("read ") + name);
            bool refused = transcript() == std::vector<std::string>{std::string("0 t error: ") + name + ": can't open"};
            return refused && table().at(39, 43) == (Cell{500, 200, 90, 90}) && table().at(0, 0) == (Cell{5, 10, 20, 30}) ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << name << (status < 0 ? ": still waiting after 10 s" : ": not refused");
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
}

/* root saving over a table that belongs to someone else gives it back to its owner and group
   with its permissions, and the owner can save over it again. */
TEST_F(TembrilFile, ASaveByAnotherUserKeepsTheOwnerAndGroup)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root may save a file as another user's";
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    write_file(path("theirs.txt"), "old");
    ASSERT_EQ(chown(path("theirs.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path("theirs.txt").c_str(), 0640), 0);
    load(SOME);
    send("write theirs.txt");
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    struct stat st;
    ASSERT_EQ(stat(path("theirs.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(parse_table(read_file(path("theirs.txt"))).at(39, 43), (Cell{500, 200, 90, 90}));
    int status = without_root([this] {
        send("write theirs.txt");
        return transcript().empty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the owner's own save";
}

TEST_F(TembrilFile, ReadOnlyPlacesAreNotWritten)
{
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("ro").c_str(), 0555), 0);
    ASSERT_EQ(mkdir(path("open").c_str(), 0777), 0);
    ASSERT_EQ(chmod(path("open").c_str(), 0777), 0);
    write_file(path("open/locked.txt"), "keep");
    ASSERT_EQ(chmod(path("open/locked.txt").c_str(), 0444), 0);
    int status = without_root([this] {
        send("write ro/t.txt");
        send("write open/locked.txt");
        send("write open/t.txt");
        std::vector<std::string> expected{"0 t error: " + path("ro/t.txt") + ": can't create",
                                          "0 t error: " + path("open/locked.txt") + ": can't create"};
        return transcript() == expected ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir_entries(path("ro")), std::vector<std::string>{});
    EXPECT_EQ(read_file(path("open/locked.txt")), "keep");
    EXPECT_EQ(read_file(path("open/t.txt")).size(), (size_t)FILE_SIZE);
    EXPECT_EQ(dir_entries(path("open")), (std::vector<std::string>{"locked.txt", "t.txt"}));
}

TEST_F(TembrilFile, AFailedWriteKeepsTheOldFile)
{
    load(SOME);
    send("write saved.txt");
    std::string saved = read_file(path("saved.txt"));
    load({{{5, 5}, "1 1 1 1"}});
    /* early, at a line; and at the very end, when the last buffer goes out */
    for (rlim_t limit : {(rlim_t)4096, (rlim_t)FILE_SIZE - 10}) {
        {
            FileSizeLimit fsize(limit);
            send("write saved.txt");
        }
        EXPECT_EQ(transcript(), std::vector<std::string>{"0 t error: saved.txt: write error"}) << limit;
        EXPECT_EQ(read_file(path("saved.txt")), saved) << limit;
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"load.txt", "saved.txt"})) << limit;
    }
    {
        FileSizeLimit fsize(FILE_SIZE); /* just enough */
        send("write saved.txt");
    }
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    EXPECT_EQ(parse_table(read_file(path("saved.txt"))).at(5, 5), (Cell{1, 1, 1, 1}));
}

/* A new file gets what a plain create gives under the umask; a table replaced keeps the
   permissions it had. */
TEST_F(TembrilFile, AWrittenFileKeepsThePermissionsOfTheOneItReplaces)
{
    write_file(path("old.txt"), "old");
    ASSERT_EQ(chmod(path("old.txt").c_str(), 0600), 0);
    mode_t saved = umask(027);
    send("write new.txt");
    umask(022);
    send("write old.txt");
    umask(saved);
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    struct stat st;
    ASSERT_EQ(stat(path("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(path("old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(TembrilFile, AWriteThroughALinkReplacesTheFileItPointsTo)
{
    ASSERT_EQ(mkdir(path("real").c_str(), 0777), 0);
    write_file(path("real/t.txt"), "old");
    ASSERT_EQ(symlink("real/t.txt", path("relative").c_str()), 0);
    ASSERT_EQ(symlink(path("relative").c_str(), path("absolute").c_str()), 0);
    ASSERT_EQ(symlink("real/new.txt", path("dangling").c_str()), 0);
    load(SOME);
    send("write absolute"); /* absolute -> relative -> real/t.txt */
    send("write dangling");
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    char link[256];
    for (const char *name : {"relative", "absolute", "dangling"}) {
        struct stat st;
        ASSERT_EQ(lstat(path(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
    ssize_t n = readlink(path("relative").c_str(), link, sizeof link);
    EXPECT_EQ(std::string(link, n > 0 ? (size_t)n : 0), "real/t.txt");
    EXPECT_EQ(parse_table(read_file(path("real/t.txt"))).at(39, 43), (Cell{500, 200, 90, 90}));
    EXPECT_EQ(parse_table(read_file(path("real/new.txt"))).at(39, 43), (Cell{500, 200, 90, 90}));
    EXPECT_EQ(dir_entries(path("real")), (std::vector<std::string>{"new.txt", "t.txt"}));
}

#endif

TEST_F(TembrilFile, ANameTooLongForThePathBufferIsRefused)
{
    /* nested directories bring the resolved name to the 1000-byte buffer's edge */
    std::string relative;
    for (int i = 0; i < 4; i++) relative += std::string(200, (char)('a' + i)) + "/";
    std::string fits = relative + std::string(999 - path(relative).size(), 'x'); /* 999 bytes */
    std::string longer = fits + "y"; /* cut to fit, it would name the file above */
    ASSERT_EQ(path(fits).size(), 999u);
    load(SOME);
#ifdef _WIN32
    /* Windows names stop at MAX_PATH (260) without the \\?\ prefix: folders that deep
       cannot be made, and only the refusal, which comes before any file call, is seen */
    send("write " + longer);
    send("read " + longer);
    EXPECT_EQ(transcript(), (std::vector<std::string>{"0 t error: " + path(longer).substr(0, 981) + "...: can't create",
                                                      "0 t error: " + longer + ": can't open"}));
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"load.txt"});
    EXPECT_EQ(table().at(39, 43), (Cell{500, 200, 90, 90}));
    return;
#endif
    for (size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1))
        ASSERT_TRUE(temp_subdir(path(relative.substr(0, at + 1))));
    send("write " + fits);
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    std::string saved = read_file(path(fits));
    ASSERT_EQ(saved.size(), (size_t)FILE_SIZE);
    load({{{5, 5}, "1 1 1 1"}});
    send("write " + longer);
    send("read " + longer);
    /* the host cuts console lines at 998 characters: the long name is cut instead */
    EXPECT_EQ(transcript(), (std::vector<std::string>{"0 t error: " + path(longer).substr(0, 981) + "...: can't create",
                                                      "0 t error: " + longer + ": can't open"}));
    EXPECT_EQ(read_file(path(fits)), saved);
    EXPECT_EQ(dir_entries(path(relative)).size(), 1u);
    EXPECT_EQ(table().at(5, 5), (Cell{1, 1, 1, 1}));
    EXPECT_EQ(table().at(39, 43), (Cell{0, 0, 0, 0}));
}

} // namespace
