/* The headless host's control side: what tests and the command-line runner use to load the
   real plug-in binaries, create instances, send messages, advance logical time and read back. */
#ifndef HOSTSIM_H
#define HOSTSIM_H

#include <m_pd.h>

#include <functional>
#include <string>
#include <vector>

namespace hostsim {

/* Logical time runs in these units per millisecond, as in the real host. */
constexpr double TIME_UNITS_PER_MS = 32. * 441.;

/* Outlet calls nested deeper than this are dropped with the error line "stack overflow",
   as the real host does (its limit is this fixed count of nested outlet calls). */
constexpr int OUTLET_DEPTH_LIMIT = 1000;

/* The real host's DSP tick, in samples: messages from outside arrive between ticks. */
constexpr int TICK_SAMPLES = 64;

enum class Kind {
    Outlet,      /* a message out of an outlet */
    Post,        /* post(), startpost()/endpost(), logpost() at normal level */
    Error,       /* pd_error(NULL, ...): an error line tied to no object */
    ObjectError, /* pd_error(x, ...): an error line tied to object x */
    Redraw,      /* garray_redraw() */
    HostError    /* a misuse the real host would suffer from: a NaN clock time, a clock
                    still set when its object is freed, a method registered with argument
                    types the host refuses; and the ones that would crash it and so end the
                    run (stopped()): a call on a null outlet or clock, a freed instance or
                    clock used again */
};

struct Event {
    Kind kind;
    double ms;                /* logical time of the event, in ms since the host started */
    const void *object;       /* Outlet: the sender; ObjectError: the object named;
                                 otherwise the instance whose code was running, or null */
    int outlet;               /* Outlet: its index, 0 = leftmost; else -1 */
    t_symbol *selector;       /* Outlet: the message selector (&s_float, &s_bang, ...) */
    std::vector<t_atom> atoms;/* Outlet: the message's atoms */
    std::string text;         /* console text exactly as formatted, array name for Redraw */
    std::string source;       /* name_of(object) when the event happened, kept after destroy */
    double value() const;     /* Outlet: the first atom as a number (0 when none) */
};

/* ---- the host as a whole ---- */
void reset();                              /* free every instance, clock, array; time 0; sr 44100;
                                              random() back to its unseeded start where the C
                                              library has one (glibc; on Windows each plug-in
                                              carries its own generator, left alone) */
void add_plugin_dir(const std::string &dir);/* searched for binaries before the search path */
bool load(const std::string &cls);         /* find NAME.EXT or NAME/NAME.EXT in the plug-in dirs,
                                              then the search path, CPU-specific extension
                                              first; open it (dlopen, LoadLibrary) and call
                                              NAME_setup (NAME_tilde_setup for NAME~), once
                                              per process; false with an error line saying
                                              why (what was tried, or what failed) */
std::string loaded_from(const std::string &cls); /* the binary a class was loaded from, or "" */
double now_ms();
void advance(double ms);                   /* fire every clock due up to now + ms, in host order */
void advance_to(double ms);                /* the same up to the time ms (no step back) */
double to_tick(double ms);                 /* as a message from outside meets the time: fire the
                                              clocks due before the first tick boundary (a
                                              multiple of TICK_SAMPLES at the sample rate) at
                                              or after ms and now, move the time there and
                                              return it, in ms */
void set_samplerate(t_float sr);
void set_patch_dir(const std::string &dir);/* directory of the patch instances are created in */
void add_search_path(const std::string &dir);

/* ---- instances ---- */
t_pd *create(const std::string &cls, const std::vector<t_atom> &args = {},
             const std::string &name = "");   /* loads the class on first use; null on failure,
                                                 with the error line "BOX ... couldn't create:
                                                 REASON" */
t_pd *create(const std::string &cls, const std::string &args, const std::string &name = "");
void destroy(t_pd *x);
std::string name_of(const void *x);        /* the instance's name, or "-" */
t_pd *find(const std::string &name);
int inlet_count(t_pd *x);                  /* including the main inlet */
int outlet_count(t_pd *x);

/* Deliver one message to an inlet (0 = main), as a patch connection would, with the real
   host's defaults: a bang, float or symbol the class has no method for reaches its list
   method with a null selector; a list without a list method goes to the bang or float
   method when it fits, else is spread over the inlets (atom 1 to inlet 1 ..., then atom 0). */
void send(t_pd *x, int inlet, t_symbol *sel, const std::vector<t_atom> &args);
/* The same from a message box's text: "slide 3 500 60", "60 80" (a list), "60" (a float),
   "" (bang). Tokens "#nan", "#inf" and "#-inf" make those floats. */
void send(t_pd *x, int inlet, const std::string &message);
void send(t_pd *x, const std::string &message);
/* The same from atoms: a symbol first is the selector, one float a float, several atoms
   starting with a float a list, none a bang. */
void send_message(t_pd *x, int inlet, const std::vector<t_atom> &message);
/* As a message box's "; NAME message" does: the message (its selector taken as above) goes
   to what is bound to NAME with pd_bind, every object bound to it, the latest bound first;
   with nothing bound, the error line "NAME: no such object". */
void send_to(const std::string &name, const std::vector<t_atom> &message);

/* Text as a message box reads it, one word for each run of characters between spaces; with
   `separators`, a ',' or ';' also ends a word and is a word of its own. */
struct Word {
    std::string text;
    size_t at; /* where the word starts in the text */
};
std::vector<Word> split_words(const std::string &text, bool separators = false);
/* A message box's number rule: a word is a number when strtod reads all of it and it is not
   hexadecimal, "inf" or "nan" in any spelling (those stay symbols), or when it is "#nan",
   "#inf" or "#-inf". v gets its value, infinite when it is too large for a double. */
bool number_word(const std::string &word, double &v);
/* The words of a text as atoms, by the number rule; ',' and ';' are not separators here. */
std::vector<t_atom> parse_atoms(const std::string &text);

/* Downstream of an outlet: a callback that runs inside the outlet call, after the event is
   recorded (it may send messages back), or another instance's inlet. */
void on_outlet(t_pd *x, int outlet, std::function<void(const Event &)> fn);
void connect(t_pd *src, int outlet, t_pd *dst, int inlet);

/* ---- what the host saw ---- */
/* With fn set, each event goes to fn as it is recorded (inside the plug-in call that made
   it) and is not kept, so a long run holds none; null keeps them again. A reset leaves it. */
void on_event(std::function<void(const Event &)> fn);
const std::vector<Event> &events();
std::vector<Event> take_events();          /* return and forget the events so far */
void clear_events();
std::string format_event(const Event &e);  /* one transcript line, without a line feed */
std::string format_float(double f);        /* shortest text that reads back as the same t_float */
int host_errors();                         /* HostError events since reset */
bool stopped();                            /* a HOST ERROR ended the run: a null outlet or
                                              clock, a freed instance or clock used again;
                                              nothing more is delivered until reset */

/* While plug-in code runs: the function running (a method's selector, "new" for a creator,
   "free", "clock" for a clock callback, or the setup function's name) and its class. For a
   crash handler: plain pointers, no allocation. False when no plug-in code runs. */
bool plugin_call(const char **what, const char **cls);

/* ---- arrays ---- */
t_garray *array_new(const std::string &name, int n, bool floats = true); /* zero-filled */
void array_resize(const std::string &name, int n);
void array_delete(const std::string &name);
std::vector<t_word> *array_words(const std::string &name);   /* null when there is none */
std::vector<t_float> array_values(const std::string &name);
void array_set(const std::string &name, const std::vector<t_float> &values, int from = 0);

/* ---- heap use by plug-in code ---- */
long allocations();                        /* allocations made while plug-in code ran */
void reset_allocations();

/* atom makers */
t_atom fatom(double f);
t_atom satom(const char *s);

} // namespace hostsim

#endif
