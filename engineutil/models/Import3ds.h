#pragma once

// 3DS import family: a .3ds file into one D3DX-style mesh with one attribute id per material
// record (Import3ds.cpp), read by lib3ds behind the chunk pre-scan (Import3dsScan.cpp).
#include "device/Export.h"

#include "Bstr.h"
#include "D3DXMesh.h"
#include "SafeArray.h"

#include <cstdint>

// An element of the engine core's material array: the material, then two strings the
// library allocates. The strings are pointers, so the record is 76 bytes in a 32-bit
// process and 84 in a 64-bit one.
#pragma pack(push, 4)
struct ImportMaterial {
    D3DMATERIAL8 Material;
    BSTR TextureName; // null when the material has no texture map
    BSTR ObjectName;  // null when the object has no name
};
#pragma pack(pop)
static_assert(sizeof(ImportMaterial) == 68 + 2 * sizeof(BSTR));

// An element of the array Load3DS_C returns (580 bytes); names are zero-terminated.
struct MAT3DSC {
    D3DMATERIAL8 Material;
    char TextureName[256];
    char ObjectName[256];
};
static_assert(sizeof(MAT3DSC) == 580);

QX_EXPORT int32_t Load3DS_SetCenter(int32_t flag);
QX_EXPORT int32_t Load3DS_SetLocalMat(int32_t flag);
QX_EXPORT int32_t Load3DS(int32_t swap, int32_t unused, const char* path, SAFEARRAY** materials,
                          D3DXVECTOR3* centre, float* radius, ID3DXBuffer** adjacency, ID3DXMesh** mesh);
// The material array is allocated with malloc; the caller frees it with free.
QX_EXPORT int32_t Load3DS_C(int32_t swap, int32_t unused, const char* path, MAT3DSC** materials,
                            int32_t* materialCount, D3DXVECTOR3* centre, float* radius,
                            ID3DXBuffer** adjacency, ID3DXMesh** mesh);

namespace qx {

// The two load options; they hold for every later load.
struct Import3dsOptions {
    int32_t ImportCentre = 0;      // move the mesh so its box is centred on the origin
    int32_t ImportLocalMatrix = 0; // carry each object's vertices by its local matrix's inverse
};

extern Import3dsOptions TheImport3dsOptions;

} // namespace qx
