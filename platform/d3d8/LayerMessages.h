// Lines the layer reports about calls it refuses because it cannot carry them out on this thread
// (its OpenGL context cannot be made current). They go to standard error unless a sink takes them.
#pragma once

#include "D3D8.h"

namespace d3d8gl {

using MessageSink = void (*)(const char* line);

// Null gives the lines to standard error again.
D3D8GL_API void SetMessageSink(MessageSink sink);

// One line, without its line end.
void ReportLayerMessage(const char* line);

} // namespace d3d8gl
