/* tembril's table file: write through a temporary file put in place in one step, read
   through the bounded number reader; the error lines of both. */
#include "pdpath.h"
#include "tembril.h"
#include "tembril_number.h"
#include "tembril_sys.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace {

/* The buffer each file message passes its file through, on the stack. */
const int STREAM_BUFFER_SIZE = 8192;
/* Names tried for a temporary file before giving up (another writer may hold each). */
const int TEMP_ATTEMPTS = 100;
/* The longest cell line: four ints of up to 11 characters, three spaces, the line feed. */
const int CELL_LINE_SIZE = 4 * 11 + 3 + 1 + 1;

/* Reports "NAME: WHAT" on the global error channel, NAME being dir/name, or name alone
   when dir is null. The host cuts console lines to its string size; a name too long to
   leave room for WHAT is cut here instead, marked "...", so that WHAT stays visible. Not
   inlined: GCC would see from a caller that the name is too long, and warn of the cut. */
PDCONFIG_NOINLINE void tembril_fileerror(const char *dir, const char *name, const char *what)
{
    char line[MAXPDSTRING];
    int n = dir ? snprintf(line, sizeof line, "%s/%s", dir, name) : snprintf(line, sizeof line, "%s", name);
    int room = MAXPDSTRING - 2 - 2 - (int)strlen(what); /* the host's text, less ": " and WHAT */
    if (n > room) strcpy(line + room - 3, "...");
    pdhost_error("%s: %s", line, what);
}

/* Whether the host's resolution of name against dir fits the path buffer. The host would
   cut a longer result to fit, naming another file, so such names are refused beforehand. */
bool tembril_fits(const char *dir, const char *name)
{
    size_t length = pdpath_isabsolute(name) ? strlen(name) : strlen(dir) + 1 + strlen(name);
    return length < (size_t)TEMBRIL_PATH_SIZE;
}

/* Whether the file the host's search tries first, the name in the patch's directory (or the
   absolute name), is one whose opening could wait for another program, as a FIFO's does
   until a writer comes: the host's open would then hold the whole program. A name found
   further along the search path is opened unchecked. */
bool tembril_waits(t_tembril *x, const char *name)
{
    char path[TEMBRIL_PATH_SIZE];
    canvas_makefilename(x->canvas, name, path, TEMBRIL_PATH_SIZE);
    sys_bashfilename(path, path);
    return tembril_mayblock(path);
}

/* Creates a new file beside target, named into temp (TEMBRIL_TEMP_SIZE bytes), and returns
   its descriptor (-1 on failure). The name is new: an existing file of that name is never
   opened. */
int tembril_createtemp(const char *target, char *temp)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    size_t dirlen = tembril_dirlength(target);
    size_t prefixlen = sizeof TEMBRIL_TEMP_PREFIX - 1;
    memcpy(temp, target, dirlen);
    memcpy(temp + dirlen, TEMBRIL_TEMP_PREFIX, prefixlen);
    char *tail = temp + dirlen + prefixlen;
    unsigned long long seed = tembril_tempseed();
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; attempt++) {
        /* Knuth's 64-bit LCG (MMIX); its low bits are weak, so the letters come from bits
           24 and up, of which 36^6 needs 31 */
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        unsigned long long v = seed >> 24;
        for (int i = 0; i < TEMBRIL_TEMP_LETTERS; i++, v /= 36) tail[i] = letters[v % 36];
        tail[TEMBRIL_TEMP_LETTERS] = 0;
        int fd = tembril_opennew(temp);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

/* The table as text: a block per row, a line per cell (delay, duration, weight, velocity,
   each truncated), an empty line after each block, written through a buffer of the stack.
   False at the first failed write. */
bool tembril_printtable(const t_tembril *x, int fd)
{
    char buffer[STREAM_BUFFER_SIZE];
    int used = 0;
    for (int i = 0; i < TEMBRIL_NOTES; i++) {
        for (int j = 0; j <= TEMBRIL_NOTES; j++) {
            if (used > STREAM_BUFFER_SIZE - CELL_LINE_SIZE) {
                if (!tembril_writeall(fd, buffer, (size_t)used)) return false;
                used = 0;
            }
            if (j == TEMBRIL_NOTES) {
                buffer[used++] = '\n';
                continue;
            }
            const t_cell *c = &x->cells[i][j];
            used += snprintf(buffer + used, (size_t)CELL_LINE_SIZE, "%5d %5d %5d %5d\n", pdhost_trunc(c->delay),
                             pdhost_trunc(c->duration), pdhost_trunc(c->weight), pdhost_trunc(c->velocity));
        }
    }
    return tembril_writeall(fd, buffer, (size_t)used);
}

/* A failed save removes its temporary file; one that cannot be removed is named, so that
   the user can find it. */
void tembril_droptemp(const char *temp)
{
    if (!tembril_remove(temp)) tembril_fileerror(0, temp, "can't remove");
}

/* The numbers of one block: four per cell. */
const int BLOCK_NUMBERS = 4 * TEMBRIL_NOTES;

/* The n-th number of a block in the file's order: per cell delay, duration, weight, velocity. */
float *tembril_field(t_cell *row, int n)
{
    t_cell *c = &row[n / 4];
    float *fields[4] = {&c->delay, &c->duration, &c->weight, &c->velocity};
    return fields[n % 4];
}

/* How reading a block ended. */
enum { BLOCK_WHOLE, BLOCK_FAILED, BLOCK_FAILED_ON };

/* Passes over n numbers, whatever their values; false where something that is no number
   stands (or the file ends) before the last of them. */
bool tembril_skipnumbers(t_tembril_input *in, int n)
{
    float ignored;
    for (; n > 0; n--)
        if (tembril_scanfloat(in, &ignored) == TEMBRIL_NUMBER_NONE) return false;
    return true;
}

/* Reads one block into row, each number stored as it is read, up to the first that fails.
   A number that fits no float still counts as one of the block's: the rest of the block's
   numbers are passed over, so that the next block begins with its own first number. When
   the passing over meets something that is no number, that failure is the next block's
   (BLOCK_FAILED_ON), as it would have been had the next block begun there. */
int tembril_scanblock(t_tembril_input *in, t_cell *row)
{
    for (int n = 0; n < BLOCK_NUMBERS; n++) {
        int got = tembril_scanfloat(in, tembril_field(row, n));
        if (got == TEMBRIL_NUMBER_NONE) return BLOCK_FAILED;
        if (got == TEMBRIL_NUMBER_BAD)
            return tembril_skipnumbers(in, BLOCK_NUMBERS - 1 - n) ? BLOCK_FAILED : BLOCK_FAILED_ON;
    }
    return BLOCK_WHOLE;
}

} // namespace

