// A component file for the registration exports. Each entry point leaves its name in the
// environment, which outlives the file's unloading; the registration answers a failure code.
#include <cstdlib>

#define COMPONENT_ENTRY extern "C" __attribute__((visibility("default")))

#ifdef WITH_ENTRY_POINTS
COMPONENT_ENTRY int DllRegisterServer() {
    setenv("QX_COMPONENT_RAN", "DllRegisterServer", 1);
    return int(0x80004005u); // E_FAIL
}

COMPONENT_ENTRY int DllUnregisterServer() {
    setenv("QX_COMPONENT_RAN", "DllUnregisterServer", 1);
    return 0;
}
#else
COMPONENT_ENTRY int ComponentVersion() {
    return 1;
}
#endif
