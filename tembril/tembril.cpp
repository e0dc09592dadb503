/* tembril, a Markov note generator for Pd: it learns a transition table over the 88 piano
   notes from the notes played into it, plays new sequences from it, and saves it as text. */
#include "pdhost.h"

#include <errno.h>
#include <fcntl.h>
#include <float.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

/* Note numbers 21 to 108 (a piano keyboard) are held as indices 0 to 87. */
#define TEMBRIL_NOTES 88
#define TEMBRIL_LOWEST 21

/* One transition: cells[i][j] is note index j following note index i. */
struct t_cell {
    float weight;   /* choice weight in playback; 0 = never recorded */
    float velocity; /* emitted with the later note */
    float duration; /* ms, emitted with the later note */
    float delay;    /* ms from the earlier onset to the later one */
};

/* The cell that waits for a note's note-off, and when that note began. */
struct t_pending {
    t_cell *cell;      /* null when nothing waits */
    double onset_time; /* logical time; read only while cell is set */
};

struct t_tembril {
    t_object obj;
    t_clock *clock;
    t_outlet *note_outlet;
    t_outlet *velocity_outlet;
    t_outlet *duration_outlet;
    t_canvas *canvas;         /* file names are resolved against its directory */
    t_float inlet_velocity;   /* written by the right inlet */
    t_cell cells[TEMBRIL_NOTES][TEMBRIL_NOTES];
    t_pending pending[TEMBRIL_NOTES];
    t_cell *current_cell;     /* the next tick emits its velocity and duration; null = first note */
    int current_note;         /* the next tick's note, then the row of the next choice */
    int record;
    int last_note;
    double last_onset_time;
    int first_note;           /* -1 when nothing has been recorded since clear */
    float first_velocity;
    float first_duration;
    double first_onset_time;  /* the first note-on's logical time, read while first_open */
    int first_open;           /* 1 from the first note-on until the next note-off: logical
                                 time 0 is a real moment, so no time value can mark this */
    int zero_delay_count;
    float resttime;
    float maxdiff;
    int restart;
    unsigned interrupts;      /* counts bang, stop and clear, so that a tick can see that one
                                 of them arrived while its notes went downstream */
};

PDHOST_EXPORT void tembril_clear(t_tembril *x);