/* Saves the table under the name s, resolved against the patch's directory: the table goes
   into a new file beside the target, reaches the disk, and takes the target's place in one
   step, so that the name holds the old table or the new one, whole, whatever happens. */
void tembril_write(t_tembril *x, t_symbol *s)
{
    const char *dir = canvas_getdir(x->canvas)->s_name;
    if (!tembril_fits(dir, s->s_name)) {
        tembril_fileerror(pdpath_isabsolute(s->s_name) ? 0 : dir, s->s_name, "can't create");
        return;
    }
    char path[TEMBRIL_PATH_SIZE];
    canvas_makefilename(x->canvas, s->s_name, path, TEMBRIL_PATH_SIZE);
    sys_bashfilename(path, path);
    char target[TEMBRIL_PATH_SIZE];
    char temp[TEMBRIL_TEMP_SIZE];
    int mode = -1, fd = -1;
    if (tembril_findtarget(path, target, &mode)) fd = tembril_createtemp(target, temp);
    if (fd < 0) {
        tembril_fileerror(0, path, "can't create");
        return;
    }
    /* the owner first: a change of owner may clear permission bits */
    if (mode >= 0) tembril_keepowner(fd, target);
    if (mode >= 0) tembril_keepmode(fd, mode);
    bool written = tembril_printtable(x, fd) && tembril_syncfile(fd);
    if (!tembril_closefile(fd)) written = false;
    if (!written) {
        tembril_fileerror(0, s->s_name, "write error");
        tembril_droptemp(temp);
        return;
    }
    if (!tembril_replace(temp, target)) {
        tembril_fileerror(0, path, "can't create");
        tembril_droptemp(temp);
        return;
    }
    if (!tembril_syncdir(target)) tembril_fileerror(0, s->s_name, "write error");
}

/* Loads the table from the file s, found in the patch's directory or on the search path.
   A block that fails keeps the cells it did not reach, and reading goes on with the next
   block from where the failed number stopped, or, after a number that fits no float, from
   the next block's own first number. When the system reports an error, the position means
   nothing any more: that block and every later one keep their old values, each with its
   line, as at the end of the file. */
void tembril_read(t_tembril *x, t_symbol *s)
{
    const char *dir = canvas_getdir(x->canvas)->s_name;
    char dirbuf[TEMBRIL_PATH_SIZE];
    char *namepart;
    int fd = -1;
    if (tembril_fits(dir, s->s_name) && !tembril_waits(x, s->s_name))
        fd = open_via_path(dir, s->s_name, "", dirbuf, &namepart, TEMBRIL_PATH_SIZE, 0);
    if (fd >= 0 && !tembril_isregular(fd)) {
        tembril_closefile(fd);
        fd = -1;
    }
    if (fd < 0) {
        tembril_fileerror(0, s->s_name, "can't open");
        return;
    }
    char buffer[STREAM_BUFFER_SIZE];
    t_tembril_input in = {fd, buffer, STREAM_BUFFER_SIZE, 0, 0, false, false};
    bool failed_on = false; /* the block before left a failure to this one */
    for (int i = 0; i < TEMBRIL_NOTES; i++) {
        /* the block is read into a copy, which replaces it unless the system failed */
        t_cell row[TEMBRIL_NOTES];
        memcpy(row, x->cells[i], sizeof row);
        int how = failed_on ? BLOCK_FAILED : tembril_scanblock(&in, row);
        failed_on = how == BLOCK_FAILED_ON;
        if (!in.failed) memcpy(x->cells[i], row, sizeof row);
        if (how != BLOCK_WHOLE) tembril_fileerror(0, s->s_name, "read error");
    }
    tembril_closefile(fd);
}
