/* The system part for glibc only: counts the heap allocations plug-in code makes. Normally
   by standing in for malloc and its relatives through glibc's own __libc_malloc entry points
   (the executable's definitions win over libc's for the whole process); under a
   sanitizer, which owns malloc itself, through its allocation hook.  valgrind replaces the
   executable's malloc too, unless run with --soname-synonyms=somalloc=nouserintercepts: then
   these definitions stay and pass each request on to libc's, which valgrind watches. */
#include "internal.h"

#include <cstddef>

thread_local int hs::counting = 0;
long hs::allocs = 0;

#if defined(__SANITIZE_ADDRESS__)
#define HS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define HS_SANITIZED 1
#endif
#endif

#ifdef HS_SANITIZED

extern "C" void __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                           void (*)(const volatile void *));

static void hs_on_malloc(const volatile void *, size_t)
{
    if (hs::counting) hs::allocs++;
}

static void hs_on_free(const volatile void *) {}

static int hs_hooks_installed = (__sanitizer_install_malloc_and_free_hooks(hs_on_malloc, hs_on_free), 1);

#else

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n)
{
    if (hs::counting) hs::allocs++;
    return __libc_malloc(n);
}

void *calloc(size_t n, size_t m)
{
    if (hs::counting) hs::allocs++;
    return __libc_calloc(n, m);
}

void *realloc(void *p, size_t n)
{
    if (hs::counting) hs::allocs++;
    return __libc_realloc(p, n);
}

void free(void *p)
{
    __libc_free(p);
}

void *memalign(size_t align, size_t n)
{
    if (hs::counting) hs::allocs++;
    return __libc_memalign(align, n);
}

void *aligned_alloc(size_t align, size_t n)
{
    return memalign(align, n);
}

int posix_memalign(void **out, size_t align, size_t n)
{
    void *p = memalign(align, n);
    if (!p) return 12; /* ENOMEM */
    *out = p;
    return 0;
}
}

#endif
