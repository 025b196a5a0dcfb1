#pragma once

// The library's device for the model targets, so that their vertex and index buffers are
// really made, filled and drawn from: made once per run, on a small window of the
// Direct3D-8-style layer (surfaceless EGL), with the actor shaders built as the engine
// core builds them, and the library's log off.
#include <functional>

namespace fuzz {

// False when this machine can make no device; the targets then load without one.
bool HeadlessDevice();

// One frame on the device: cleared, drawn by draw, presented.
void DrawFrame(const std::function<void()>& draw);

} // namespace fuzz
