/* tembril's system calls on Windows (tembril_sys.h): UTF-8 names through the wide calls,
   descriptors of the C runtime, and a replace that writes through. */
#include "pdconfig.h"
#if PDCONFIG_WINDOWS
#include "tembril.h"
#include "tembril_sys.h"

#define WIN32_LEAN_AND_MEAN
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

/* The most bytes handed to one _read or _write, which take an unsigned count. */
static const size_t TEMBRIL_CHUNK = 1 << 30;

/* Converts a UTF-8 name, as patches hold names, into the UTF-16 the wide calls take. A name
   never has more UTF-16 units than UTF-8 bytes, so a buffer of the name's size holds it. */
static bool tembril_widen(const char *name, wchar_t *wide, int size)
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, size) > 0;
}

bool tembril_isabsolute(const char *name)
{
    return name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
}

size_t tembril_dirlength(const char *path)
{
    const char *slash = strrchr(path, '/'), *backslash = strrchr(path, '\\');
    if (backslash > slash) slash = backslash;
    return slash ? (size_t)(slash + 1 - path) : 0;
}

/* The file replaced is the one named: the replace swaps a link itself. A name that does not
   exist yet is fine; a read-only file is refused, and its attribute is the only permission
   the system keeps, so nothing is kept. */
bool tembril_findtarget(const char *path, char *target, int *mode)
{
    *mode = -1;
    wchar_t wide[TEMBRIL_PATH_SIZE];
    if (!tembril_widen(path, wide, TEMBRIL_PATH_SIZE)) return false;
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) return false;
    } else if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
        return false;
    }
    strcpy(target, path);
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
    if (!tembril_widen(name, wide, TEMBRIL_TEMP_SIZE)) return -1;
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
    return _commit(fd) == 0;
}

bool tembril_closefile(int fd)
{
    return _close(fd) == 0;
}

/* The move reaches the disk before the call returns. */
bool tembril_replace(const char *temp, const char *target)
{
    wchar_t from[TEMBRIL_TEMP_SIZE], to[TEMBRIL_PATH_SIZE];
    return tembril_widen(temp, from, TEMBRIL_TEMP_SIZE) && tembril_widen(target, to, TEMBRIL_PATH_SIZE) &&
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
    return tembril_widen(name, wide, TEMBRIL_TEMP_SIZE) && (_wunlink(wide) == 0 || errno == ENOENT);
}

/* The runtime's strtof lacks inf, nan and hexadecimal forms; MinGW's reads them all from the
   caller's buffer without the heap. */
float tembril_strtof(const char *text, char **end)
{
    return __mingw_strtof(text, end);
}

/* The C runtime has no random(): tembril's copy of glibc's. */
long tembril_sysrandom(void)
{
    return tembril_ownrandom();
}

#endif
