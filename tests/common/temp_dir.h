/* Temporary directories for tests that touch real files: made fresh under /tmp, removed
   with everything in them (links removed, never followed). */
#ifndef TEMP_DIR_H
#define TEMP_DIR_H

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

/* A new directory /tmp/PREFIX-XXXXXX, or "" when none could be made. */
inline std::string temp_dir_new(const std::string &prefix)
{
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    return mkdtemp(&tmpl[0]) ? tmpl : std::string();
}

inline void temp_dir_remove(const std::string &dir)
{
    if (dir.empty()) return;
    nftw(dir.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

#endif
