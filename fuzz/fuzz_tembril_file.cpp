/* Fuzzes tembril's table file: any bytes go through the number reader itself, number by
   number beside glibc's fscanf "%f", and then as a file that tembril reads and writes; the
   written table must be what the reading rules give, well formed, and come back byte for
   byte when it is read and written again. */
#include "fuzz_support.h"
#include "tembril_number.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

const int NOTES = 88;
const int NUMBERS = NOTES * NOTES * 4;

t_pd *tembril;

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

/* One number by the reading rules, with glibc's fscanf "%f" as the reference: what it takes,
   unless the text is longer than the reader's buffer or no finite float. *value keeps its
   old value when the number fails. */
bool reference_number(FILE *f, float *value)
{
    int start = -1, end = -1;
    float v = *value;
    if (fscanf(f, " %n%f%n", &start, &v, &end) != 1) return false;
    if (end - start > TEMBRIL_NUMBER_SIZE - 1 || !isfinite(v)) return false;
    *value = v;
    return true;
}

/* The reader against the reference on the input itself: every number alike (the bits of the
   value, success, failure) and the position after it, until both stop where they stand. */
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
        bool expected_ok = reference_number(f, &expected);
        bool ok = tembril_scanfloat(&in, &got);
        long at = ftell(f);
        std::string which = "number " + std::to_string(n) + " at " + std::to_string(last);
        if (ok != expected_ok) fuzz::fail(which + (ok ? " read, glibc's rules fail it" : " failed, glibc's rules read it"));
        if (memcmp(&got, &expected, sizeof got) != 0)
            fuzz::fail(which + " read as " + std::to_string(got) + ", glibc: " + std::to_string(expected));
        if (at != in.at) fuzz::fail(which + " ends at " + std::to_string(in.at) + ", glibc's at " + std::to_string(at));
        if (!ok && at == last) break;
        last = at;
    }
    fclose(f);
}

/* The table that reading `file` into a cleared table gives, by the rules of the file: four
   numbers per cell in the order delay, duration, weight, velocity; a cell whose conversion
   fails keeps its unconverted fields, and the rest of its row is skipped. Returns the table
   as the writer formats it, and the number of rows that failed. */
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
            if (!reference_number(f, &c[0]) || !reference_number(f, &c[1]) || !reference_number(f, &c[2]) ||
                !reference_number(f, &c[3])) {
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::load_plugin("tembril");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::begin_input();
    compare_reader(data, size);
    hostsim::set_patch_dir(fuzz::temp_dir());
    tembril = hostsim::create("tembril", "", "t");
    if (!tembril) fuzz::fail("tembril could not be created");
    fuzz::take_events();
    fuzz::write_file(path("in"), std::string((const char *)data, size));

    int failed_rows = 0;
    std::string expected = expected_table(path("in"), &failed_rows);
    int errors = file_message("read in", [](const hostsim::Event &e) {
        return e.kind == hostsim::Kind::Error && e.text == "in: read error";
    });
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
