/* tembril's system calls on POSIX systems (tembril_sys.h): descriptors, rename and fsync;
   a call interrupted by a signal is made again. */
#include "pdconfig.h"
#if PDCONFIG_POSIX
#include "tembril_sys.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Links followed from the target before giving up, as the system does for a path. */
static const int MAX_LINKS = 40;

size_t tembril_dirlength(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? (size_t)(slash + 1 - path) : 0;
}

/* What the file calls need of a file's status. */
struct t_tembril_stat {
    mode_t mode; /* type and permission bits */
    uid_t uid;
    gid_t gid;
};

/* The status of name, or of the open file dirfd when name is empty; a link at the end of
   name is followed unless flags hold AT_SYMLINK_NOFOLLOW. */
static bool tembril_stat(int dirfd, const char *name, int flags, t_tembril_stat *st)
{
#if PDCONFIG_LINUX
    /* statx, not stat: glibc 2.33 exports the stat family at a version older systems lack */
    struct statx sx;
    if (!name[0]) flags |= AT_EMPTY_PATH;
    if (statx(dirfd, name, flags, STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID, &sx) != 0) return false;
    st->mode = sx.stx_mode;
    st->uid = sx.stx_uid;
    st->gid = sx.stx_gid;
#else
    struct stat s;
    if ((name[0] ? fstatat(dirfd, name, &s, flags) : fstat(dirfd, &s)) != 0) return false;
    st->mode = s.st_mode;
    st->uid = s.st_uid;
    st->gid = s.st_gid;
#endif
    return true;
}

/* The type and permission bits of name itself, a link not followed. */
static bool tembril_lstatmode(const char *name, mode_t *mode)
{
    t_tembril_stat st;
    if (!tembril_stat(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW, &st)) return false;
    *mode = st.mode;
    return true;
}

/* Symbolic links at the end of path are followed, as opening the path would follow them, so
   that a write replaces the file a link points to and keeps the link. */
bool tembril_findtarget(const char *path, char *target, int *mode)
{
    *mode = -1;
    strcpy(target, path);
    for (int hop = 0; hop <= MAX_LINKS; hop++) {
        mode_t st;
        if (!tembril_lstatmode(target, &st)) return errno == ENOENT;
        if (S_ISREG(st)) {
            *mode = (int)(st & 0777);
            return faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) == 0;
        }
        if (!S_ISLNK(st) || hop == MAX_LINKS) return false;
        char link[TEMBRIL_PATH_SIZE];
        ssize_t n = readlink(target, link, sizeof link);
        if (n < 0 || n >= (ssize_t)sizeof link) return false;
        link[n] = 0;
        /* a relative link is relative to the directory holding it */
        size_t dirlen = link[0] != '/' ? tembril_dirlength(target) : 0;
        if (dirlen + (size_t)n >= (size_t)TEMBRIL_PATH_SIZE) return false;
        memcpy(target + dirlen, link, (size_t)n + 1);
    }
    return false;
}

unsigned long long tembril_tempseed(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (unsigned long long)ts.tv_nsec ^ ((unsigned long long)ts.tv_sec << 30) ^
           ((unsigned long long)getpid() << 44);
}

/* open, made again when a signal interrupts it. */
static int tembril_open(const char *name, int flags, mode_t mode)
{
    int fd;
    do fd = open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

/* O_EXCL makes the file ours alone and never follows a link placed under that name; mode
   0666 is what a plain create asks for, less the umask. */
int tembril_opennew(const char *name)
{
    return tembril_open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool tembril_writeall(int fd, const char *data, size_t n)
{
    while (n > 0) {
        ssize_t done = write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= (size_t)done;
    }
    return true;
}

int tembril_readsome(int fd, char *buffer, int size)
{
    ssize_t n;
    do n = read(fd, buffer, (size_t)size);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : (int)n;
}

/* A failure leaves the permissions of a plain create, which is no reason to lose the save. */
void tembril_keepmode(int fd, int mode)
{
    while (fchmod(fd, (mode_t)mode) != 0 && errno == EINTR) {
    }
}

/* Owner and group together where this process may give both (root), else the group alone
   (a saver who belongs to it), else neither. */
void tembril_keepowner(int fd, const char *target)
{
    t_tembril_stat st;
    if (!tembril_stat(AT_FDCWD, target, 0, &st)) return;
    if (fchown(fd, st.uid, st.gid) != 0 && fchown(fd, (uid_t)-1, st.gid) != 0) {
        /* the file stays the saver's: still a good save */
    }
}

bool tembril_mayblock(const char *name)
{
    t_tembril_stat st;
    return tembril_stat(AT_FDCWD, name, 0, &st) && !S_ISREG(st.mode) && !S_ISDIR(st.mode);
}

bool tembril_isregular(int fd)
{
    t_tembril_stat st;
    return tembril_stat(fd, "", 0, &st) && S_ISREG(st.mode);
}

/* fsync. On macOS that only hands the data to the drive, whose cache can still lose it in a
   power cut; F_FULLFSYNC has the drive write it down, and where the file system does not take
   it, fsync is all there is. */
static int tembril_fsync(int fd)
{
#if PDCONFIG_MACOS
    if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    return fsync(fd);
}

/* A file system that cannot sync says EINVAL, and the data has still been handed over. */
bool tembril_syncfile(int fd)
{
    while (tembril_fsync(fd) != 0) {
        if (errno != EINTR) return errno == EINVAL;
    }
    return true;
}

/* Not made again after EINTR: the descriptor is gone by then, and may already be another's. */
bool tembril_closefile(int fd)
{
    return close(fd) == 0 || errno == EINTR;
}

bool tembril_replace(const char *temp, const char *target)
{
    return rename(temp, target) == 0;
}

/* A directory that cannot be opened for reading cannot be synced by this process: the
   system writes its entries back in its own time, as it does for every other program. */
bool tembril_syncdir(const char *path)
{
    char dir[TEMBRIL_PATH_SIZE];
    size_t dirlen = tembril_dirlength(path);
    if (dirlen == 0) {
        strcpy(dir, ".");
    } else {
        memcpy(dir, path, dirlen);
        dir[dirlen] = 0;
    }
    int fd = tembril_open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return true;
    bool ok = tembril_syncfile(fd);
    close(fd);
    return ok;
}

bool tembril_remove(const char *name)
{
    return unlink(name) == 0 || errno == ENOENT;
}

float tembril_strtof(const char *text, char **end)
{
    return strtof(text, end);
}

/* Never seeded here: a table plays what random() gives in the process. */
long tembril_sysrandom(void)
{
    return random();
}

#endif
