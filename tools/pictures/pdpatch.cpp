/* Reads Pd's plain-text patch format: splits the file into records at unescaped semicolons
   and builds the canvas tree with its windows, boxes and connections. */
#include "pdpatch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pdpatch {

bool Atom::number() const
{
    /* Pd reads a token as a float when it has the shape [+-]digits[.digits][e[+-]digits]. */
    size_t i = 0, n = text.size();
    if (sep || n == 0) return false;
    if (text[i] == '+' || text[i] == '-') i++;
    size_t digits = 0;
    while (i < n && isdigit((unsigned char)text[i])) i++, digits++;
    // Digits on both sides of the point go into one count, so "5." and ".5" both pass while "."
    // and "-" fail the check below.
    if (i < n && text[i] == '.') {
        i++;
        while (i < n && isdigit((unsigned char)text[i])) i++, digits++;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        if (i < n && (text[i] == '+' || text[i] == '-')) i++;
        size_t exp = 0;
        while (i < n && isdigit((unsigned char)text[i])) i++, exp++;
        // An exponent mark needs at least one digit after it: "1e3" is a number, "1e" and "1e+"
        // are plain text.
        if (exp == 0) return false;
    }
    return i == n;
}

std::string Box::cls() const
{
    if (kind == BoxKind::Subpatch) return "pd";
    if (kind != BoxKind::Object || text.empty()) return "";
    return text[0];
}

std::string Box::joined() const
{
    std::string s;
    for (const std::string &t : text) {
        // Separator atoms attach to the atom before them, so the atoms "a" "," "b" give "a, b".
        if (!s.empty() && t != "," && t != ";") s += ' ';
        s += t;
    }
    return s;
}

static std::string where(int line)
{
    return "line " + std::to_string(line) + ": ";
}

/* Splits the text into records. A backslash makes the next character plain text. */
static void split_records(const std::string &s, Patch &p)
{
    Record rec{1, {}};
    Atom atom;
    bool have = false;
    int line = 1;
    // Ends the atom being gathered, if there is one. The first atom also resets the record's line,
    // which until then holds the line of the previous semicolon. It has to run before a newline is
    // counted, or the record would get the number of the line after.
    auto finish_atom = [&]() {
        if (have) {
            if (rec.atoms.empty()) rec.line = line;
            rec.atoms.push_back(atom);
        }
        atom = Atom{};
        have = false;
    };
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        if (c == '\\') {
            if (i + 1 >= s.size()) {
                p.errors.push_back(where(line) + "backslash at the end of the file");
                break;
            }
            atom.text += s[++i];
            have = true;
            if (s[i] == '\n') line++;
        } else if (c == ';') {
            finish_atom();
            // Empty records are reported but not stored, so a stored record has at least one atom;
            // read() relies on that when it takes atoms[0].
            if (rec.atoms.empty()) p.errors.push_back(where(line) + "empty record");
            else p.records.push_back(rec);
            rec = Record{line, {}};
        } else if (c == ',') {
            finish_atom();
            if (rec.atoms.empty()) rec.line = line;
            rec.atoms.push_back(Atom{",", true});
        } else if (isspace((unsigned char)c)) {
            finish_atom();
            if (c == '\n') line++;
        } else {
            // The character is kept in the atom after the error, so the box text still shows it.
            if (c == '$') p.errors.push_back(where(line) + "unescaped '$'");
            atom.text += c;
            have = true;
        }
    }
    finish_atom();
    // Leftover atoms are only reported; the unterminated record is not added to p.records and so
    // never reaches the canvases.
    if (!rec.atoms.empty()) p.errors.push_back(where(rec.line) + "last record is not terminated by ';'");
}

// Drops any fraction toward zero, so "12.7" gives 12, and leaves *out untouched when the atom is
// not a number.
static bool to_int(const Atom &a, int *out)
{
    if (!a.number()) return false;
    *out = (int)strtod(a.text.c_str(), nullptr);
    return true;
}

/* Box atoms from `from` on, with the width suffix ", f N" taken off. */
static bool box_text(const Record &r, size_t from, Box &b, std::string *err)
{
    for (size_t i = from; i < r.atoms.size(); i++) {
        if (!r.atoms[i].sep) {
            b.text.push_back(r.atoms[i].text);
            continue;
        }
        // The suffix must be the last three atoms, and the size test comes first so that i + 1 and
        // i + 2 are in range. In "#X obj 10 20 osc~ 440, f 12" the comma is atom 6 of 9: 6 + 3 =
        // 9, and the width becomes 12.
        if (i + 3 != r.atoms.size() || r.atoms[i + 1].text != "f" || !to_int(r.atoms[i + 2], &b.width_chars)) {
            *err = "an unescaped comma that is not a width suffix ', f N'";
            return false;
        }
        return true;
    }
    return true;
}

