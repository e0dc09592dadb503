/* Message-box text: words, the number rule that tells a number from a symbol, the atoms of
   a text, and the selector a message box gives a list of atoms. */
#include "internal.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

/* A symbol first is the selector, one float is a float, several atoms starting with a float
   are a list, no atoms a bang. */
t_symbol *hs::take_selector(std::vector<t_atom> &atoms)
{
    if (atoms.empty()) return &s_bang;
    if (atoms[0].a_type != A_SYMBOL) return atoms.size() == 1 ? &s_float : &s_list;
    t_symbol *sel = atoms[0].a_w.w_symbol;
    atoms.erase(atoms.begin());
    return sel;
}

namespace hostsim {

t_atom fatom(double f)
{
    t_atom a;
    SETFLOAT(&a, (t_float)f);
    return a;
}

t_atom satom(const char *s)
{
    t_atom a;
    SETSYMBOL(&a, gensym(s));
    return a;
}

std::vector<Word> split_words(const std::string &text, bool separators)
{
    auto ends = [separators](char ch) {
        return isspace((unsigned char)ch) || (separators && (ch == ',' || ch == ';'));
    };
    std::vector<Word> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isspace((unsigned char)text[i])) i++;
        if (i >= text.size()) break;
        size_t j = i + 1;
        if (!ends(text[i]))
            while (j < text.size() && !ends(text[j])) j++;
        words.push_back(Word{text.substr(i, j - i), i});
        i = j;
    }
    return words;
}

bool number_word(const std::string &word, double &v)
{
    if (word == "#nan") return v = NAN, true;
    if (word == "#inf") return v = INFINITY, true;
    if (word == "#-inf") return v = -INFINITY, true;
    /* as in a message box, "nan", "inf" and hexadecimal stay symbols */
    if (word.empty() || word.find_first_of("nNiIxX") != std::string::npos) return false;
    char *end = nullptr;
    v = strtod(word.c_str(), &end);
    return end && *end == 0;
}

std::vector<t_atom> parse_atoms(const std::string &text)
{
    std::vector<t_atom> atoms;
    for (const Word &w : split_words(text)) {
        double d;
        atoms.push_back(number_word(w.text, d) ? fatom(d) : satom(w.text.c_str()));
    }
    return atoms;
}

} // namespace hostsim
