/* The heap use tembril's file messages may show, per system. On Linux the counter sees every
   allocation: glibc's fdopen allocates the stream, once per message (its buffer is tembril's).
   On Windows it sees the plug-in's own calls through its import table: the C runtime's stream
   is made inside msvcrt and not seen, and a read converts each number from a buffer of its
   own with MinGW's strtof, which allocates nothing for numbers that fit that buffer. */
#ifndef FILE_HEAP_H
#define FILE_HEAP_H

#ifdef _WIN32
const long WRITE_ALLOCATIONS = 0;
const long READ_ALLOCATIONS = 0;
#else
const long WRITE_ALLOCATIONS = 1;
const long READ_ALLOCATIONS = 1;
#endif

#endif
