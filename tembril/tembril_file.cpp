/* tembril's table file: write and read the 88 x 88 cells as text. A write goes to a new file
   beside the target and replaces it only once every byte is out, so a failure keeps the old table. */
#include "tembril.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

/* The size of every path buffer, as the host's file functions are given it. */
const int PATH_SIZE = 1000;
/* Our own buffer for the file's stream, so that only the stream itself is allocated. */
const int STREAM_BUFFER_SIZE = 8192;
/* Links followed from the target before giving up, as the system does for a path. */
const int MAX_LINKS = 40;
/* Temporary files are named TEMP_PREFIX and six letters, beside the target. */
const char TEMP_PREFIX[] = ".tembril-";
const int TEMP_LETTERS = 6;
const int TEMP_ATTEMPTS = 100;

/* Reports "NAME: WHAT" on the global error channel, NAME being dir/name, or name alone
   when dir is null. The host cuts console lines to its string size; a name too long to
   leave room for WHAT is cut here instead, marked "...", so that WHAT stays visible. */
void tembril_fileerror(const char *dir, const char *name, const char *what)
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
    size_t length = name[0] == '/' ? strlen(name) : strlen(dir) + 1 + strlen(name);
    return length < (size_t)PATH_SIZE;
}

/* Follows symbolic links at the end of path into target, as opening the path would, so that
   a write replaces the file a link points to and keeps the link. Fails unless this ends at a
   name that does not exist yet or at a regular file that opening for writing would accept:
   a table made read-only stays protected, although replacing it needs only the directory. */
bool tembril_findtarget(const char *path, char *target)
{
    strcpy(target, path);
    for (int hop = 0; hop <= MAX_LINKS; hop++) {
        struct stat st;
        if (lstat(target, &st) != 0) return errno == ENOENT;
        if (S_ISREG(st.st_mode)) return faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) == 0;
        if (!S_ISLNK(st.st_mode) || hop == MAX_LINKS) return false;
        char link[PATH_SIZE];
        ssize_t n = readlink(target, link, sizeof link);
        if (n < 0 || n >= (ssize_t)sizeof link) return false;
        link[n] = 0;
        /* a relative link is relative to the directory holding it */
        const char *slash = strrchr(target, '/');
        size_t dirlen = link[0] != '/' && slash ? (size_t)(slash + 1 - target) : 0;
        if (dirlen + (size_t)n >= (size_t)PATH_SIZE) return false;
        memcpy(target + dirlen, link, (size_t)n + 1);
    }
    return false;
}

/* Creates a new file beside target, named into temp, and returns its descriptor (-1 on
   failure). O_EXCL makes the file ours alone and never follows a link placed under that
   name; mode 0666 gives the permissions a plain create gives (less the umask). */
int tembril_createtemp(const char *target, char *temp, size_t size)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const char *slash = strrchr(target, '/');
    size_t dirlen = slash ? (size_t)(slash + 1 - target) : 0;
    size_t prefixlen = sizeof TEMP_PREFIX - 1;
    if (dirlen + prefixlen + TEMP_LETTERS + 1 > size) return -1;
    memcpy(temp, target, dirlen);
    memcpy(temp + dirlen, TEMP_PREFIX, prefixlen);
    char *tail = temp + dirlen + prefixlen;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    unsigned long long seed = (unsigned long long)ts.tv_nsec ^ ((unsigned long long)ts.tv_sec << 30)
                            ^ ((unsigned long long)getpid() << 44);
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; attempt++) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        unsigned long long v = seed >> 24;
        for (int i = 0; i < TEMP_LETTERS; i++, v /= 36) tail[i] = letters[v % 36];
        tail[TEMP_LETTERS] = 0;
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

/* The table as text: a block per row, a line per cell (delay, duration, weight, velocity,
   each truncated), an empty line after each block. False at the first failed write. */
bool tembril_printtable(const t_tembril *x, FILE *f)
{
    for (int i = 0; i < TEMBRIL_NOTES; i++) {
        for (int j = 0; j < TEMBRIL_NOTES; j++) {
            const t_cell *c = &x->cells[i][j];
            if (fprintf(f, "%5d %5d %5d %5d\n", pdhost_trunc(c->delay), pdhost_trunc(c->duration),
                        pdhost_trunc(c->weight), pdhost_trunc(c->velocity)) < 4)
                return false;
        }
        if (fprintf(f, "\n") < 1) return false;
    }
    return true;
}

/* Writes the table into the new file's stream and closes it; the data must be on disk
   before it counts as written. False when any of it failed; the stream is closed either way. */
bool tembril_writestream(const t_tembril *x, FILE *f)
{
    char buffer[STREAM_BUFFER_SIZE];
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    bool ok = tembril_printtable(x, f) && fflush(f) == 0;
    /* a file system that cannot sync says EINVAL; the data has still been handed over */
    if (ok && fsync(fileno(f)) != 0 && errno != EINVAL) ok = false;
    if (fclose(f) != 0) ok = false;
    return ok;
}

} // namespace

/* Saves the table under the name s, resolved against the patch's directory. */
void tembril_write(t_tembril *x, t_symbol *s)
{
    const char *dir = canvas_getdir(x->canvas)->s_name;
    if (!tembril_fits(dir, s->s_name)) {
        tembril_fileerror(s->s_name[0] == '/' ? 0 : dir, s->s_name, "can't create");
        return;
    }
    char path[PATH_SIZE];
    canvas_makefilename(x->canvas, s->s_name, path, PATH_SIZE);
    sys_bashfilename(path, path);
    char target[PATH_SIZE];
    char temp[PATH_SIZE + sizeof TEMP_PREFIX + TEMP_LETTERS];
    int fd = -1;
    if (tembril_findtarget(path, target)) fd = tembril_createtemp(target, temp, sizeof temp);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : 0;
    if (!f) {
        if (fd >= 0) {
            close(fd);
            unlink(temp);
        }
        tembril_fileerror(0, path, "can't create");
        return;
    }
    if (!tembril_writestream(x, f)) {
        unlink(temp);
        tembril_fileerror(0, s->s_name, "write error");
        return;
    }
    if (rename(temp, target) != 0) {
        unlink(temp);
        tembril_fileerror(0, path, "can't create");
    }
}

/* Loads the table from the file s, found in the patch's directory or on the search path.
   Cells are replaced in place as they are read; a row that fails keeps the rest of its old
   values, and reading goes on with the next row. */
void tembril_read(t_tembril *x, t_symbol *s)
{
    const char *dir = canvas_getdir(x->canvas)->s_name;
    char dirbuf[PATH_SIZE];
    char *namepart;
    int fd = -1;
    if (tembril_fits(dir, s->s_name))
        fd = open_via_path(dir, s->s_name, "", dirbuf, &namepart, PATH_SIZE, 0);
    FILE *f = fd >= 0 ? fdopen(fd, "r") : 0;
    if (!f) {
        if (fd >= 0) close(fd);
        tembril_fileerror(0, s->s_name, "can't open");
        return;
    }
    char buffer[STREAM_BUFFER_SIZE];
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    for (int i = 0; i < TEMBRIL_NOTES; i++) {
        for (int j = 0; j < TEMBRIL_NOTES; j++) {
            t_cell *c = &x->cells[i][j];
            if (fscanf(f, "%f%f%f%f", &c->delay, &c->duration, &c->weight, &c->velocity) < 4) {
                tembril_fileerror(0, s->s_name, "read error");
                break;
            }
        }
    }
    fclose(f);
}
