/* A plug-in built the wrong way on purpose, so that the binary check is seen to fail:
   default visibility, the C++ runtime, a call that binds to glibc's error(3), and lstat,
   which glibc 2.33 and later export at a version older systems lack. */
#include <sys/stat.h>

extern "C" void error(const char *fmt, ...);

struct Voice {
    float pitch;
};

extern "C" void *badplugin_extra(void)
{
    return new Voice{60};
}

extern "C" void badplugin_setup(void)
{
    struct stat st;
    if (lstat("/", &st) == 0) error("badplugin: loaded");
}