namespace {

t_class *tembril_class;

/* Note-offs settle a recorded cell's duration within these bounds (ms). */
const float TEMBRIL_MIN_DURATION = 1.f;
const float TEMBRIL_MAX_DURATION = 10000.f;
/* What a note-on stores as its duration until its note-off arrives (ms). */
const float TEMBRIL_OPEN_DURATION = 1000.f;

/* ---- the random generator ---- */

#if defined(_WIN32) || defined(TEMBRIL_OWN_RANDOM)
/* The system's C library has no random(), so tembril carries the generator of the GNU C
   library's random() in its default state: an additive generator over 31 words, started as
   srandom(1) starts it (the state of a process that never seeds it), so that a table plays
   the same notes here as on Linux. The state belongs to the process, as random()'s does. */
const int TEMBRIL_RANDOM_WORDS = 31;
const int TEMBRIL_RANDOM_SEPARATION = 3;
const int TEMBRIL_RANDOM_DISCARDS = 310;

uint32_t tembril_words[TEMBRIL_RANDOM_WORDS];
int tembril_front, tembril_rear; /* front = rear + separation, both modulo the word count */
bool tembril_started;

/* One step: the front word takes the sum of itself and the rear word; the result is that
   sum without its lowest bit. */
long tembril_randomstep(void)
{
    uint32_t sum = tembril_words[tembril_front] + tembril_words[tembril_rear];
    tembril_words[tembril_front] = sum;
    tembril_front = (tembril_front + 1) % TEMBRIL_RANDOM_WORDS;
    tembril_rear = (tembril_rear + 1) % TEMBRIL_RANDOM_WORDS;
    return (long)(sum >> 1);
}

/* The words of seed 1 by the Park-Miller multiplier 16807 modulo 2^31 - 1 (Schrage's
   method keeps the product within 32 bits), then the steps the library discards. */
void tembril_randomstart(void)
{
    int32_t w = 1;
    tembril_words[0] = 1;
    for (int i = 1; i < TEMBRIL_RANDOM_WORDS; i++) {
        int32_t hi = w / 127773, lo = w % 127773;
        w = 16807 * lo - 2836 * hi;
        if (w < 0) w += 2147483647;
        tembril_words[i] = (uint32_t)w;
    }
    tembril_front = TEMBRIL_RANDOM_SEPARATION;
    tembril_rear = 0;
    for (int i = 0; i < TEMBRIL_RANDOM_DISCARDS; i++) tembril_randomstep();
    tembril_started = true;
}

/* The next value in [0, 2^31 - 1]. */
long tembril_random(void)
{
    if (!tembril_started) tembril_randomstart();
    return tembril_randomstep();
}
#else
/* The C library's generator, never seeded here: a table plays what random() gives. */
long tembril_random(void)
{
    return random();
}
#endif

/* ---- playback ---- */

/* tembril_random() * this lies in [0, 0.99999]: a draw never reaches the row's sum. */
const double TEMBRIL_DRAW_SCALE = 4.6565663091170446e-10; /* 0.99999 / 2147483647 */
/* Where a dead end waits before restarting, and where the zero-delay guard breaks a run. */
const double TEMBRIL_PAUSE = 500;
/* More choices than this in a row with a delay below 1 ms end in the pause above. */
const int TEMBRIL_MAX_ZERO_DELAYS = 100;

/* A cell's delay as the clock gets it. A delay that is not a number (a table file can hold
   one) or below 0 means now; an infinite one becomes the largest finite delay, so that the
   host's scheduler only ever sees finite times. */
double tembril_clockdelay(float delay)
{
    if (!(delay > 0)) return 0;
    if (delay > FLT_MAX) return FLT_MAX;
    return delay;
}

/* What goes out of an outlet: downstream timing objects pass a duration on to the host's
   clock, so a value that is not a number leaves as 0. */
t_float tembril_outvalue(float f)
{
    return f == f ? (t_float)f : 0;
}

/* At a row with no usable weight, playback ends, or starts over from the first note. */
void tembril_deadend(t_tembril *x)
{
    if (x->restart && x->first_note >= 0) {
        x->current_note = x->first_note;
        x->current_cell = 0;
        clock_delay(x->clock, TEMBRIL_PAUSE);
    }
}

/* Draws the next note from the row of the note just emitted and schedules its tick. Two
   passes over the row: its sum, then the walk to the drawn weight. */
void tembril_choose(t_tembril *x)
{
    t_cell *row = x->cells[x->current_note];
    double sum = 0;
    for (int k = 0; k < TEMBRIL_NOTES; k++) sum += (double)row[k].weight;
    if (sum <= 0) {
        tembril_deadend(x);
        return;
    }
    float draw = (float)(sum * (double)tembril_random() * TEMBRIL_DRAW_SCALE);
    double remainder = draw;
    int k = 0;
    while (k < TEMBRIL_NOTES) {
        remainder -= (double)row[k].weight;
        if (remainder <= 0) break;
        k++;
    }
    if (k == TEMBRIL_NOTES) {
        /* only a weight that is infinite or not a number gets here */
        pd_error(x, "tembril bug");
        tembril_deadend(x);
        return;
    }
    t_cell *c = &row[k];
    x->current_cell = c;
    x->current_note = k;
    if (c->delay >= 1)
        x->zero_delay_count = 0;
    else
        x->zero_delay_count++; /* not-a-number delays count here too, as delays of 0 */
    if (x->zero_delay_count > TEMBRIL_MAX_ZERO_DELAYS) {
        x->zero_delay_count = 0;
        clock_delay(x->clock, TEMBRIL_PAUSE);
    } else {
        clock_delay(x->clock, tembril_clockdelay(c->delay));
    }
}

/* Starts playback over from the first note, at once. */
void tembril_bang(t_tembril *x)
{
    if (x->first_note < 0) {
        pd_error(x, "tembril: no sequence");
        return;
    }
    x->current_note = x->first_note;
    x->current_cell = 0;
    x->interrupts++;
    clock_delay(x->clock, 0);
}

void tembril_stop(t_tembril *x)
{
    x->interrupts++;
    clock_unset(x->clock);
}

/* Emits one note right to left (duration, velocity, note number), then chooses the next.
   Downstream objects run inside the emissions; if one of them sends bang, stop or clear,
   that message decides what happens next, and no choice is made here. */
void tembril_tick(t_tembril *x)
{
    unsigned interrupts = x->interrupts;
    float duration, velocity;
    int note;
    if (x->current_cell) {
        duration = x->current_cell->duration;
        velocity = x->current_cell->velocity;
        note = x->current_note;
    } else {
        duration = x->first_duration;
        velocity = x->first_velocity;
        note = x->first_note;
    }
    outlet_float(x->duration_outlet, tembril_outvalue(duration));
    outlet_float(x->velocity_outlet, tembril_outvalue(velocity));
    outlet_float(x->note_outlet, (t_float)(note + TEMBRIL_LOWEST));
    if (x->interrupts == interrupts) tembril_choose(x);
}

/* ---- the table file ---- */

/* The size of every path buffer, as the host's file functions are given it. */
const int PATH_SIZE = 1000;
/* Our own buffer for the file's stream, so that only the stream itself is allocated. */
const int STREAM_BUFFER_SIZE = 8192;
/* Temporary files are named TEMP_PREFIX and six letters, beside the target. */
const char TEMP_PREFIX[] = ".tembril-";
const int TEMP_LETTERS = 6;
const int TEMP_ATTEMPTS = 100;

/* ---- the system's file calls: one definition of each per system ---- */

#ifdef _WIN32

/* Converts a UTF-8 name, as patches hold names, into the UTF-16 the wide calls take. */
bool tembril_widen(const char *name, wchar_t *wide, int size)
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, size) > 0;
}

