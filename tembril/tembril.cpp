/* tembril, a Markov note generator for Pd: it learns a transition table over the 88 piano
   notes from the notes played into it, plays new sequences from it, and saves it as text. */
#include "pdhost.h"

#include <errno.h>
#include <fcntl.h>
#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

/* ---- playback ---- */

/* random() * this lies in [0, 0.99999]: a draw never reaches the row's sum. */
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
    float draw = (float)(sum * (double)random() * TEMBRIL_DRAW_SCALE);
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
/* Links followed from the target before giving up, as the system does for a path. */
const int MAX_LINKS = 40;
/* Temporary files are named TEMP_PREFIX and six letters, beside the target. */
const char TEMP_PREFIX[] = ".tembril-";
const int TEMP_LETTERS = 6;
const int TEMP_ATTEMPTS = 100;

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
