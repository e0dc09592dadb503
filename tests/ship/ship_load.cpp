/* Loads plug-ins with one folder as the headless host's whole search path, creates one
   instance of each and prints "CLASS INLETS OUTLETS"; exits non-zero when a class does not
   load or create. With --help-beside it also finds each class's help patch along that
   search path, as right-click Help does, and fails unless it lies beside the loaded binary. */
#include "hostsim.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

/* The folder of the file the class's setup function was loaded from, or "" if none. */
static std::string binary_dir(const std::string &cls)
{
    Dl_info info;
    void *setup = dlsym(RTLD_DEFAULT, (cls + "_setup").c_str());
    if (!setup || !dladdr(setup, &info) || !info.dli_fname) return "";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

/* The folder where the search path yields CLASS-help.pd, or "" if it does not. */
static std::string help_dir(const std::string &cls)
{
    char dir[1000];
    char *name = nullptr;
    int fd = open_via_path("", (cls + "-help").c_str(), ".pd", dir, &name, sizeof dir, 0);
    if (fd < 0) return "";
    close(fd);
    return dir;
}

int main(int argc, char **argv)
{
    int first = 1;
    bool help_beside = argc > 1 && std::string(argv[1]) == "--help-beside";
    if (help_beside) first++;
    if (argc < first + 2) {
        fprintf(stderr, "usage: %s [--help-beside] DIR CLASS...\n", argv[0]);
        return 2;
    }
    const char *dir = argv[first];
    hostsim::add_search_path(dir); /* as a folder added in Pd's Preferences, Path */
    int failed = 0;
    for (int i = first + 1; i < argc; i++) {
        t_pd *x = hostsim::create(argv[i], "");
        if (!x) {
            fprintf(stderr, "%s: does not load from %s\n", argv[i], dir);
            failed = 1;
            continue;
        }
        printf("%s %d %d\n", argv[i], hostsim::inlet_count(x), hostsim::outlet_count(x));
        if (!help_beside) continue;
        std::string bin = binary_dir(argv[i]), help = help_dir(argv[i]);
        if (bin.empty() || help != bin) {
            fprintf(stderr, "%s: binary loaded from '%s', help patch found in '%s'\n", argv[i],
                    bin.c_str(), help.c_str());
            failed = 1;
        }
    }
    for (const hostsim::Event &e : hostsim::events()) fprintf(stderr, "%s\n", hostsim::format_event(e).c_str());
    return failed || hostsim::host_errors() != 0;
}
