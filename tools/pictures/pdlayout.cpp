/* Lays a patch out as Pd draws it in its fixed-width font and draws it as SVG. Every size
   comes from the font's character cell, so the checks and the pictures agree. */
#include "pdlayout.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace pdlayout {

using pdpatch::BoxKind;

// The comparisons are strict, so two boxes that only share an edge do not overlap: one ending at x
// = 40 and one starting at 40 are merely adjacent.
bool Rect::overlaps(const Rect &o) const
{
    return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
}

// Touching the window's border still counts as inside, so x1 == w passes.
bool Rect::inside(int w, int h) const
{
    return x0 >= 0 && y0 >= 0 && x1 <= w && y1 <= h;
}

// Multiplying before dividing keeps the integer results usable: size 12 gives a cell of 7 by 16,
// where 7 / 12 alone would be 0.
Font font(int size)
{
    if (size <= 10) return Font{6, 14};
    return Font{size * 7 / 12, size * 4 / 3};
}

// Breaks the text into lines in two passes: separators are first glued to the word before them, so
// a line never wraps just ahead of one, then the words fill lines greedily up to the wrap width.
std::vector<std::string> lines(const Box &b)
{
    const int wrap = b.width_chars > 0 ? b.width_chars : 60;
    std::vector<std::string> words;
    for (const std::string &t : b.text) {
        if ((t == "," || t == ";") && !words.empty()) words.back() += t;
        else words.push_back(t);
    }
    // Starting with one empty line keeps out.back() valid and gives a box without text the height
    // of one line.
    std::vector<std::string> out(1);
    bool ended = false; /* the last line was closed by a semicolon */
    for (const std::string &w : words) {
        // The 1 is the joining space: with wrap 10, a 5-character line still takes a 4-character
        // word but not a 5-character one. A word longer than the wrap width is not split and gets
        // a line of its own; the test for an empty line stops a blank one appearing before it.
        if (ended || (!out.back().empty() && out.back().size() + 1 + w.size() > (size_t)wrap)) out.emplace_back();
        if (!out.back().empty()) out.back() += ' ';
        out.back() += w;
        // The break is only noted here and made when another word follows, so a final semicolon
        // adds no empty line.
        ended = !w.empty() && w.back() == ';';
    }
    return out;
}

// Works from the same lines() that the drawing uses, so the frame fits the text. At font size 10
// an object reading "osc~ 440" has 8 characters and one line: 8 * 6 + 6 = 54 wide and 14 + 5 = 19
// high.
Rect extent(const Box &b, int font_size)
{
    const Font f = font(font_size);
    // A graph without a positive width falls through and is sized by its text like an object.
    if (b.kind == BoxKind::Graph && b.inner && b.inner->graph_w > 0)
        return Rect{b.x, b.y, b.x + b.inner->graph_w, b.y + b.inner->graph_h};
    if (b.kind == BoxKind::Atom) return Rect{b.x, b.y, b.x + b.width_chars * f.cw + 4, b.y + f.lh + 5};
    std::vector<std::string> text = lines(b);
    int longest = 0;
    for (const std::string &l : text) longest = std::max(longest, (int)l.size());
    int h = (int)text.size() * f.lh;
    if (b.kind == BoxKind::Comment) return Rect{b.x, b.y, b.x + longest * f.cw, b.y + h};
    // A width set in the patch wins; otherwise the longest line counts, with at least three
    // characters.
    int chars = b.width_chars > 0 ? b.width_chars : std::max(longest, 3);
    int w = chars * f.cw + 6 + (b.kind == BoxKind::Message ? 4 : 0);
    return Rect{b.x, b.y, b.x + w, b.y + h + 5};
}

// Returns a port's left edge. The first port is flush left and the last ends at the right edge,
// hence the subtraction of IO_W; with 50 pixels left over, three ports start at 0, 25 and 50. The
// early return also avoids dividing by zero for a single port.
int port_x(const Rect &r, int i, int n)
{
    if (n <= 1) return r.x0;
    return r.x0 + (r.x1 - r.x0 - IO_W) * i / (n - 1);
}

