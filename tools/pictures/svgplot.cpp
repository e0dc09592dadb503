/* SVG shapes in tenths of a pixel, written with integer formatting only, so that no system's
   printf rounding of fractions can change a picture. */
#include "svgplot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace svgplot {

// Turns shapes into the text of an SVG picture. Each drawing call on Picture appends one element
// to body_, and svg() wraps what has gathered in a header, a style sheet and a white background,
// so later shapes paint over earlier ones. Coordinates go from double to whole tenths through
// tenths() and reach the markup through num(); fixed() and blend() only return strings and touch
// no picture.
long tenths(double v)
{
    return std::lround(v * 10);
}

std::string fixed(double v, int decimals)
{
    long long scale = 1;
    for (int i = 0; i < decimals; i++) scale *= 10;
    long long n = std::llround(v * (double)scale), m = n < 0 ? -n : n; /* long is 32 bits on Windows */
    // The sign comes from the rounded n, so -0.04 with one decimal gives 0.0, not -0.0.
    std::string out = (n < 0 ? "-" : "") + std::to_string(m / scale);
    if (decimals == 0) return out;
    std::string frac = std::to_string(m % scale);
    // The remainder has lost its leading zeros: 1.05 with two decimals leaves 5, padded back to
    // 05.
    return out + "." + std::string(decimals - frac.size(), '0') + frac;
}

std::string num(long t)
{
    long m = t < 0 ? -t : t;
    std::string out = (t < 0 ? "-" : "") + std::to_string(m / 10);
    return m % 10 ? out + "." + std::to_string(m % 10) : out;
}

static long hex_channel(const char *colour, int i)
{
    // Skips the leading # and takes two hex digits for channel i, so colour must have the full
    // #rrggbb form.
    char two[3] = {colour[1 + 2 * i], colour[2 + 2 * i], 0};
    return strtol(two, nullptr, 16);
}

std::string blend(const char *from, const char *to, long step, long steps)
{
    char buf[8];
    long c[3];
    for (int i = 0; i < 3; i++) {
        long a = hex_channel(from, i), b = hex_channel(to, i);
        // Division truncates toward zero, so half of steps is added in the direction of the
        // change: 0 to 255 at step 1 of 2 gives 256 / 2 = 128. steps must not be 0.
        c[i] = a + ((b - a) * step + (b > a ? steps / 2 : -steps / 2)) / steps;
    }
    snprintf(buf, sizeof buf, "#%02lx%02lx%02lx", c[0], c[1], c[2]);
    return buf;
}

Picture::Picture(int width, int height) : width_(width), height_(height) {}

static std::string attr(const std::string &style)
{
    if (style.empty()) return "";
    if (style.find(':') != std::string::npos) return " style=\"" + style + "\"";
    return " class=\"" + style + "\"";
}

void Picture::line(long x1, long y1, long x2, long y2, const std::string &style)
{
    body_ += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\"" +
             attr(style) + "/>\n";
}

void Picture::rect(long x, long y, long w, long h, const std::string &style)
{
    body_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\"" +
             attr(style) + "/>\n";
}

void Picture::circle(long x, long y, long r, const std::string &style)
{
    body_ += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\"" + attr(style) + "/>\n";
}

void Picture::path(const std::string &d, const std::string &style)
{
    // d is inserted unchanged, so its coordinates must already be in pixels, not tenths.
    body_ += "<path d=\"" + d + "\"" + attr(style) + "/>\n";
}

void Picture::text(long x, long y, const std::string &s, const char *anchor, const std::string &style)
{
    std::string escaped;
    for (char c : s) {
        if (c == '<') escaped += "&lt;";
        else if (c == '>') escaped += "&gt;";
        else if (c == '&') escaped += "&amp;";
        else escaped += c;
    }
    std::string a = std::string(anchor) == "start" ? "" : std::string(" text-anchor=\"") + anchor + "\"";
    body_ += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" + a + attr(style) + ">" + escaped + "</text>\n";
}

std::string Picture::svg() const
{
    // These are whole pixels, unlike the tenths of the shapes; the equal viewBox makes one unit
    // one pixel.
    std::string w = std::to_string(width_), h = std::to_string(height_);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
           "\">\n<style>text{font-family:'DejaVu Sans',sans-serif;font-size:12px;fill:#000}"
           ".frame{fill:none;stroke:#000;stroke-width:1}.grid{stroke:#ddd;stroke-width:1}"
           ".small{font-size:10px;fill:#444}.title{font-size:13px;font-weight:bold}</style>\n"
           "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"#fff\"/>\n" +
           body_ + "</svg>\n";
}

} // namespace svgplot
