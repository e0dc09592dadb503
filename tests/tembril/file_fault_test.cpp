/* tembril's table file under system faults, made by replacing the file calls in this program
   (syscall_shim.h): read errors part-way, interrupted calls, a directory sync that fails, a
   temporary file that cannot be removed. */
#include "syscall_shim.h"
#include "tembril_fixture.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace hostsim;

namespace {

/* One block of a table file that write makes: 88 lines of 24 characters and an empty line. */
const long BLOCK = 88 * 24 + 1;

struct TembrilFileFault : Tembril {
    void TearDown() override
    {
        shim::reset();
        Tembril::TearDown();
    }
    /* Every cell "line". */
    static CellLines every_cell(const std::string &line)
    {
        CellLines lines;
        for (int i = 0; i < 88; i++)
            for (int j = 0; j < 88; j++) lines[{i, j}] = line;
        return lines;
    }
    /* A file "new.txt" with every cell "1 2 3 4", in the layout write gives, and every cell
       "7 7 7 7" in the instance. */
    void old_table_and_new_file()
    {
        load(every_cell("1 2 3 4"));
        send("write new.txt");
        load(every_cell("7 7 7 7"));
        ASSERT_EQ(read_file(path("new.txt")).size(), (size_t)(88 * BLOCK));
    }
};

const Cell OLD{7, 7, 7, 7}, NEW{1, 2, 3, 4};

/* A read that fails part-way keeps the old values from the row it fails in, with a line for
   each row, as if the file ended there: at the first block, in the middle, in the last. */
TEST_F(TembrilFileFault, AReadErrorKeepsTheRowsFromTheFailingOne)
{
    old_table_and_new_file();
    struct Case {
        long after; /* bytes read before the failure */
        int row;    /* the first row left alone */
    };
    const Case cases[] = {{0, 0}, {100, 0}, {44 * BLOCK + 1000, 44}, {87 * BLOCK + 1000, 87}, {88 * BLOCK - 2, 87}};
    for (const Case &c : cases) {
        load(every_cell("7 7 7 7"));
        shim::fail_reads(path("new.txt"), c.after);
        send("read new.txt");
        shim::reset();
        EXPECT_EQ(transcript(), std::vector<std::string>((size_t)(88 - c.row), "0 t error: new.txt: read error")) << c.after;
        Table table = this->table();
        for (int i = 0; i < 88; i++)
            for (int j = 0; j < 88; j++)
                ASSERT_EQ(table.at(i, j), i < c.row ? NEW : OLD) << c.after << ": " << i << " " << j;
    }
}

/* A file read to its end is whole, whatever a further read would say. */
TEST_F(TembrilFileFault, AnErrorAfterTheLastNumberChangesNothing)
{
    old_table_and_new_file();
    shim::fail_reads(path("new.txt"), 88 * BLOCK);
    send("read new.txt");
    shim::reset();
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    EXPECT_EQ(table().at(87, 87), NEW);
}

/* Reads, writes and syncs interrupted by a signal are made again: the table goes through
   whole, and no line is printed. */
TEST_F(TembrilFileFault, InterruptedCallsAreMadeAgain)
{
    old_table_and_new_file();
    std::string saved = read_file(path("new.txt"));
    shim::interrupt_calls(true);
    send("read new.txt");
    int reads = shim::interrupted();
    send("write again.txt");
    int all = shim::interrupted();
    shim::reset();
    EXPECT_GT(reads, 0) << "the reads were interrupted";
    EXPECT_GT(all, reads) << "the writes were interrupted";
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    EXPECT_EQ(read_file(path("again.txt")), saved);
}

/* After the rename the directory is synced, so that the new name survives a power cut; if
   that fails, the table is in place but may not be on disk, and the write says so. */
TEST_F(TembrilFileFault, AWriteSyncsItsDirectory)
{
    load({{{3, 4}, "1 2 3 4"}});
    send("write t.txt");
    EXPECT_GE(shim::dir_syncs(), 1);
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    shim::fail_dir_syncs(true);
    load({{{3, 4}, "5 6 7 8"}});
    send("write t.txt");
    shim::reset();
    EXPECT_EQ(transcript(), std::vector<std::string>{"0 t error: t.txt: write error"});
    EXPECT_EQ(parse_table(read_file(path("t.txt"))).at(3, 4), (Cell{5, 6, 7, 8}));
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"load.txt", "t.txt"}));
}

/* A file system that cannot sync at all (EINVAL) has still been handed the table: the save
   goes through, as on a file system that syncs. */
TEST_F(TembrilFileFault, AFileSystemThatCannotSyncStillSaves)
{
    load({{{3, 4}, "1 2 3 4"}});
    shim::fail_syncs_unsupported(true);
    send("write t.txt");
    shim::reset();
    EXPECT_EQ(transcript(), std::vector<std::string>{});
    EXPECT_EQ(parse_table(read_file(path("t.txt"))).at(3, 4), (Cell{1, 2, 3, 4}));
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"load.txt", "t.txt"}));
}

/* A failed save whose temporary file cannot be removed names that file. */
TEST_F(TembrilFileFault, ATemporaryFileLeftBehindIsNamed)
{
    load({{{3, 4}, "1 2 3 4"}});
    send("write t.txt");
    std::string saved = read_file(path("t.txt"));
    shim::fail_unlinks(".tembril-");
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit before, limit;
    getrlimit(RLIMIT_FSIZE, &before);
    limit = before;
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    send("write t.txt");
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_DFL);
    shim::reset();
    std::vector<std::string> entries = dir_entries(dir);
    ASSERT_EQ(entries.size(), 3u);
    std::string temp = entries[0];
    EXPECT_EQ(temp.substr(0, 9), ".tembril-");
    EXPECT_EQ(transcript(), (std::vector<std::string>{"0 t error: t.txt: write error",
                                                      "0 t error: " + path(temp) + ": can't remove"}));
    EXPECT_EQ(read_file(path("t.txt")), saved);
}

} // namespace