// The answer holds for the whole box, not for one outlet.
static bool signal_outlet(const Box &b)
{
    if (b.kind == BoxKind::Object) return !b.text.empty() && b.text[0].back() == '~';
    if (b.kind != BoxKind::Subpatch || !b.inner) return false;
    for (const Box &in : b.inner->boxes)
        if (in.cls() == "outlet~") return true;
    return false;
}

// Returns false, leaving *out untouched, when a box index is out of range, a box's ports are
// unknown or a port number is too high. The line runs from the source's bottom edge to the
// target's top edge, at the middle of each port.
bool wire(const Canvas &c, const Connection &k, const PortsOf &ports, Wire *out)
{
    int n = (int)c.boxes.size();
    if (k.from < 0 || k.from >= n || k.to < 0 || k.to >= n) return false;
    const Box &from = c.boxes[(size_t)k.from], &to = c.boxes[(size_t)k.to];
    Ports pf, pt;
    if (!ports(from, &pf) || !ports(to, &pt) || k.outlet >= pf.outlets || k.inlet >= pt.inlets) return false;
    Rect rf = extent(from, c.font), rt = extent(to, c.font);
    out->from = Point{port_x(rf, k.outlet, pf.outlets) + IO_W / 2, rf.y1};
    out->to = Point{port_x(rt, k.inlet, pt.inlets) + IO_W / 2, rt.y0};
    out->signal = signal_outlet(from);
    return true;
}

