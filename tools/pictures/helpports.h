/* The inlet and outlet counts of any box of a help patch: vanilla classes from their table,
   the plug-ins by creating them on the headless host, message boxes and subpatches by kind. */
#ifndef HELPPORTS_H
#define HELPPORTS_H

#include "pdlayout.h"

/* Plug-ins are created from the host's plug-in path, which the caller sets. */
bool help_ports(const pdpatch::Box &b, pdlayout::Ports *out);

#endif
