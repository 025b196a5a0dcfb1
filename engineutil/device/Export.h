#pragma once

// Marks a flat export of libqxutil32.so, in the header of its folder. Inside the library (and in
// the programs that link its objects, QXUTIL_OBJECTS) the function declared is the library's
// own, a hidden C++ function; the export of its name is made from the declaration when the
// library is built (ExportGuards.cpp): it calls the function and stops every C++ exception at
// the library's edge with one log line and the export's failure value. A declaration marked
// here is exported, guarded, and nothing else is exported at all. A program that links the
// shared library sees the exports as the C functions they are.
#if defined(QXUTIL_OBJECTS)
#define QX_EXPORT
#else
#define QX_EXPORT extern "C"
#endif
