/* The few SVG shapes the pictures of the objects' runs are drawn with. Every coordinate is a
   whole number of tenths of a pixel, so the text is the same on every system the tool runs on. */
#ifndef SVGPLOT_H
#define SVGPLOT_H

#include <string>

namespace svgplot {

/* v in tenths, rounded half away from zero: the one place a computed value becomes a number
   of the picture. IEEE arithmetic gives the same v everywhere; llround rounds it alike. */
long tenths(double v);

/* v with a fixed count of decimals (0 to 6), from v scaled and rounded as above: "2324.9". */
std::string fixed(double v, int decimals);

/* A colour between two, at step of steps (0 gives from, steps gives to), in whole numbers. */
std::string blend(const char *from, const char *to, long step, long steps);

class Picture {
public:
    Picture(int width, int height);
    /* Positions and sizes in tenths of a pixel; `style` is the inline style or class. */
    void line(long x1, long y1, long x2, long y2, const std::string &style);
    void rect(long x, long y, long w, long h, const std::string &style);
    void circle(long x, long y, long r, const std::string &style);
    void path(const std::string &d, const std::string &style);
    /* anchor: "start", "middle" or "end"; the text is escaped */
    void text(long x, long y, const std::string &s, const char *anchor = "start", const std::string &style = "");
    std::string svg() const;

private:
    int width_, height_;
    std::string body_;
};

/* A number of tenths as SVG writes it: "12", "12.5", "-0.5". */
std::string num(long tenths);

} // namespace svgplot

#endif
