#pragma once

// The 3D view's entry for the other subsystems: registered once for the program,
// it loads frmENGINE when a game starts. While the view is loaded the view itself
// answers; without it every call does nothing and loads nothing.

namespace torvane {

// Registers the entry unless another view service is already in place.
void RegisterView();

} // namespace torvane