// Adds the box even when its record is malformed. Connections refer to boxes by position, so
// dropping one would shift the index of every later box in the canvas.
static void add_box(Patch &p, Canvas &c, const Record &r, BoxKind kind)
{
    Box b{kind, (int)c.boxes.size(), r.line};
    std::string err;
    // Atoms 2 and 3 are the position and the text starts at 4. A bad position skips the text as
    // well, so an object box then also gets the "empty object box" error below.
    if (r.atoms.size() < 4 || !to_int(r.atoms[2], &b.x) || !to_int(r.atoms[3], &b.y)) {
        p.errors.push_back(where(r.line) + "box without a numeric position");
    } else if (!box_text(r, 4, b, &err)) {
        p.errors.push_back(where(r.line) + err);
    }
    if (kind == BoxKind::Object && b.text.empty()) p.errors.push_back(where(r.line) + "empty object box");
    // An atom box has its width as the first atom after the position, and this replaces any suffix
    // width. Zero or text that is no number gives 1.
    if (kind == BoxKind::Atom && !b.text.empty()) b.width_chars = std::max(1, atoi(b.text[0].c_str()));
    c.boxes.push_back(b);
}

/* Whether the record has exactly `count` atoms after `from`, all numbers. */
static bool numbers(const Record &r, size_t from, size_t count)
{
    // The exact size is tested first, which keeps the loop below within the record.
    if (r.atoms.size() != from + count) return false;
    for (size_t i = from; i < from + count; i++)
        if (!r.atoms[i].number()) return false;
    return true;
}

// Pushes a canvas even after an error, so that the records that follow have a canvas to go into
// and a later restore finds one to close.
static void open_canvas(Patch &p, std::vector<std::shared_ptr<Canvas>> &stack, const Record &r)
{
    auto c = std::make_shared<Canvas>();
    if (r.atoms.size() < 2 || r.atoms[1].text != "canvas") {
        p.errors.push_back(where(r.line) + "#N record that is not a canvas");
    } else if (stack.empty()) {
        // The top form has 7 atoms: in "#N canvas 0 50 450 300 12" the window is 450 by 300 and
        // the font size is 12.
        if (!numbers(r, 2, 5)) p.errors.push_back(where(r.line) + "top canvas needs x y width height font");
        else {
            c->font = atoi(r.atoms[6].text.c_str());
            to_int(r.atoms[4], &c->win_w), to_int(r.atoms[5], &c->win_h);
        }
    } else {
        // The subpatch form has 8 atoms, with a name at 6 that need not be a number; `ok` stops
        // the loop at the first atom that fails.
        bool ok = r.atoms.size() == 8 && r.atoms[7].number();
        for (size_t i = 2; ok && i < 6; i++) ok = r.atoms[i].number();
        if (!ok)
            p.errors.push_back(where(r.line) + "subpatch canvas needs x y width height name visible");
        else {
            c->name = r.atoms[6].text;
            to_int(r.atoms[4], &c->win_w), to_int(r.atoms[5], &c->win_h);
        }
        // The subpatch form carries no font size, so the one of the outermost canvas is used.
        c->font = stack.front()->font;
    }
    stack.push_back(c);
}

static void restore_canvas(Patch &p, std::vector<std::shared_ptr<Canvas>> &stack, const Record &r)
{
    // The top canvas is never popped, so once it is open the stack stays non-empty, as read_x()
    // needs for stack.back().
    if (stack.size() < 2) {
        p.errors.push_back(where(r.line) + "#X restore without an open subpatch");
        return;
    }
    std::shared_ptr<Canvas> inner = stack.back();
    // Popping first makes the parent the back of the stack, so the box lands there. Its index is
    // therefore set by where the restore record stands, not by where the #N record opened the
    // canvas.
    stack.pop_back();
    bool graph = r.atoms.size() > 4 && r.atoms[4].text == "graph";
    add_box(p, *stack.back(), r, graph ? BoxKind::Graph : BoxKind::Subpatch);
    // add_box() always appends, so the last box is the one for this restore.
    Box &b = stack.back()->boxes.back();
    b.inner = inner;
    if (!graph && (b.text.size() < 2 || b.text[0] != "pd"))
        p.errors.push_back(where(r.line) + "a subpatch restores as 'pd NAME' or 'graph'");
    if (!graph && b.text.size() >= 2 && b.text[1] != inner->name)
        p.errors.push_back(where(r.line) + "subpatch box '" + b.joined() + "' does not match canvas '" + inner->name + "'");
}