bool tembril_isabsolute(const char *name)
{
    return name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
}

/* The length of the directory part of path, its last separator included. */
size_t tembril_dirlength(const char *path)
{
    const char *slash = strrchr(path, '/'), *backslash = strrchr(path, '\\');
    if (backslash > slash) slash = backslash;
    return slash ? (size_t)(slash + 1 - path) : 0;
}

/* The file a write replaces is the one named: the replace below swaps a link itself. Fails
   for a directory and for a read-only file, which stays protected although the replace
   would go through; a name that does not exist yet is fine. */
bool tembril_findtarget(const char *path, char *target)
{
    wchar_t wide[PATH_SIZE];
    if (!tembril_widen(path, wide, PATH_SIZE)) return false;
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) return false;
    } else if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
        return false;
    }
    strcpy(target, path);
    return true;
}

/* Something that differs between two writes, to start the temporary names from. */
unsigned long long tembril_tempseed(void)
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (unsigned long long)counter.QuadPart ^ ((unsigned long long)GetCurrentProcessId() << 44);
}

/* Creates name, which must not exist yet, for writing in binary mode (so that the file's
   bytes are the same as on every other system) and not inherited by child processes. */
int tembril_opennew(const char *name)
{
    wchar_t wide[PATH_SIZE + 32];
    if (!tembril_widen(name, wide, PATH_SIZE + 32)) return -1;
    return _wopen(wide, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

/* The stream's data goes through to the disk before the file counts as written. */
bool tembril_sync(FILE *f)
{
    return _commit(_fileno(f)) == 0;
}

/* Puts temp in target's place in one step, replacing the old file, and returns when the
   move has reached the disk. */
bool tembril_replace(const char *temp, const char *target)
{
    wchar_t from[PATH_SIZE + 32], to[PATH_SIZE];
    return tembril_widen(temp, from, PATH_SIZE + 32) && tembril_widen(target, to, PATH_SIZE) &&
           MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void tembril_remove(const char *name)
{
    wchar_t wide[PATH_SIZE + 32];
    if (tembril_widen(name, wide, PATH_SIZE + 32)) _wunlink(wide);
}

void tembril_closefd(int fd)
{
    _close(fd);
}

/* The longest number text read from a table file, with room to spare for any float printf's
   "%f" writes (47 characters); a longer one fails its row. */
const int NUMBER_SIZE = 128;

/* Where a number's text stands while it is read, one character after another. */
enum {
    NUMBER_START, NUMBER_SIGN, NUMBER_ZERO, NUMBER_INT, NUMBER_DOT, NUMBER_FRAC, NUMBER_E,
    NUMBER_ESIGN, NUMBER_EXP, NUMBER_HEX, NUMBER_HEXINT, NUMBER_HEXDOT, NUMBER_HEXFRAC,
    NUMBER_INF, NUMBER_NAN = NUMBER_INF + 9, NUMBER_END = -1
};

bool tembril_isdigit(int ch)
{
    return ch >= '0' && ch <= '9';
}

bool tembril_ishexdigit(int ch)
{
    return tembril_isdigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

/* The state after ch, or NUMBER_END when ch cannot go on the number begun: the text read
   is always the start of some number, as glibc's scanf takes it ("inf", "infinity",
   "nan", decimal and hexadecimal forms, a sign before any). */
int tembril_numberstep(int state, int ch)
{
    int lower = ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch;
    if (state >= NUMBER_NAN) {
        int at = state - NUMBER_NAN;
        return at < 3 && lower == "nan"[at] ? state + 1 : NUMBER_END;
    }
    if (state >= NUMBER_INF) {
        int at = state - NUMBER_INF;
        return at < 8 && lower == "infinity"[at] ? state + 1 : NUMBER_END;
    }
    switch (state) {
    case NUMBER_START:
        if (ch == '+' || ch == '-') return NUMBER_SIGN;
        /* fall through */
    case NUMBER_SIGN:
        if (ch == '0') return NUMBER_ZERO;
        if (lower == 'i') return NUMBER_INF + 1;
        if (lower == 'n') return NUMBER_NAN + 1;
        if (ch == '.') return NUMBER_DOT;
        return tembril_isdigit(ch) ? NUMBER_INT : NUMBER_END;
    case NUMBER_ZERO:
        if (lower == 'x') return NUMBER_HEX;
        /* fall through */
    case NUMBER_INT:
        if (ch == '.') return NUMBER_FRAC;
        /* fall through */
    case NUMBER_FRAC:
        if (lower == 'e') return NUMBER_E;
        return tembril_isdigit(ch) ? state == NUMBER_ZERO ? NUMBER_INT : state : NUMBER_END;
    case NUMBER_DOT:
        return tembril_isdigit(ch) ? NUMBER_FRAC : NUMBER_END;
    case NUMBER_E:
        if (ch == '+' || ch == '-') return NUMBER_ESIGN;
        /* fall through */
    case NUMBER_ESIGN:
    case NUMBER_EXP:
        return tembril_isdigit(ch) ? NUMBER_EXP : NUMBER_END;
    case NUMBER_HEX:
        if (ch == '.') return NUMBER_HEXDOT;
        return tembril_ishexdigit(ch) ? NUMBER_HEXINT : NUMBER_END;
    case NUMBER_HEXINT:
        if (ch == '.') return NUMBER_HEXFRAC;
        /* fall through */
    case NUMBER_HEXFRAC:
        if (lower == 'p') return NUMBER_E;
        return tembril_ishexdigit(ch) ? state : NUMBER_END;
    case NUMBER_HEXDOT:
        return tembril_ishexdigit(ch) ? NUMBER_HEXFRAC : NUMBER_END;
    }
    return NUMBER_END;
}

/* Whether a number ending in state is a word left unfinished ("in", "infin", "na"). */
bool tembril_partword(int state)
{
    if (state >= NUMBER_NAN) return state != NUMBER_NAN + 3;
    return state >= NUMBER_INF && state != NUMBER_INF + 3 && state != NUMBER_INF + 8;
}

/* Reads one number as glibc's scanf "%f" does: white space skipped, then the longest text
   that begins a number, the character after it left in the stream. That text fails when
   nothing of it converts, when it is "0x" without a digit, and when it is a word left
   unfinished, whose mismatching character is then taken too. The runtime's own scanf lacks
   inf, nan and hexadecimal forms, and MinGW's takes a heap block per call; its strtof reads
   them all from our buffer without one. */
bool tembril_scanfloat(FILE *f, float *value)
{
    int ch;
    do ch = getc(f);
    while (ch == ' ' || (ch >= '\t' && ch <= '\r'));
    char text[NUMBER_SIZE];
    int length = 0, state = NUMBER_START, last = NUMBER_START;
    bool fits = true;
    while (ch != EOF && (state = tembril_numberstep(last, ch)) != NUMBER_END) {
        if (length < NUMBER_SIZE - 1)
            text[length++] = (char)ch;
        else
            fits = false;
        last = state;
        ch = getc(f);
    }
    bool partword = tembril_partword(last);
    if (ch != EOF && !partword) ungetc(ch, f);
    if (!fits || length == 0 || partword || last == NUMBER_HEX) return false;
    text[length] = 0;
    char *end;
    float number = __mingw_strtof(text, &end);
    if (end == text) return false;
    *value = number;
    return true;
}

/* Reads a cell's four numbers in the file's order, each stored as it is read. */
bool tembril_scancell(FILE *f, t_cell *c)
{
    return tembril_scanfloat(f, &c->delay) && tembril_scanfloat(f, &c->duration) &&
           tembril_scanfloat(f, &c->weight) && tembril_scanfloat(f, &c->velocity);
}

#else

/* Links followed from the target before giving up, as the system does for a path. */
const int MAX_LINKS = 40;

bool tembril_isabsolute(const char *name)
{
    return name[0] == '/';
}

/* The length of the directory part of path, its last slash included. */
size_t tembril_dirlength(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? (size_t)(slash + 1 - path) : 0;
}

/* Follows symbolic links at the end of path into target, as opening the path would, so that
   a write replaces the file a link points to and keeps the link. Fails unless this ends at a
   name that does not exist yet or at a regular file that opening for writing would accept:
   a table made read-only stays protected, although replacing it needs only the directory. */
bool tembril_findtarget(const char *path, char *target)
{
    strcpy(target, path);
    for (int hop = 0; hop <= MAX_LINKS; hop++) {
        /* statx, not lstat: glibc 2.33 exports lstat at a version older systems lack */
        struct statx st;
        if (statx(AT_FDCWD, target, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) != 0) return errno == ENOENT;
        if (S_ISREG(st.stx_mode)) return faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) == 0;
        if (!S_ISLNK(st.stx_mode) || hop == MAX_LINKS) return false;
        char link[PATH_SIZE];
        ssize_t n = readlink(target, link, sizeof link);
        if (n < 0 || n >= (ssize_t)sizeof link) return false;
        link[n] = 0;
        /* a relative link is relative to the directory holding it */
        size_t dirlen = link[0] != '/' ? tembril_dirlength(target) : 0;
        if (dirlen + (size_t)n >= (size_t)PATH_SIZE) return false;
        memcpy(target + dirlen, link, (size_t)n + 1);
    }
    return false;
}

/* Something that differs between two writes, to start the temporary names from. */
unsigned long long tembril_tempseed(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (unsigned long long)ts.tv_nsec ^ ((unsigned long long)ts.tv_sec << 30) ^
           ((unsigned long long)getpid() << 44);
}

/* Creates name, which must not exist yet, for writing. O_EXCL makes the file ours alone and
   never follows a link placed under that name; mode 0666 gives the permissions a plain
   create gives (less the umask). */
int tembril_opennew(const char *name)
{
    return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

/* The stream's data goes through to the disk before the file counts as written; a file
   system that cannot sync says EINVAL, and the data has still been handed over. */
bool tembril_sync(FILE *f)
{
    return fsync(fileno(f)) == 0 || errno == EINVAL;
}

/* Puts temp in target's place in one step, replacing the old file. */
bool tembril_replace(const char *temp, const char *target)
{
    return rename(temp, target) == 0;
}

void tembril_remove(const char *name)
{
    unlink(name);
}

void tembril_closefd(int fd)
{
    close(fd);
}

/* Reads a cell's four numbers in the file's order, each stored as it is read; glibc's scanf
   knows every form printf writes. */
bool tembril_scancell(FILE *f, t_cell *c)
{
    return fscanf(f, "%f%f%f%f", &c->delay, &c->duration, &c->weight, &c->velocity) == 4;
}

#endif

/* Reports "NAME: WHAT" on the global error channel, NAME being dir/name, or name alone
   when dir is null. The host cuts console lines to its string size; a name too long to
   leave room for WHAT is cut here instead, marked "...", so that WHAT stays visible. Not
   inlined: GCC would see from a caller that the name is too long, and warn of the cut. */
__attribute__((noinline)) void tembril_fileerror(const char *dir, const char *name, const char *what)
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
    size_t length = tembril_isabsolute(name) ? strlen(name) : strlen(dir) + 1 + strlen(name);
    return length < (size_t)PATH_SIZE;
}

/* Creates a new file beside target, named into temp, and returns its descriptor (-1 on
   failure). The name is new: an existing file of that name is never opened. */
int tembril_createtemp(const char *target, char *temp, size_t size)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    size_t dirlen = tembril_dirlength(target);
    size_t prefixlen = sizeof TEMP_PREFIX - 1;
    if (dirlen + prefixlen + TEMP_LETTERS + 1 > size) return -1;
    memcpy(temp, target, dirlen);
    memcpy(temp + dirlen, TEMP_PREFIX, prefixlen);
    char *tail = temp + dirlen + prefixlen;
    unsigned long long seed = tembril_tempseed();
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; attempt++) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        unsigned long long v = seed >> 24;
        for (int i = 0; i < TEMP_LETTERS; i++, v /= 36) tail[i] = letters[v % 36];
        tail[TEMP_LETTERS] = 0;
        int fd = tembril_opennew(temp);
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
    bool ok = tembril_printtable(x, f) && fflush(f) == 0 && tembril_sync(f);
    if (fclose(f) != 0) ok = false;
    return ok;
}

/* Saves the table under the name s, resolved against the patch's directory. */
void tembril_write(t_tembril *x, t_symbol *s)
{
    const char *dir = canvas_getdir(x->canvas)->s_name;
    if (!tembril_fits(dir, s->s_name)) {
        tembril_fileerror(tembril_isabsolute(s->s_name) ? 0 : dir, s->s_name, "can't create");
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
            tembril_closefd(fd);
            tembril_remove(temp);
        }
        tembril_fileerror(0, path, "can't create");
        return;
    }
    if (!tembril_writestream(x, f)) {
        tembril_remove(temp);
        tembril_fileerror(0, s->s_name, "write error");
        return;
    }
    if (!tembril_replace(temp, target)) {
        tembril_remove(temp);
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
        if (fd >= 0) tembril_closefd(fd);
        tembril_fileerror(0, s->s_name, "can't open");
        return;
    }
    char buffer[STREAM_BUFFER_SIZE];
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    for (int i = 0; i < TEMBRIL_NOTES; i++) {
        for (int j = 0; j < TEMBRIL_NOTES; j++) {
            t_cell *c = &x->cells[i][j];
            if (!tembril_scancell(f, c)) {
                tembril_fileerror(0, s->s_name, "read error");
                break;
            }
        }
    }
    fclose(f);
}

