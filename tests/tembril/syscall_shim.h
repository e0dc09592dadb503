/* Faults for tembril's file calls in this test program: read, write, fsync and unlink are
   replaced here, and the plug-in, which calls them from the C library, gets these. POSIX
   systems only (Windows plug-ins call the C runtime's own). */
#ifndef SYSCALL_SHIM_H
#define SYSCALL_SHIM_H

#include <string>

namespace shim {

/* Reads of the file at path fail with EIO once `after` bytes of it have been read. */
void fail_reads(const std::string &path, long after);
/* Every other call of read, write and fsync fails with EINTR, the first one included. */
void interrupt_calls(bool on);
/* Calls that failed with EINTR so far. */
int interrupted();
/* unlink fails with EBUSY for names whose last part begins with prefix ("" for none). */
void fail_unlinks(const std::string &prefix);
/* fsync of a directory fails with EIO. */
void fail_dir_syncs(bool on);
/* fsync calls on a directory so far. */
int dir_syncs();
/* Every fsync fails with EINVAL, as on a file system that cannot sync at all. */
void fail_syncs_unsupported(bool on);
/* Back to the system's own behaviour, counts at zero. */
void reset();

} // namespace shim

#endif
