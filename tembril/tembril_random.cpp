/* The generator of the GNU C library's random() in its default state, for systems whose C
   library has none (Windows): a table plays the same notes there as on Linux. */
#include "tembril_sys.h"

#include <stdint.h>

/* An additive generator over 31 words, started as srandom(1) starts it (the state of a
   process that never seeds it). The state is this plug-in's own. */
static const int TEMBRIL_RANDOM_WORDS = 31;
static const int TEMBRIL_RANDOM_SEPARATION = 3;
static const int TEMBRIL_RANDOM_DISCARDS = 310;

static uint32_t tembril_words[TEMBRIL_RANDOM_WORDS];
static int tembril_front, tembril_rear; /* front = rear + separation, both modulo the word count */
static bool tembril_started;

/* One step: the front word takes the sum of itself and the rear word; the result is that
   sum without its lowest bit. */
static long tembril_randomstep(void)
{
    uint32_t sum = tembril_words[tembril_front] + tembril_words[tembril_rear];
    tembril_words[tembril_front] = sum;
    tembril_front = (tembril_front + 1) % TEMBRIL_RANDOM_WORDS;
    tembril_rear = (tembril_rear + 1) % TEMBRIL_RANDOM_WORDS;
    return (long)(sum >> 1);
}

/* The words of seed 1 by the Park-Miller multiplier 16807 modulo 2^31 - 1 (Schrage's
   method keeps the product within 32 bits), then the steps the library discards. */
static void tembril_randomstart(void)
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

long tembril_copyrandom(void)
{
    if (!tembril_started) tembril_randomstart();
    return tembril_randomstep();
}