/* ---- the class and recording ---- */

void *tembril_new(void)
{
    t_tembril *x = (t_tembril *)pd_new(tembril_class);
    x->clock = clock_new(x, (t_method)tembril_tick);
    floatinlet_new(&x->obj, &x->inlet_velocity);
    x->note_outlet = outlet_new(&x->obj, &s_float);
    x->velocity_outlet = outlet_new(&x->obj, &s_float);
    x->duration_outlet = outlet_new(&x->obj, &s_float);
    x->restart = 0;
    x->resttime = 2000;
    x->maxdiff = 50;
    x->inlet_velocity = 0;
    x->canvas = canvas_getcurrent();
    tembril_clear(x);
    return x;
}

void tembril_free(t_tembril *x)
{
    clock_free(x->clock);
}

void tembril_record(t_tembril *x)
{
    x->record = 1;
}

void tembril_stoprec(t_tembril *x)
{
    x->record = 0;
}

void tembril_resttime(t_tembril *x, t_floatarg f)
{
    x->resttime = (float)f;
}

void tembril_maxdiff(t_tembril *x, t_floatarg f)
{
    x->maxdiff = (float)f;
}

void tembril_restart(t_tembril *x, t_floatarg f)
{
    x->restart = pdhost_trunc((float)f);
}

