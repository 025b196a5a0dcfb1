#include "Colour.h"
#include "Paths.h"
#include "QxDevice.h"

#include <cstdio>
#include <cstring>

namespace qx {

int32_t UnpackColor(uint32_t colour, float& red, float& green, float& blue, float& alpha) {
    red = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    green = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    blue = static_cast<float>(colour & 0xFF) / 255.0f;
    alpha = 1.0f;
    return 1;
}

} // namespace qx

int32_t GetDllVersion(int32_t* version, int32_t* revision) {
    if (version)
        *version = 6;
    if (revision)
        *revision = 100;
    return 0;
}

int32_t GetPathDLL(char* destination) {
    if (!destination)
        return 0;
    std::snprintf(destination, 256, "%s", qx::LibraryFilePath().c_str());
    return 1;
}

// Another COM server file would be native Windows code, which this system never loads.
int32_t CheckEngineRegistration(const char* file) {
    AddLog("REGISTRATION : CheckEngineRegistration : registering other component files is not "
           "supported => %s",
           file ? file : "(null)");
    return 0;
}

int32_t DeRegistration(const char* file) {
    AddLog("REGISTRATION : DeRegistration : unregistering other component files is not "
           "supported => %s",
           file ? file : "(null)");
    return 0;
}

// The classic reciprocal square root with one Newton step: about 0.2 % off, no zero test.
int32_t FastNormalize(D3DXVECTOR3* vector) {
    if (!vector)
        return 0;
    float lengthSquared = vector->x * vector->x + vector->y * vector->y + vector->z * vector->z;
    int32_t bits;
    std::memcpy(&bits, &lengthSquared, sizeof bits);
    bits = 0x5F3759DF - (bits >> 1);
    float inverse;
    std::memcpy(&inverse, &bits, sizeof inverse);
    inverse = inverse * (1.5f - 0.5f * lengthSquared * inverse * inverse);
    vector->x *= inverse;
    vector->y *= inverse;
    vector->z *= inverse;
    return 0;
}

int32_t SetDebugValue(int32_t, int32_t) {
    return 1;
}

int32_t RenderAllDebug() {
    return 1;
}
