/* tembril's record and what its files share: the object (tembril.cpp) and the table file
   (tembril_file.cpp) meet here. */
#ifndef TEMBRIL_H
#define TEMBRIL_H

#include "pdhost.h"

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

/* The table file (tembril_file.cpp): `write` and `read` with the file name of the message. */
void tembril_write(t_tembril *x, t_symbol *s);
void tembril_read(t_tembril *x, t_symbol *s);

#endif
