#pragma once

// Marks a flat export of libqxutil32.so, in the header of its folder. The function declared is
// the library's own, hidden like everything else; the export of its name is made from the
// declaration when the library is built (ExportGuards.cpp): it calls the function and stops
// every C++ exception at the library's edge with one log line and the export's failure value.
// So a declaration marked here is exported, guarded, and nothing else is exported at all.
#define QX_EXPORT
