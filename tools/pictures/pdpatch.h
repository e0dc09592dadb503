/* A reader for Pd's plain-text patch files, as the help-patch checks and pictures need them:
   records and their atoms, canvases with their window, boxes and connections. */
#ifndef PDPATCH_H
#define PDPATCH_H

#include <memory>
#include <string>
#include <vector>

namespace pdpatch {

/* One atom of a record. `sep` marks an unescaped comma, which in a box record starts the
   width suffix ", f N"; escaped commas and semicolons are plain text (",", ";"). */
struct Atom {
    std::string text;
    bool sep = false;
    bool number() const;
};

struct Record {
    int line;                 /* line of the file where the record starts */
    std::vector<Atom> atoms;  /* atoms[0] is "#N", "#X" or "#A" */
};

struct Canvas;

enum class BoxKind { Object, Message, Comment, Atom, Subpatch, Graph };

struct Box {
    BoxKind kind;
    int index;                      /* position in its canvas, as connections count */
    int line;
    int x = 0, y = 0;
    int width_chars = 0;            /* from ", f N"; 0 when absent */
    std::vector<std::string> text;  /* the box's atoms, unescaped */
    std::shared_ptr<Canvas> inner;  /* Subpatch, Graph */
    std::string cls() const;        /* Object: its class; Subpatch: "pd" */
    std::string joined() const;     /* the atoms joined by spaces, as the box shows them */
};

struct Connection {
    int line;
    int from, outlet, to, inlet;
};

struct ArrayDef {
    std::string name;
    int size;
};

struct Canvas {
    std::string name;               /* "" for the top canvas, "(subpatch)" for a graph */
    int font = 12;
    int win_w = 0, win_h = 0;       /* the size of the window the canvas opens in */
    std::vector<Box> boxes;
    std::vector<Connection> connections;
    std::vector<ArrayDef> arrays;
    int graph_w = 0, graph_h = 0;   /* from #X coords, for a graph on parent: its size */
    double graph_top = 0, graph_bottom = 0; /* and the values at its top and bottom edges */
};

struct Patch {
    std::vector<Record> records;
    std::shared_ptr<Canvas> top;
    std::vector<std::string> errors;/* what makes the file malformed, with line numbers */
};

/* Reads the file; a malformed file gives errors but as much of the patch as could be read. */
Patch read(const std::string &path);

/* Every canvas of the patch, the top one first. */
std::vector<const Canvas *> canvases(const Patch &p);

/* The subpatch box named "pd NAME" directly in the canvas, or null. */
const Box *subpatch(const Canvas &c, const std::string &name);

/* The text following FIELD in the comment "FIELD text ..." of a canvas, "" when absent. */
std::string meta_field(const Canvas &c, const std::string &field);

} // namespace pdpatch

#endif