void tembril_print(t_tembril *x)
{
    post("record %d restart %d maxdiff %f resttime %f", x->record, x->restart,
         (double)x->maxdiff, (double)x->resttime);
}

/* A note-on of note index n with velocity v: the first note since clear only marks where
   playback starts; later ones link the previous note-on to this one unless a rest lies
   between them. */
void tembril_noteon(t_tembril *x, int n, float v)
{
    double now = clock_getlogicaltime();
    if (x->first_note < 0) {
        x->first_note = n;
        x->first_velocity = v;
        x->first_duration = TEMBRIL_OPEN_DURATION;
        x->first_onset_time = now;
        x->first_open = 1;
    } else {
        float e = pdhost_msince(x->last_onset_time);
        if (e < x->resttime) {
            if (x->last_note < 0 || x->last_note >= TEMBRIL_NOTES) {
                pd_error(x, "tembril bug 2");
                return;
            }
            t_cell *c = &x->cells[x->last_note][n];
            c->weight = v;
            c->velocity = v;
            c->duration = TEMBRIL_OPEN_DURATION;
            c->delay = e < x->maxdiff ? 0 : e;
            x->pending[n].cell = c;
            x->pending[n].onset_time = now;
        }
    }
    x->last_note = n;
    x->last_onset_time = now;
}