// Each axis narrows the range of t that lies inside. From (0, 0) to (10, 10) with the rectangle
// 2..6 by 4..8, x allows 0.2..0.6 and y 0.4..0.8, leaving 0.4..0.6, so it crosses.
bool crosses(Point a, Point b, const Rect &r)
{
    /* Clip the segment a + t (b - a), t in [0, 1], to the open rectangle. */
    double t0 = 0, t1 = 1;
    const double d[2] = {(double)b.x - a.x, (double)b.y - a.y};
    const double lo[2] = {r.x0 - (double)a.x, r.y0 - (double)a.y};
    const double hi[2] = {r.x1 - (double)a.x, r.y1 - (double)a.y};
    for (int k = 0; k < 2; k++) {
        // A segment with no extent on this axis cannot be divided by d; it either misses the
        // rectangle or leaves the range as it is.
        if (d[k] == 0) {
            if (lo[k] >= 0 || hi[k] <= 0) return false; /* runs along or outside an edge */
            continue;
        }
        double ta = lo[k] / d[k], tb = hi[k] / d[k];
        // A segment running towards smaller coordinates meets the high side first.
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    // Strict, so a segment that only touches a corner, where the range shrinks to one point, does
    // not cross.
    return t0 < t1;
}

/* ---- drawing ---- */

static std::string xml(const std::string &s)
{
    // Going character by character means the ampersands of inserted entities are not escaped
    // again.
    std::string out;
    for (char ch : s) {
        if (ch == '&') out += "&amp;";
        else if (ch == '<') out += "&lt;";
        else if (ch == '>') out += "&gt;";
        else if (ch == '"') out += "&quot;";
        else out += ch;
    }
    return out;
}

// The attribute lets the compiler check the arguments against the format string.
static std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
static std::string fmt(const char *format, ...)
{
    // Output beyond 511 characters is cut off, so box text of any length is appended outside fmt,
    // as draw_text does.
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// SVG places text by its baseline, taken here as three quarters down the cell: 10 pixels for a
// height of 14.
static void draw_text(std::string &out, const std::vector<std::string> &text, int x, int y, const Font &f)
{
    for (size_t i = 0; i < text.size(); i++)
        out += fmt("<text x=\"%d\" y=\"%d\">", x, y + (int)i * f.lh + f.lh * 3 / 4) + xml(text[i]) + "</text>\n";
}

static void draw_ports(std::string &out, const Rect &r, const Ports &p)
{
    for (int i = 0; i < p.inlets; i++)
        out += fmt("<rect class=\"io\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n", port_x(r, i, p.inlets), r.y0, IO_W, IO_H);
    for (int i = 0; i < p.outlets; i++)
        out += fmt("<rect class=\"io\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n", port_x(r, i, p.outlets), r.y1 - IO_H, IO_W, IO_H);
}

static void draw_graph(std::string &out, const Box &b, const Rect &r, const Font &f)
{
    out += fmt("<rect class=\"box\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n", r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    const Canvas &g = *b.inner;
    double span = g.graph_top - g.graph_bottom;
    if (span != 0) {
        /* the arrays hold zeros until something writes them: a line at the value 0 */
        int y = r.y0 + (int)std::lround((r.y1 - r.y0) * g.graph_top / span);
        // With a range of -1 to 1 and a height of 140 the line lies 70 below the top; a range of 1
        // to 2 gives 280, outside the graph, and no line.
        if (y >= r.y0 && y <= r.y1) out += fmt("<line class=\"plot\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>\n", r.x0, y, r.x1, y);
    }
    for (size_t i = 0; i < g.arrays.size(); i++)
        draw_text(out, {g.arrays[i].name}, r.x0 + 3, r.y0 + 2 + (int)i * f.lh, f);
}

// Comments and graphs return early and get no ports; the other kinds break out of the switch to
// reach the port drawing.
static void draw_box(std::string &out, const Box &b, const Canvas &c, const PortsOf &ports)
{
    const Font f = font(c.font);
    const Rect r = extent(b, c.font);
    Ports p;
    switch (b.kind) {
    case BoxKind::Comment:
        draw_text(out, lines(b), r.x0, r.y0, f);
        return;
    case BoxKind::Graph:
        draw_graph(out, b, r, f);
        return;
    case BoxKind::Message:
        /* a flag: the right edge bends in */
        out += fmt("<polygon class=\"box\" points=\"%d,%d %d,%d %d,%d %d,%d %d,%d %d,%d\"/>\n", r.x0, r.y0, r.x1, r.y0,
                   r.x1 - 4, r.y0 + 4, r.x1 - 4, r.y1 - 4, r.x1, r.y1, r.x0, r.y1);
        draw_text(out, lines(b), r.x0 + 3, r.y0 + 2, f);
        break;
    case BoxKind::Atom:
        /* the top right corner cut off */
        out += fmt("<polygon class=\"box\" points=\"%d,%d %d,%d %d,%d %d,%d %d,%d\"/>\n", r.x0, r.y0, r.x1 - 4, r.y0,
                   r.x1, r.y0 + 4, r.x1, r.y1, r.x0, r.y1);
        draw_text(out, {"0"}, r.x0 + 2, r.y0 + 2, f);
        break;
    case BoxKind::Object:
    case BoxKind::Subpatch:
        out += fmt("<rect class=\"box\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n", r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        draw_text(out, lines(b), r.x0 + 3, r.y0 + 2, f);
        break;
    }
    if (ports(b, &p)) draw_ports(out, r, p);
}

// Boxes go first because their white fill would hide wires drawn before them. The ports callback
// is asked again for every wire, so it must answer the same for the same box each time.
std::string svg(const Canvas &c, const PortsOf &ports)
{
    const Font f = font(c.font);
    std::string out = fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                          c.win_w, c.win_h, c.win_w, c.win_h);
    /* a monospace font whose advance is 0.6 em gives Pd's character width */
    out += fmt("<style>text{font-family:'DejaVu Sans Mono',monospace;font-size:%.2fpx;fill:#000}"
               ".box{fill:#fff;stroke:#000;stroke-width:1}.io{fill:#000}.plot{stroke:#000;stroke-width:1}"
               ".wire{stroke:#000;stroke-width:1}.signal{stroke:#000;stroke-width:2}</style>\n",
               f.cw / 0.6);
    out += fmt("<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#fff\"/>\n", c.win_w, c.win_h);
    for (const Box &b : c.boxes) draw_box(out, b, c, ports);
    for (const Connection &k : c.connections) {
        Wire w;
        if (!wire(c, k, ports, &w)) continue;
        out += fmt("<line class=\"%s\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>\n", w.signal ? "signal" : "wire",
                   w.from.x, w.from.y, w.to.x, w.to.y);
    }
    out += "</svg>\n";
    return out;
}

} // namespace pdlayout
