/* Where Pd draws the parts of a patch in a fixed-width font: box rectangles, their wrapped text
   lines, inlets, outlets and wires; the help-patch layout checks and the SVG pictures use it. */
#ifndef PDLAYOUT_H
#define PDLAYOUT_H

#include "pdpatch.h"

#include <functional>
#include <string>
#include <vector>

namespace pdlayout {

using pdpatch::Box;
using pdpatch::Canvas;
using pdpatch::Connection;

struct Rect {
    int x0, y0, x1, y1;
    bool overlaps(const Rect &o) const;
    bool inside(int w, int h) const; /* within (0, 0) to (w, h) */
};

/* The character cell of the font size: width and line height in pixels. */
struct Font {
    int cw, lh;
};
Font font(int size);

/* The lines of a box's text as Pd wraps them: words fill a line up to the box's width in
   characters (60 when it has none), and a semicolon ends a line. */
std::vector<std::string> lines(const Box &b);

/* The rectangle Pd draws for a box. */
Rect extent(const Box &b, int font_size);

/* Inlet and outlet counts of a box; false when they are not known. */
struct Ports {
    int inlets = 0, outlets = 0;
};
using PortsOf = std::function<bool(const Box &, Ports *)>;

/* Inlets and outlets are IO_W wide and IO_H high, spread evenly over the box's width. */
const int IO_W = 7, IO_H = 3;
int port_x(const Rect &r, int i, int n);

struct Point {
    int x, y;
};
struct Wire {
    Point from, to;  /* the middle of the outlet's bottom, of the inlet's top */
    bool signal;     /* from a signal outlet: Pd draws it thicker */
};
/* The wire of a connection between existing boxes whose ports are known. */
bool wire(const Canvas &c, const Connection &k, const PortsOf &ports, Wire *out);

/* Whether the segment from a to b passes through the inside of r (touching an edge is not). */
bool crosses(Point a, Point b, const Rect &r);

/* The canvas drawn as an SVG picture of its window: boxes, text, inlets, outlets, wires. */
std::string svg(const Canvas &c, const PortsOf &ports);

} // namespace pdlayout

#endif
