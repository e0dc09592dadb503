/* tembril's number reader: a table file's numbers, one at a time, from a buffered input in
   stack memory, with the syntax of glibc's scanf "%f" and a bounded length. */
#ifndef TEMBRIL_NUMBER_H
#define TEMBRIL_NUMBER_H

/* The longest number text taken, with room to spare for any float printf's "%f" writes
   (47 characters); a longer one fails its field. */
const int TEMBRIL_NUMBER_SIZE = 128;

/* The bytes of a file as the reader takes them, through a buffer of the caller's. */
struct t_tembril_input {
    int fd;             /* refilled from this descriptor; -1: only what the buffer holds */
    char *buffer;
    int size;           /* of the buffer */
    int length;         /* bytes in it */
    int at;             /* the next byte to take */
    bool ended;         /* end of file reached */
    bool failed;        /* the system reported an error: nothing more is read */
};

/* What reading one number gave. */
enum {
    TEMBRIL_NUMBER_OK,  /* a number, stored */
    TEMBRIL_NUMBER_BAD, /* the text of a number, taken from the input, that is too long or
                           converts to no finite float (nan, inf, 1e39) */
    TEMBRIL_NUMBER_NONE /* no number stands here, or the input ended or failed */
};

/* Reads one number into *value as glibc's scanf "%f" does: white space skipped, then the
   longest text that begins a number, the character after it left in the input. The number
   fails, and *value keeps what it held: TEMBRIL_NUMBER_BAD when its text is longer than
   TEMBRIL_NUMBER_SIZE - 1 characters or does not convert to a finite float;
   TEMBRIL_NUMBER_NONE when nothing of that text converts, when it is "0x" without a digit,
   when it is a word left unfinished (whose mismatching character is then taken too), and
   when the input ends or fails before its end. */
int tembril_scanfloat(t_tembril_input *in, float *value);

#endif
