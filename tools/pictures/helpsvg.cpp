/* helpsvg: draws the top canvas of a help patch as an SVG picture for the README, with the
   plug-ins loaded from PLUGINDIR so that their inlets and outlets show as Pd makes them. */
#include "helpports.h"
#include "hostsim.h"
#include "pdlayout.h"

#include <cstdio>
#include <fstream>

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: helpsvg PLUGINDIR PATCH.pd PICTURE.svg\n");
        return 2;
    }
    hostsim::add_plugin_dir(argv[1]);
    pdpatch::Patch p = pdpatch::read(argv[2]);
    for (const std::string &e : p.errors) fprintf(stderr, "%s: %s\n", argv[2], e.c_str());
    if (!p.top || !p.errors.empty()) return 1;
    std::ofstream out(argv[3], std::ios::binary);
    out << pdlayout::svg(*p.top, help_ports);
    out.close();
    if (!out) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
