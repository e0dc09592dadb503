/* The system calls tembril needs, one definition of each per system (tembril_posix.cpp,
   tembril_win32.cpp); each contract is written here only. This layer depends on nothing above
   it: neither the object's record nor the host's header is needed here. */
#ifndef TEMBRIL_SYS_H
#define TEMBRIL_SYS_H

#include <stddef.h>

/* The size of every path buffer, as the host's file functions are given it. */
const int TEMBRIL_PATH_SIZE = 1000;
/* Temporary files are named TEMBRIL_TEMP_PREFIX and TEMBRIL_TEMP_LETTERS letters, beside
   the file they replace. */
const char TEMBRIL_TEMP_PREFIX[] = ".tembril-";
const int TEMBRIL_TEMP_LETTERS = 6;
/* A temporary file's path: the target's directory (shorter than a path buffer), the prefix
   and the letters; its terminating zero fits in the byte the directory leaves. */
const int TEMBRIL_TEMP_SIZE = TEMBRIL_PATH_SIZE + (int)sizeof TEMBRIL_TEMP_PREFIX - 1 + TEMBRIL_TEMP_LETTERS;

/* The length of the directory part of path, its last separator included. */
size_t tembril_dirlength(const char *path);

/* Finds into target (a path buffer) the file a write of path replaces, and into *mode the
   permission bits the new file must keep: those of the file there, -1 only when there is
   none (the file is new). A symbolic link at the end of path is followed, as opening path
   would follow it: the write replaces the file the link points to, and the link stays. A link
   to a file that does not exist makes that file on POSIX; Windows refuses it, as the file it
   names cannot be told there without reading the link itself. Fails for a directory and for
   a file that opening for writing would refuse: a table made read-only stays protected,
   although replacing it would need only its directory. */
bool tembril_findtarget(const char *path, char *target, int *mode);

/* Gives the file of fd the owner and group of target, the file it is to replace, as far as
   the system lets this process: a failure leaves the saver's own, which is no reason to lose
   the save. */
void tembril_keepowner(int fd, const char *target);

/* Whether opening name for reading could wait for another program: name exists and is
   neither a regular file nor a directory (a FIFO, a device, a socket), links followed. */
bool tembril_mayblock(const char *name);

/* Whether fd is open on a regular file: anything else is not read as a table, since a FIFO or
   a device can keep a read waiting without end. */
bool tembril_isregular(int fd);

/* Something that differs between two writes, to start the temporary names from. */
unsigned long long tembril_tempseed(void);

/* Creates name, which must not exist yet, for writing in binary mode, not inherited by child
   processes, with the permissions a plain create gives; its descriptor, or -1 with errno
   EEXIST when the name is taken (another failure, a name that will not convert included,
   gives another errno). */
int tembril_opennew(const char *name);

/* Writes all n bytes. False when the system refuses any of them. */
bool tembril_writeall(int fd, const char *data, size_t n);

/* Reads up to size bytes: their count, 0 at end of file, -1 when the system reports an error. */
int tembril_readsome(int fd, char *buffer, int size);

/* Gives the file of fd the permission bits mode, those of the file it is to replace. */
void tembril_keepmode(int fd, int mode);

/* Returns when the file's data has reached the disk; false if the system reports it may not
   have. A file system that cannot sync at all (EINVAL) has still been handed the data: true. */
bool tembril_syncfile(int fd);

/* Closes fd; false if the system reports that data written through it was lost. */
bool tembril_closefile(int fd);

/* Puts temp in target's place in one step, replacing the old file. */
bool tembril_replace(const char *temp, const char *target);

/* Returns when the directory entry of a file just put in place has reached the disk, so that
   it survives a power cut; false if the system reports it may not have. */
bool tembril_syncdir(const char *path);

/* Removes name; false if it is still there. */
bool tembril_remove(const char *name);

/* Converts the text of one number (any form glibc's scanf "%f" reads) as strtof does. */
float tembril_strtof(const char *text, char **end);

/* The next value in [0, 2^31 - 1] of the generator tembril plays from: the C library's
   random() where it has one (POSIX), never seeded here and shared with everything else in
   the process that calls it; elsewhere (Windows) tembril's own copy below, whose state
   belongs to this plug-in alone. */
long tembril_sysrandom(void);

/* tembril's own copy of the GNU C library's random() in its default state, unseeded
   (tembril_random.cpp, on every system): the next value in [0, 2^31 - 1]. */
long tembril_copyrandom(void);

#endif
