#pragma once

// The library's device for the model targets, so that their vertex and index buffers are
// really made, filled and drawn from: made once per run, on a small window of the
// Direct3D-8-style layer (surfaceless EGL), with the actor shaders built as the engine
// core builds them, and the library's log off.
#include <cstddef>
#include <functional>

namespace fuzz {

// What one model load may build. libFuzzer ends a run whose process grows past -rss_limit_mb,
// or that asks for one block past -malloc_limit_mb (TORVANE_FUZZ_LIMITS: 1024 MB each), before
// any allocation fails, and the address sanitizer's operator new ends it when one does: a load
// that runs out of memory cannot be refused here. A file whose model would build more than this
// (beside the sanitizers' shadow and quarantine, and the model of the other drawing path) is
// read but not loaded; the loaders' refusal when memory runs out is the library's tests' part
// (injected failures, address-space caps). The targets first hold what the reader accepted to
// the reader's own bound on what a file may build, so a file is skipped only within it, when
// it is large: more than a megabyte.
constexpr size_t kLoadBudget = size_t(128) << 20;

// False when this machine can make no device; the targets then load without one.
bool HeadlessDevice();

// One frame on the device: cleared, drawn by draw, presented.
void DrawFrame(const std::function<void()>& draw);

} // namespace fuzz
