/* The fault shim of syscall_shim.h: the replaced calls go to the kernel through syscall(),
   after deciding whether to fail. */
#include "syscall_shim.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// These settings are shared by the whole process and last until they are changed, so a fault one
// test arms stays armed for the next unless reset() runs. read_dev, read_ino and read_left mean
// something only while reads_armed is true.
bool reads_armed = false;
dev_t read_dev;
ino_t read_ino;
long read_left = 0;
bool interrupting = false, next_interrupted = false;
int interrupt_count = 0;
std::string unlink_prefix;
bool syncs_unsupported = false;
bool dir_sync_fails = false;
int dir_sync_count = 0;

/* Whether this call is one of the interrupted ones. */
bool interrupt_now()
{
    if (!interrupting) return false;
    // One flag serves read, write and fsync together: the first call fails, the second passes,
    // whichever they are, so a loop that retries after EINTR gets through on its second try.
    next_interrupted = !next_interrupted;
    if (!next_interrupted) return false;
    interrupt_count++;
    errno = EINTR;
    return true;
}

// The file is known by device and inode, not by name, so every descriptor open on it matches, and
// a different file later renamed onto the path does not.
bool is_read_file(int fd)
{
    struct stat st;
    return reads_armed && fstat(fd, &st) == 0 && st.st_dev == read_dev && st.st_ino == read_ino;
}

} // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t n)
{
    if (interrupt_now()) return -1;
    if (is_read_file(fd)) {
        if (read_left <= 0) {
            errno = EIO;
            return -1;
        }
        // A read that would cross the limit is cut short: with 10 bytes left, a request for 4096
        // gets at most 10, and the next one fails with EIO.
        if ((long)n > read_left) n = (size_t)read_left;
        ssize_t done = syscall(SYS_read, fd, buffer, n);
        if (done > 0) read_left -= done;
        return done;
    }
    return syscall(SYS_read, fd, buffer, n);
}

extern "C" ssize_t write(int fd, const void *buffer, size_t n)
{
    if (interrupt_now()) return -1;
    return syscall(SYS_write, fd, buffer, n);
}

extern "C" int fsync(int fd)
{
    if (interrupt_now()) return -1;
    if (syncs_unsupported) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // Counted before the EIO fault, so failed directory syncs count too; those ended by EINTR
        // or EINVAL above do not.
        dir_sync_count++;
        if (dir_sync_fails) {
            errno = EIO;
            return -1;
        }
    }
    return (int)syscall(SYS_fsync, fd);
}

extern "C" int unlink(const char *name)
{
    const char *last = strrchr(name, '/');
    last = last ? last + 1 : name;
    // The empty prefix is ruled out first because strncmp over zero characters would match every
    // name.
    if (!unlink_prefix.empty() && strncmp(last, unlink_prefix.c_str(), unlink_prefix.size()) == 0) {
        errno = EBUSY;
        return -1;
    }
    return (int)syscall(SYS_unlinkat, AT_FDCWD, name, 0);
}

void shim::fail_reads(const std::string &path, long after)
{
    struct stat st;
    reads_armed = stat(path.c_str(), &st) == 0;
    read_dev = st.st_dev;
    read_ino = st.st_ino;
    read_left = after;
}

void shim::interrupt_calls(bool on)
{
    interrupting = on;
    next_interrupted = false;
}

int shim::interrupted()
{
    return interrupt_count;
}

void shim::fail_unlinks(const std::string &prefix)
{
    unlink_prefix = prefix;
}

void shim::fail_dir_syncs(bool on)
{
    dir_sync_fails = on;
}

int shim::dir_syncs()
{
    return dir_sync_count;
}

void shim::fail_syncs_unsupported(bool on)
{
    syncs_unsupported = on;
}

void shim::reset()
{
    syncs_unsupported = false;
    reads_armed = false;
    interrupting = false;
    interrupt_count = 0;
    unlink_prefix.clear();
    dir_sync_fails = false;
    dir_sync_count = 0;
}
