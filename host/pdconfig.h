/* Which system and compiler this code is built for, decided here only, and the compiler
   features it uses, each wrapped once. Needs nothing else: the headless host includes it too. */
#ifndef PDCONFIG_H
#define PDCONFIG_H

/* The system. Code asks `#if PDCONFIG_WINDOWS` (or POSIX, LINUX, MACOS), never the
   compiler's own macros: a new system is then a change here. Exactly one of WINDOWS and POSIX
   is 1; LINUX and MACOS tell the POSIX systems apart where they differ. */
#if defined(_WIN32)
#define PDCONFIG_WINDOWS 1
#define PDCONFIG_POSIX 0
#else
#define PDCONFIG_WINDOWS 0
#define PDCONFIG_POSIX 1
#endif

#if defined(__linux__)
#define PDCONFIG_LINUX 1
#else
#define PDCONFIG_LINUX 0
#endif

#if defined(__APPLE__) && defined(__MACH__)
#define PDCONFIG_MACOS 1
#else
#define PDCONFIG_MACOS 0
#endif

/* The compilers: GCC and clang, both of which take GCC's attributes and builtins. */
#if !defined(__GNUC__)
#error "built with GCC or clang only: the attributes below are theirs"
#endif

#if defined(__clang__)
#define PDCONFIG_CLANG 1
#else
#define PDCONFIG_CLANG 0
#endif

/* A function visible outside its shared library. A Windows DLL that marks some exports
   gets only those; elsewhere everything else is hidden by -fvisibility=hidden. */
#if PDCONFIG_WINDOWS
#define PDCONFIG_EXPORT __declspec(dllexport)
#else
#define PDCONFIG_EXPORT __attribute__((visibility("default")))
#endif

/* A function kept out of line, so that a rarely taken path does not swell its callers. */
#define PDCONFIG_NOINLINE __attribute__((noinline))

/* The next loop unrolled n times (GCC's pragma, which clang reads too). */
#define PDCONFIG_STRINGIFY(x) #x
#define PDCONFIG_UNROLL(n) _Pragma(PDCONFIG_STRINGIFY(GCC unroll n))

/* va_start after a parameter of enum type. C++ counts an enum among the promoted types
   clang's -Wvarargs warns about, but every target here passes it as the int it is, so the
   warning is silenced for this one call. */
#if PDCONFIG_CLANG
#define PDCONFIG_VA_START_ENUM(ap, last)                                             \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wvarargs\"") \
    va_start(ap, last) _Pragma("clang diagnostic pop")
#else
#define PDCONFIG_VA_START_ENUM(ap, last) va_start(ap, last)
#endif

/* Two-lane vectors of doubles and of floats: one packed operation does the same step for
   two values, each lane rounding exactly as the scalar operation would. */
typedef double pdconfig_double2 __attribute__((vector_size(16)));
typedef float pdconfig_float2 __attribute__((vector_size(8)));

/* Lane by lane conversions between the two. */
static inline pdconfig_double2 pdconfig_widen2(pdconfig_float2 v)
{
    return __builtin_convertvector(v, pdconfig_double2);
}

static inline pdconfig_float2 pdconfig_narrow2(pdconfig_double2 v)
{
    return __builtin_convertvector(v, pdconfig_float2);
}

#ifdef __cplusplus
/* Two values as a float vector, each rounded to single. Doubles are rounded together, as a
   vector: built from two scalar roundings, GCC 12 on x86-64 loads them into the vector
   unrounded. */
static inline pdconfig_float2 pdconfig_pair2(float a, float b)
{
    pdconfig_float2 v = {a, b};
    return v;
}

static inline pdconfig_float2 pdconfig_pair2(double a, double b)
{
    pdconfig_double2 raw = {a, b};
    return pdconfig_narrow2(raw);
}
#endif

#endif
