/* A plug-in built the wrong way on purpose, so that the binary check is seen to fail:
   default visibility, the C++ runtime, and a call that binds to glibc's error(3). */
#ifdef _WIN32
/* pd.dll has no error() to import: the link itself refuses that fault there. */
#define error(...) ((void)0)
#else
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
    error("badplugin: loaded");
}
