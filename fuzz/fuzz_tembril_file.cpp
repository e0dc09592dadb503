/* Fuzzes tembril's table file: the input's first byte chooses the checks, the rest is a file.
   Its bytes go through the number reader itself, number by number beside glibc's fscanf "%f",
   then tembril reads them as a file: the table it then holds must be, to the bit, what the
   reading rules give. An input that begins with 'w' also has that table written, checked
   for the writer's exact text, and read back: those passes over the whole 185 KB table are
   made only where an input asks for them, so that an input costs what it exercises. */
#include "fuzz_support.h"
#include "tembril.h"
#include "tembril_number.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

const int NOTES = TEMBRIL_NOTES;
const int BLOCK_NUMBERS = NOTES * 4;
const int NUMBERS = NOTES * BLOCK_NUMBERS;
/* The first byte of an input that asks for the whole table to be written and read back. */
const uint8_t ROUND_TRIP = 'w';

t_pd *tembril;

std::string path(const char *name)
{
    return fuzz::temp_dir() + "/" + name;
}

/* A table as the file orders it: per cell delay, duration, weight, velocity. */
struct FileTable {
    float cells[NOTES][NOTES][4];
};

/* The instance's own table, in the file's order: what a read left in the record itself, read
   there instead of through a write of the whole table. */
void held_table(FileTable *t)
{
    const t_tembril *x = (const t_tembril *)tembril;
    for (int i = 0; i < NOTES; i++)
        for (int j = 0; j < NOTES; j++) {
            const t_cell &c = x->cells[i][j];
            float *f = t->cells[i][j];
            f[0] = c.delay, f[1] = c.duration, f[2] = c.weight, f[3] = c.velocity;
        }
}

/* Truncation toward zero into an int, saturating, NaN giving 0: how every value is written. */
long long truncated(float f)
{
    if (isnan(f)) return 0;
    if (f >= 2147483647.0f) return 2147483647;
    if (f <= -2147483648.0f) return -2147483647LL - 1;
    return (long long)f;
}

/* One number by the reading rules, with glibc's fscanf "%f" as the reference: what it takes
   (TEMBRIL_NUMBER_OK), a number it takes that is longer than the reader's buffer or no finite
   float (TEMBRIL_NUMBER_BAD), or nothing (TEMBRIL_NUMBER_NONE). *value keeps its old value
   when the number fails. */
int reference_number(FILE *f, float *value)
{
    int start = -1, end = -1;
    float v = *value;
    if (fscanf(f, " %n%f%n", &start, &v, &end) != 1) return TEMBRIL_NUMBER_NONE;
    if (end - start > TEMBRIL_NUMBER_SIZE - 1 || !isfinite(v)) return TEMBRIL_NUMBER_BAD;
    *value = v;
    return TEMBRIL_NUMBER_OK;
}

/* The reader against the reference on the file itself: every number alike (the bits of the
   value, its result) and the position after it, until both stop where they stand. */
void compare_reader(const uint8_t *data, size_t size)
{
    if (size == 0) return; /* fmemopen wants at least one byte */
    std::vector<char> bytes(data, data + size);
    FILE *f = fmemopen(bytes.data(), size, "r");
    if (!f) fuzz::fail("fmemopen failed");
    std::vector<char> copy(data, data + size);
    t_tembril_input in = {-1, copy.data(), (int)size, (int)size, 0, false, false};
    long last = -1;
    for (int n = 0; n < NUMBERS; n++) {
        float expected = 7, got = 7;
        int expected_result = reference_number(f, &expected);
        int result = tembril_scanfloat(&in, &got);
        long at = ftell(f);
        std::string which = "number " + std::to_string(n) + " at " + std::to_string(last);
        if (result != expected_result)
            fuzz::fail(which + " gave " + std::to_string(result) + ", glibc's rules " + std::to_string(expected_result));
        if (memcmp(&got, &expected, sizeof got) != 0)
            fuzz::fail(which + " read as " + std::to_string(got) + ", glibc: " + std::to_string(expected));
        if (at != in.at) fuzz::fail(which + " ends at " + std::to_string(in.at) + ", glibc's at " + std::to_string(at));
        if (result != TEMBRIL_NUMBER_OK && at == last) break;
        last = at;
    }
    fclose(f);
}

/* The table that reading `file` into a cleared table gives, by the rules of the file, and the
   number of blocks that fail. Four numbers per cell; a block stops at its first number that
   fails, keeping what it did not reach. After a number that is taken but fits no float, the
   rest of the block's numbers are passed over, so that the next block reads from its own
   first number; when something that is no number stands among them, the next block fails
   on it, as it would had it begun there. */
