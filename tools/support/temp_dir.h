/* Temporary directories for tests that touch real files: made fresh under /tmp, removed
   with everything in them (links removed, never followed). On Windows (under wine) /tmp is
   the same folder, named from the current drive. */
#ifndef TEMP_DIR_H
#define TEMP_DIR_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

#ifdef _WIN32
#include <dirent.h>
#include <direct.h>
#include <sys/stat.h>

#include <random>

/* A new directory /tmp/PREFIX-XXXXXX, or "" when none could be made. */
inline std::string temp_dir_new(const std::string &prefix)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    _mkdir("/tmp");
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string dir = "/tmp/" + prefix + "-";
        for (int i = 0; i < 6; i++) dir += letters[pick() % 36];
        if (_mkdir(dir.c_str()) == 0) return dir;
    }
    return std::string();
}

/* A new directory inside one of the tests' own; true when made. */
inline bool temp_subdir(const std::string &path)
{
    return _mkdir(path.c_str()) == 0;
}

/* Windows has no links to follow here: folders are emptied depth first, files removed. */
inline void temp_dir_remove(const std::string &dir)
{
    if (dir.empty()) return;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string path = dir + "/" + name;
            struct _stat st;
            if (_stat(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR)) {
                temp_dir_remove(path);
            } else {
                _chmod(path.c_str(), _S_IREAD | _S_IWRITE); /* a read-only file too */
                remove(path.c_str());
            }
        }
        closedir(d);
    }
    _rmdir(dir.c_str());
}
#else
#include <ftw.h>
#include <sys/stat.h>

/* A new directory inside one of the tests' own; true when made. */
inline bool temp_subdir(const std::string &path)
{
    return mkdir(path.c_str(), 0777) == 0;
}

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

#endif
