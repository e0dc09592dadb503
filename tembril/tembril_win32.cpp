/* tembril's system calls on Windows (tembril_sys.h): UTF-8 names through the wide calls,
   descriptors of the C runtime, and a replace that writes through. */
#include "pdconfig.h"
#if PDCONFIG_WINDOWS
#include "pdpath.h"
#include "tembril_sys.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

/* The most bytes handed to one _read or _write, which take an unsigned count. */
static const size_t TEMBRIL_CHUNK = 1 << 30;

size_t tembril_dirlength(const char *path)
{
    const char *slash = strrchr(path, '/'), *backslash = strrchr(path, '\\');
    if (backslash > slash) slash = backslash;
    return slash ? (size_t)(slash + 1 - path) : 0;
}

/* The UTF-8 form of a wide name the system gave, into a path buffer; the \\?\ prefix of a
   final path is left out (\\?\UNC\ becomes the \\ of a share). */
static bool tembril_narrow(const wchar_t *wide, char *path)
{
    if (wcsncmp(wide, L"\\\\?\\UNC\\", 8) == 0) {
        path[0] = '\\';
        return WideCharToMultiByte(CP_UTF8, 0, wide + 7, -1, path + 1, TEMBRIL_PATH_SIZE - 1, 0, 0) > 0;
    }
    if (wcsncmp(wide, L"\\\\?\\", 4) == 0) wide += 4;
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, TEMBRIL_PATH_SIZE, 0, 0) > 0;
}

/* The file a symbolic link (a reparse point) leads to, as the system follows it on opening:
   false when there is none, the link's file missing included. */
static bool tembril_follow(const wchar_t *wide, char *target)
{
    HANDLE h = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    wchar_t final[TEMBRIL_PATH_SIZE];
    DWORD n = GetFinalPathNameByHandleW(h, final, TEMBRIL_PATH_SIZE, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    return n > 0 && n < (DWORD)TEMBRIL_PATH_SIZE && tembril_narrow(final, target);
}

/* A name that does not exist yet is fine; a read-only file is refused, and its attribute is
   the only permission the system keeps, so a file there gives the bits of a writable one. A
   link is followed to the file it points to; a link to a file that does not exist is
   refused, as its target cannot be told without reading the link itself. */
bool tembril_findtarget(const char *path, char *target, int *mode)
{
    *mode = -1;
    wchar_t wide[TEMBRIL_PATH_SIZE];
    if (!pdpath_widen(path, wide, TEMBRIL_PATH_SIZE)) return false;
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD why = GetLastError();
        strcpy(target, path);
        return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!tembril_follow(wide, target) || !pdpath_widen(target, wide, TEMBRIL_PATH_SIZE)) return false;
        attributes = GetFileAttributesW(wide);
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    } else {
        strcpy(target, path);
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    *mode = _S_IREAD | _S_IWRITE;
    return true;
}

unsigned long long tembril_tempseed(void)
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (unsigned long long)counter.QuadPart ^ ((unsigned long long)GetCurrentProcessId() << 44);
}

/* Binary mode, so that the file's bytes are the same as on every other system. */
int tembril_opennew(const char *name)
{
    wchar_t wide[TEMBRIL_TEMP_SIZE];
    if (!pdpath_widen(name, wide, TEMBRIL_TEMP_SIZE)) return -1;
    return _wopen(wide, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

/* A new file takes the permissions its folder hands down, and belongs to the saver. */
void tembril_keepowner(int, const char *)
{
}

/* Nothing waits in an open here: a pipe without its server fails at once. */
bool tembril_mayblock(const char *)
{
    return false;
}

bool tembril_isregular(int fd)
{
    return GetFileType((HANDLE)_get_osfhandle(fd)) == FILE_TYPE_DISK;
}

bool tembril_writeall(int fd, const char *data, size_t n)
{
    while (n > 0) {
        int done = _write(fd, data, (unsigned)(n < TEMBRIL_CHUNK ? n : TEMBRIL_CHUNK));
        if (done <= 0) return false;
        data += done;
        n -= (size_t)done;
    }
    return true;
}

int tembril_readsome(int fd, char *buffer, int size)
{
    return _read(fd, buffer, (unsigned)size);
}

void tembril_keepmode(int, int)
{
}

bool tembril_syncfile(int fd)
{
    return _commit(fd) == 0 || errno == EINVAL;
}

bool tembril_closefile(int fd)
{
    return _close(fd) == 0;
}

/* The move reaches the disk before the call returns. */
bool tembril_replace(const char *temp, const char *target)
{
    wchar_t from[TEMBRIL_TEMP_SIZE], to[TEMBRIL_PATH_SIZE];
    return pdpath_widen(temp, from, TEMBRIL_TEMP_SIZE) && pdpath_widen(target, to, TEMBRIL_PATH_SIZE) &&
           MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

/* The replace wrote through: nothing is left to sync. */
bool tembril_syncdir(const char *)
{
    return true;
}

bool tembril_remove(const char *name)
{
    wchar_t wide[TEMBRIL_TEMP_SIZE];
    return pdpath_widen(name, wide, TEMBRIL_TEMP_SIZE) && (_wunlink(wide) == 0 || errno == ENOENT);
}

/* The runtime's strtof lacks inf, nan and hexadecimal forms; MinGW's reads them all from the
   caller's buffer without the heap. */
float tembril_strtof(const char *text, char **end)
{
    return __mingw_strtof(text, end);
}

/* The C runtime has no random(): tembril's copy of glibc's, so that a table plays the same
   notes here as on Linux. */
long tembril_sysrandom(void)
{
    return tembril_copyrandom();
}

#endif