/* A note-off of note index n: it closes the first note's duration if that is still open,
   whatever note it belongs to, and settles the cell that waits for n. */
void tembril_noteoff(t_tembril *x, int n)
{
    if (x->first_open) {
        x->first_duration = pdhost_msince(x->first_onset_time);
        x->first_onset_time = 0;
        x->first_open = 0;
    }
    t_pending *p = &x->pending[n];
    if (p->cell) {
        float d = pdhost_msince(p->onset_time);
        if (d > TEMBRIL_MAX_DURATION)
            d = TEMBRIL_MAX_DURATION;
        else if (d < TEMBRIL_MIN_DURATION)
            d = TEMBRIL_MIN_DURATION;
        p->cell->duration = d;
        p->cell = 0;
    }
}

/* A note number on the left inlet; its velocity arrived on the right inlet before it. */
void tembril_float(t_tembril *x, t_floatarg f)
{
    if (!x->record) return;
    int note = pdhost_trunc((float)f);
    if (note < TEMBRIL_LOWEST || note >= TEMBRIL_LOWEST + TEMBRIL_NOTES) return;
    float v = (float)x->inlet_velocity;
    if (v == 0)
        tembril_noteoff(x, note - TEMBRIL_LOWEST);
    else
        tembril_noteon(x, note - TEMBRIL_LOWEST, v);
}

} // namespace

