/* The heap use tembril's file messages may show, per system. On Linux the counter sees every
   allocation: glibc's fdopen allocates the stream, once per message (its buffer is tembril's).
   On Windows it sees the plug-in's own calls through its import table: the C runtime's stream
   is made inside msvcrt and not seen, while MinGW's C99 fscanf, linked into the plug-in (the
   runtime's own lacks inf, nan and hex forms), takes one buffer per call: one per cell. */
#ifndef FILE_HEAP_H
#define FILE_HEAP_H

#ifdef _WIN32
const long WRITE_ALLOCATIONS = 0;
const long READ_ALLOCATIONS = 88 * 88;
#else
const long WRITE_ALLOCATIONS = 1;
const long READ_ALLOCATIONS = 1;
#endif

#endif
