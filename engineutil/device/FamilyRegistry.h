#pragma once

// Where the families meet the device's life: what device creation builds, what ReleaseAll
// frees, what a device reset and the final shut-down need of them. The lists themselves are
// in FamilyRegistry.cpp, in their fixed order.
namespace qx {

enum class DeviceArrival {
    Created,    // QXSystem_CreateDevice made the device
    HandedOver, // the engine core handed its own device over (SetDevice)
};

// Builds every family's table and defaults for the current device. A handed-over device
// gets only the steps that build the library's own tables, and only while none are built.
void RunInitialisationChain(DeviceArrival arrival);
bool LibraryTablesBuilt();

// Frees every family's table (ReleaseAll); the device stays.
void RunReleaseChain();

// Around a device reset: families release and rebuild their device buffers.
void RunDeviceLostSteps();
void RunDeviceResetSteps();

// Device objects that families keep outside their tables, released at ShutDownDevice.
void RunShutdownSteps();

} // namespace qx