void expected_table(const std::string &file, FileTable *t, int *failed_blocks)
{
    FILE *f = fopen(file.c_str(), "r");
    if (!f) fuzz::fail("cannot reopen the input file");
    memset(t, 0, sizeof *t);
    *failed_blocks = 0;
    bool failed_on = false; /* the block before left a failure to this one */
    for (int i = 0; i < NOTES; i++) {
        int result = failed_on ? TEMBRIL_NUMBER_NONE : TEMBRIL_NUMBER_OK, n = 0;
        failed_on = false;
        for (; n < BLOCK_NUMBERS && result == TEMBRIL_NUMBER_OK; n++)
            result = reference_number(f, &t->cells[i][n / 4][n % 4]);
        if (result == TEMBRIL_NUMBER_OK) continue;
        ++*failed_blocks;
        /* n stands after the bad number: pass over the block's numbers after it */
        float ignored;
        for (; result == TEMBRIL_NUMBER_BAD && n < BLOCK_NUMBERS && !failed_on; n++)
            failed_on = reference_number(f, &ignored) == TEMBRIL_NUMBER_NONE;
    }
    fclose(f);
}

/* Which cell of the two tables differs first, or "" when none does, to the bit. */
std::string first_difference(const FileTable &got, const FileTable &want)
{
    for (int i = 0; i < NOTES; i++)
        for (int j = 0; j < NOTES; j++)
            for (int k = 0; k < 4; k++)
                if (memcmp(&got.cells[i][j][k], &want.cells[i][j][k], sizeof(float)) != 0)
                    return "cell " + std::to_string(i) + " " + std::to_string(j) + " field " + std::to_string(k) +
                           ": " + std::to_string(got.cells[i][j][k]) + ", the rules give " +
                           std::to_string(want.cells[i][j][k]);
    return "";
}

/* The table as the writer formats it: each value truncated, "%5d %5d %5d %5d" per cell, an
   empty line after each block. */
std::string written_text(const FileTable &t)
{
    std::string out;
    char line[128];
    for (int i = 0; i < NOTES; i++) {
        for (int j = 0; j < NOTES; j++) {
            const float *c = t.cells[i][j];
            snprintf(line, sizeof line, "%5lld %5lld %5lld %5lld\n", truncated(c[0]), truncated(c[1]),
                     truncated(c[2]), truncated(c[3]));
            out += line;
        }
        out += "\n";
    }
    return out;
}

/* The table as it reads back from the writer's text: every value truncated. */
void truncate_table(FileTable *t)
{
    for (int i = 0; i < NOTES; i++)
        for (int j = 0; j < NOTES; j++)
            for (int k = 0; k < 4; k++) t->cells[i][j][k] = (float)truncated(t->cells[i][j][k]);
}

/* Sends one file message; it may say only what `allowed` accepts, and must not allocate. */
template <class Allowed> int file_message(const char *message, Allowed allowed)
{
    hostsim::reset_allocations();
    fuzz::log_step(message);
    hostsim::send(tembril, message);
    fuzz::check_host();
    long n = hostsim::allocations();
    if (n > 0) fuzz::fail(std::string(message) + " allocated " + std::to_string(n) + " times");
    int lines = 0;
    for (const hostsim::Event &e : fuzz::take_events()) {
        if (!allowed(e)) fuzz::fail(std::string(message) + " said " + hostsim::format_event(e));
        lines++;
    }
    return lines;
}

bool nothing(const hostsim::Event &)
{
    return false;
}

/* The whole table written, its text exactly the writer's format of `held`, then read back:
   every value comes back truncated. */
void round_trip(const FileTable &held)
{
    file_message("write out", nothing);
    if (fuzz::read_file(path("out")) != written_text(held)) fuzz::fail("the written table is not the table held");
    file_message("read out", nothing);
    FileTable want = held, got;
    truncate_table(&want);
    held_table(&got);
    std::string differs = first_difference(got, want);
    if (!differs.empty()) fuzz::fail("the table did not survive writing and reading back: " + differs);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::load_plugin("tembril");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    bool whole = data[0] == ROUND_TRIP;
    data++, size--;
    fuzz::begin_input();
    compare_reader(data, size);
    hostsim::set_patch_dir(fuzz::temp_dir());
    tembril = hostsim::create("tembril", "", "t");
    if (!tembril) fuzz::fail("tembril could not be created");
    fuzz::take_events();
    fuzz::write_file(path("in"), std::string((const char *)data, size));

    static FileTable expected, held;
    int failed_blocks = 0;
    expected_table(path("in"), &expected, &failed_blocks);
    int errors = file_message("read in", [](const hostsim::Event &e) {
        return e.kind == hostsim::Kind::Error && e.text == "in: read error";
    });
    if (errors != failed_blocks)
        fuzz::fail(std::to_string(errors) + " read errors for " + std::to_string(failed_blocks) + " failed blocks");
    held_table(&held);
    std::string differs = first_difference(held, expected);
    if (!differs.empty()) fuzz::fail("the table read is not the table the file holds: " + differs);
    if (whole) round_trip(held);
    hostsim::reset();
    return 0;
}