// Handles one #X record for the innermost open canvas; the caller must make sure that the stack is
// not empty.
static void read_x(Patch &p, std::vector<std::shared_ptr<Canvas>> &stack, const Record &r)
{
    std::string what = r.atoms.size() > 1 ? r.atoms[1].text : "";
    Canvas &c = *stack.back();
    if (what == "obj") add_box(p, c, r, BoxKind::Object);
    else if (what == "msg") add_box(p, c, r, BoxKind::Message);
    else if (what == "text") add_box(p, c, r, BoxKind::Comment);
    else if (what == "floatatom" || what == "symbolatom") add_box(p, c, r, BoxKind::Atom);
    else if (what == "restore") restore_canvas(p, stack, r);
    else if (what == "connect") {
        Connection k{r.line, 0, 0, 0, 0};
        if (!numbers(r, 2, 4)) p.errors.push_back(where(r.line) + "connect needs four numbers");
        else {
            // The order in the record is source box, outlet, target box, inlet. The numbers are
            // stored as read, without looking the boxes up.
            to_int(r.atoms[2], &k.from), to_int(r.atoms[3], &k.outlet);
            to_int(r.atoms[4], &k.to), to_int(r.atoms[5], &k.inlet);
            c.connections.push_back(k);
        }
    } else if (what == "coords") {
        // The size test guards the subtraction and the atoms read below; extra atoms are allowed
        // if they are numbers too.
        if (r.atoms.size() < 8 || !numbers(r, 2, r.atoms.size() - 2))
            p.errors.push_back(where(r.line) + "coords needs numbers");
        else {
            to_int(r.atoms[6], &c.graph_w), to_int(r.atoms[7], &c.graph_h);
            // The edge values stay doubles because they may have fractions. "#X coords 0 1 100 -1
            // 200 140 1" gives top 1, bottom -1 and a size of 200 by 140.
            c.graph_top = strtod(r.atoms[3].text.c_str(), nullptr);
            c.graph_bottom = strtod(r.atoms[5].text.c_str(), nullptr);
        }
    } else if (what == "array") {
        int size = 0;
        if (r.atoms.size() != 6 || !to_int(r.atoms[3], &size) || r.atoms[4].text != "float" || !r.atoms[5].number())
            p.errors.push_back(where(r.line) + "array needs name size float flags");
        else c.arrays.push_back(ArrayDef{r.atoms[2].text, size});
    } else {
        p.errors.push_back(where(r.line) + "unknown record '#X " + what + "'");
    }
}

Patch read(const std::string &path)
{
    Patch p;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        p.errors.push_back("cannot open " + path);
        return p;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The whole file is split before any canvas is built, so errors from splitting come first in
    // the list, ahead of those about boxes and canvases.
    split_records(ss.str(), p);

    std::vector<std::shared_ptr<Canvas>> stack;
    for (const Record &r : p.records) {
        const std::string &head = r.atoms[0].text;
        if (head == "#N") {
            if (!p.top && !stack.empty()) p.errors.push_back(where(r.line) + "second top canvas");
            open_canvas(p, stack, r);
            // Set once, at the first #N; each later #N opens a canvas nested in the innermost open
            // one.
            if (!p.top) p.top = stack.front();
        } else if (stack.empty()) {
            p.errors.push_back(where(r.line) + "record before the first canvas");
        } else if (head == "#X") {
            read_x(p, stack, r);
        } else if (head == "#A") {
            // Array data is not interpreted here; the check is only that the current canvas has
            // already defined an array.
            if (stack.back()->arrays.empty()) p.errors.push_back(where(r.line) + "#A without an array");
        } else {
            p.errors.push_back(where(r.line) + "record starting with '" + head + "'");
        }
    }
    // Each restore closes one subpatch, so a balanced file ends with just the top canvas on the
    // stack.
    if (stack.size() != 1) p.errors.push_back("subpatches left open at the end of the file");
    if (!p.top) p.errors.push_back("no canvas");
    return p;
}

// Depth first: a canvas comes before those inside it, and siblings follow box order. The pointers
// are borrowed from the patch and last only as long as it does.
static void collect(const Canvas *c, std::vector<const Canvas *> &out)
{
    out.push_back(c);
    for (const Box &b : c->boxes)
        if (b.inner) collect(b.inner.get(), out);
}

std::vector<const Canvas *> canvases(const Patch &p)
{
    std::vector<const Canvas *> out;
    if (p.top) collect(p.top.get(), out);
    return out;
}

// Takes the first match and does not search nested canvases. A box with further atoms after the
// name does not match, and the result points into c.boxes.
const Box *subpatch(const Canvas &c, const std::string &name)
{
    for (const Box &b : c.boxes)
        if (b.kind == BoxKind::Subpatch && b.text.size() == 2 && b.text[1] == name) return &b;
    return nullptr;
}

std::string meta_field(const Canvas &c, const std::string &field)
{
    for (const Box &b : c.boxes) {
        // The field must equal the whole first atom of the comment; the first comment that matches
        // wins.
        if (b.kind != BoxKind::Comment || b.text.empty() || b.text[0] != field) continue;
        // Works on a copy, since the field word is erased before joining and the canvas must stay
        // as it was read.
        Box rest = b;
        rest.text.erase(rest.text.begin());
        return rest.joined();
    }
    return "";
}

} // namespace pdpatch
