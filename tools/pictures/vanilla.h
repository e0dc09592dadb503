/* The vanilla Pd classes the help patches may use, with the inlet and outlet counts their
   boxes have for the arguments given there. */
#ifndef VANILLA_H
#define VANILLA_H

#include <string>
#include <vector>

namespace vanilla {

struct Counts {
    int inlets, outlets;
};

bool known(const std::string &cls);

/* The counts of the object box with these atoms (class first); false when the class is not
   in the table or the arguments are a form the table does not cover. */
bool counts(const std::vector<std::string> &box, Counts *out);

} // namespace vanilla

#endif
