/* tembril's number reader, on every system alike: the syntax of glibc's scanf "%f" in a
   bounded buffer, so that memory stays flat whatever a file holds. */
#include "tembril_number.h"
#include "tembril_sys.h"

#include <float.h>
#include <stdio.h>

/* The next byte of the input, or EOF at its end or after a failure. */
static int tembril_getc(t_tembril_input *in)
{
    if (in->at == in->length) {
        if (in->fd < 0 || in->ended || in->failed) return EOF;
        int n = tembril_readsome(in->fd, in->buffer, in->size);
        if (n <= 0) {
            if (n < 0)
                in->failed = true;
            else
                in->ended = true;
            return EOF;
        }
        in->length = n;
        in->at = 0;
    }
    return (unsigned char)in->buffer[in->at++];
}

/* Gives back the byte just taken: it is still in the buffer. */
static void tembril_ungetc(t_tembril_input *in)
{
    in->at--;
}

/* Where a number's text stands while it is read, one character after another. */
enum {
    NUMBER_START, NUMBER_SIGN, NUMBER_ZERO, NUMBER_INT, NUMBER_DOT, NUMBER_FRAC, NUMBER_E,
    NUMBER_ESIGN, NUMBER_EXP, NUMBER_HEX, NUMBER_HEXINT, NUMBER_HEXDOT, NUMBER_HEXFRAC,
    NUMBER_INF, NUMBER_NAN = NUMBER_INF + 9, NUMBER_END = -1
};

static bool tembril_isdigit(int ch)
{
    return ch >= '0' && ch <= '9';
}

static bool tembril_ishexdigit(int ch)
{
    return tembril_isdigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

/* The state after ch, or NUMBER_END when ch cannot go on the number begun: the text read
   is always the start of some number, as glibc's scanf takes it ("inf", "infinity",
   "nan", decimal and hexadecimal forms, a sign before any). */
static int tembril_numberstep(int state, int ch)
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
static bool tembril_partword(int state)
{
    if (state >= NUMBER_NAN) return state != NUMBER_NAN + 3;
    return state >= NUMBER_INF && state != NUMBER_INF + 3 && state != NUMBER_INF + 8;
}

/* The text goes to the system's strtof from our buffer: no heap, and the C library's own
   scanf is not needed, which on some systems lacks forms and on others buffers a number of
   any length. */
int tembril_scanfloat(t_tembril_input *in, float *value)
{
    int ch;
    do ch = tembril_getc(in);
    while (ch == ' ' || (ch >= '\t' && ch <= '\r'));
    char text[TEMBRIL_NUMBER_SIZE];
    int length = 0, state = NUMBER_START, last = NUMBER_START;
    bool fits = true;
    while (ch != EOF && (state = tembril_numberstep(last, ch)) != NUMBER_END) {
        if (length < TEMBRIL_NUMBER_SIZE - 1)
            text[length++] = (char)ch;
        else
            fits = false;
        last = state;
        ch = tembril_getc(in);
    }
    bool partword = tembril_partword(last);
    if (ch != EOF && !partword) tembril_ungetc(in);
    /* after a failure the text may have gone on in the bytes that were never read */
    if (in->failed || length == 0 || partword || last == NUMBER_HEX) return TEMBRIL_NUMBER_NONE;
    if (!fits) return TEMBRIL_NUMBER_BAD;
    text[length] = 0;
    char *end;
    float number = tembril_strtof(text, &end);
    if (end == text) return TEMBRIL_NUMBER_NONE;
    if (!(number >= -FLT_MAX && number <= FLT_MAX)) return TEMBRIL_NUMBER_BAD;
    *value = number;
    return TEMBRIL_NUMBER_OK;
}
