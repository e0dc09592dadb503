/* File names as the plug-ins and the headless host take them, each rule written once for
   every system (pdconfig.h): whether a name is absolute, and on Windows its UTF-16 form. */
#ifndef PDPATH_H
#define PDPATH_H

#include "pdconfig.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if PDCONFIG_WINDOWS
#include <errno.h>
#include <windows.h>
#endif

/* Whether name is absolute, so that the host takes it as it is: a leading slash, and on
   Windows a leading backslash or a drive letter. */
static inline bool pdpath_isabsolute(const char *name)
{
#if PDCONFIG_WINDOWS
    return name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
#else
    return name[0] == '/';
#endif
}

#if PDCONFIG_WINDOWS
/* A UTF-8 name, as patches hold names, in the UTF-16 the wide calls take, into wide of size
   units. A name never has more UTF-16 units than UTF-8 bytes, so a buffer of the name's size
   holds it. False, with errno EILSEQ, for a name that is no UTF-8, or ENAMETOOLONG for one
   that does not fit. */
static inline bool pdpath_widen(const char *name, wchar_t *wide, int size)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, size) > 0) return true;
    errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EILSEQ;
    return false;
}
#endif

#endif