/* Forgets the table and the first note, and ends recording and playback. Exported: other
   code in the patch's process may empty an instance directly. */
PDHOST_EXPORT void tembril_clear(t_tembril *x)
{
    x->record = 0;
    memset(x->cells, 0, sizeof x->cells);
    for (int i = 0; i < TEMBRIL_NOTES; i++) x->pending[i].cell = 0;
    x->current_cell = 0;
    x->current_note = 0;
    x->last_note = 0;
    x->first_note = -1;
    x->zero_delay_count = 0;
    x->last_onset_time = 0;
    x->first_velocity = 0;
    x->first_duration = 0;
    x->first_onset_time = 0;
    x->first_open = 0;
    x->interrupts++;
    clock_unset(x->clock);
}

PDHOST_EXPORT void tembril_setup(void)
{
    tembril_class = class_new(gensym("tembril"), (t_newmethod)tembril_new,
                              (t_method)tembril_free, sizeof(t_tembril), CLASS_DEFAULT, A_NULL);
    class_addbang(tembril_class, (t_method)tembril_bang);
    class_doaddfloat(tembril_class, (t_method)tembril_float);
    class_addmethod(tembril_class, (t_method)tembril_print, gensym("print"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_clear, gensym("clear"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_record, gensym("record"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_stoprec, gensym("stoprec"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_stop, gensym("stop"), A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_resttime, gensym("resttime"), A_FLOAT, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_resttime, gensym("set"), A_FLOAT, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_maxdiff, gensym("maxdiff"), A_FLOAT, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_restart, gensym("restart"), A_FLOAT, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_write, gensym("write"), A_SYMBOL, A_NULL);
    class_addmethod(tembril_class, (t_method)tembril_read, gensym("read"), A_SYMBOL, A_NULL);
}
