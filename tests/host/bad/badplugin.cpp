/* A plug-in built the wrong way on purpose, so that the binary check is seen to fail:
   default visibility, the C++ runtime, a call that binds to glibc's error(3), and gettid,
   which glibc exports only since 2.30, newer than the oldest systems the plug-ins serve.
   On macOS also a library beside libSystem (libbadhelper, only its stub), and its build
   asks for a newer macOS and, on arm64, no code signature (tests/host/CMakeLists.txt). */
#ifdef _WIN32
/* pd.dll has no error() to import, nor is there gettid: the link itself refuses those. */
#define error(...) ((void)0)
#define gettid() 1
#elif defined(__APPLE__)
/* macOS has no gettid; error() is looked up in the host, which does not declare it */
extern "C" int badhelper_value(void);
extern "C" void error(const char *fmt, ...);
#define gettid() badhelper_value()
#else
#include <unistd.h>

extern "C" void error(const char *fmt, ...);
#endif

struct Voice {
    float pitch;
};

extern "C" void *badplugin_extra(void)
{
    return new Voice{60};
}

extern "C" void badplugin_setup(void)
{
    if (gettid() > 0) error("badplugin: loaded");
}
