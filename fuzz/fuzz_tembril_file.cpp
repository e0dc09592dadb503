/* Fuzzes tembril's table file: any bytes as a file that tembril reads, then writes; the written
   table must be what the reading rules give, well formed, and come back byte for byte when it
   is read and written again. */
#include "fuzz_support.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

const int NOTES = 88;
/* What one write or read may allocate: the stream that fdopen makes. */
const long FILE_ALLOCATIONS = 1;
/* glibc's fscanf keeps a numeral in a buffer on the stack up to about 1000 characters and grows
   it on the heap beyond: an arbitrary file may cost up to two more allocations per 1000 bytes. */
long numeral_allocations(size_t file_size)
{
    return 2 * (long)((file_size + 999) / 1000);
}

t_pd *tembril;
long most_read_allocations = 0;

std::string path(const char *name)
{
    return fuzz::temp_dir() + "/" + name;
}

/* Truncation toward zero into an int, saturating, NaN giving 0: how every value is written. */
long long truncated(float f)
{
    if (isnan(f)) return 0;
    if (f >= 2147483647.0f) return 2147483647;
    if (f <= -2147483648.0f) return -2147483647LL - 1;
    return (long long)f;
}

/* The table that reading `file` into a cleared table gives, by the rules of the file: four
   numbers per cell with "%f", in the order delay, duration, weight, velocity; a cell whose
   conversion fails keeps its unconverted fields, and the rest of its row is skipped.
   Returns the table as the writer formats it, and the number of rows that failed. */
std::string expected_table(const std::string &file, int *failed_rows)
{
    FILE *f = fopen(file.c_str(), "r");
    if (!f) fuzz::fail("cannot reopen the input file");
    static float cells[NOTES][NOTES][4];
    memset(cells, 0, sizeof cells);
    *failed_rows = 0;
    for (int i = 0; i < NOTES; i++) {
        for (int j = 0; j < NOTES; j++) {
            float *c = cells[i][j];
            if (fscanf(f, "%f%f%f%f", &c[0], &c[1], &c[2], &c[3]) < 4) {
                ++*failed_rows;
                break;
            }
        }
    }
    fclose(f);
    std::string out;
    char line[128];
    for (int i = 0; i < NOTES; i++) {
        for (int j = 0; j < NOTES; j++) {
            const float *c = cells[i][j];
            snprintf(line, sizeof line, "%5lld %5lld %5lld %5lld\n", truncated(c[0]), truncated(c[1]),
                     truncated(c[2]), truncated(c[3]));
            out += line;
        }
        out += "\n";
    }
    return out;
}

/* Sends one file message; it may say only what `allowed` accepts, and allocate the stream and
   `extra` more times. */
template <class Allowed> int file_message(const char *message, Allowed allowed, long extra = 0)
{
    hostsim::reset_allocations();
    fuzz::log_step(message);
    hostsim::send(tembril, message);
    fuzz::check_host();
    long n = hostsim::allocations();
    if (strncmp(message, "read", 4) == 0 && n > most_read_allocations) {
        most_read_allocations = n;
        fprintf(stderr, "fuzz_tembril_file: a read allocated %ld times\n", n);
    }
    if (n > FILE_ALLOCATIONS + extra) fuzz::fail(std::string(message) + " allocated " + std::to_string(n) + " times");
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::load_plugin("tembril");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::begin_input();
    hostsim::set_patch_dir(fuzz::temp_dir());
    tembril = hostsim::create("tembril", "", "t");
    if (!tembril) fuzz::fail("tembril could not be created");
    fuzz::take_events();
    fuzz::write_file(path("in"), std::string((const char *)data, size));

    int failed_rows = 0;
    std::string expected = expected_table(path("in"), &failed_rows);
    int errors = file_message("read in", [](const hostsim::Event &e) {
        return e.kind == hostsim::Kind::Error && e.text == "in: read error";
    }, numeral_allocations(size));
    if (errors != failed_rows)
        fuzz::fail(std::to_string(errors) + " read errors for " + std::to_string(failed_rows) + " failed rows");

    file_message("write out1", nothing);
    std::string first = fuzz::read_file(path("out1"));
    if (first != expected) fuzz::fail("the written table is not the table the file holds");

    file_message("read out1", nothing);
    file_message("write out2", nothing);
    if (fuzz::read_file(path("out2")) != first) fuzz::fail("the table did not survive writing and reading back");
    hostsim::reset();
    return 0;
}
