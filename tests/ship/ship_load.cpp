/* Loads plug-ins from one folder in the headless host, creates one instance of each and
   prints "CLASS INLETS OUTLETS"; exits non-zero when a class does not load or create. */
#include "hostsim.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s DIR CLASS...\n", argv[0]);
        return 2;
    }
    hostsim::add_plugin_dir(argv[1]);
    int failed = 0;
    for (int i = 2; i < argc; i++) {
        t_pd *x = hostsim::create(argv[i], "");
        if (!x) {
            fprintf(stderr, "%s: does not load from %s\n", argv[i], argv[1]);
            failed = 1;
            continue;
        }
        printf("%s %d %d\n", argv[i], hostsim::inlet_count(x), hostsim::outlet_count(x));
    }
    for (const hostsim::Event &e : hostsim::events()) fprintf(stderr, "%s\n", hostsim::format_event(e).c_str());
    return failed || hostsim::host_errors() != 0;
}
