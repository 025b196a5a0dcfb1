// The numbers and layouts that stored data and callers' code rely on are Direct3D 8's.
#include "D3D8.h"

#include <gtest/gtest.h>

#include <cstddef>

static_assert(sizeof(D3DPRESENT_PARAMETERS) == 52);
static_assert(offsetof(D3DPRESENT_PARAMETERS, hDeviceWindow) == 24);
static_assert(offsetof(D3DPRESENT_PARAMETERS, AutoDepthStencilFormat) == 36);
static_assert(sizeof(D3DVIEWPORT8) == 24);
static_assert(sizeof(D3DMATRIX) == 64);
static_assert(sizeof(D3DLIGHT8) == 104);
static_assert(sizeof(D3DMATERIAL8) == 68);
static_assert(sizeof(D3DSURFACE_DESC) == 32);
static_assert(sizeof(D3DCAPS8) == 212);
static_assert(offsetof(D3DCAPS8, MaxTextureWidth) == 88);
static_assert(offsetof(D3DCAPS8, TextureOpCaps) == 144);
static_assert(offsetof(D3DCAPS8, MaxSimultaneousTextures) == 152);
static_assert(offsetof(D3DCAPS8, VertexShaderVersion) == 196);

struct NumberCase {
    const char* name;
    uint32_t value;
    uint32_t expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class Direct3DNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Direct3DNumbers, MatchDirect3D8) {
    EXPECT_EQ(GetParam().value, GetParam().expected) << GetParam().name;
}

#define CASE(name, expected)                                                                       \
    NumberCase {                                                                                   \
#name, uint32_t(name), uint32_t(expected)                                                  \
    }

INSTANTIATE_TEST_SUITE_P(
    RenderStates, Direct3DNumbers,
    ::testing::Values(CASE(D3DRS_ZENABLE, 7), CASE(D3DRS_FILLMODE, 8), CASE(D3DRS_SHADEMODE, 9),
                      CASE(D3DRS_ZWRITEENABLE, 14), CASE(D3DRS_ALPHATESTENABLE, 15),
                      CASE(D3DRS_SRCBLEND, 19), CASE(D3DRS_DESTBLEND, 20), CASE(D3DRS_CULLMODE, 22),
                      CASE(D3DRS_ZFUNC, 23), CASE(D3DRS_ALPHAREF, 24), CASE(D3DRS_ALPHAFUNC, 25),
                      CASE(D3DRS_ALPHABLENDENABLE, 27), CASE(D3DRS_FOGENABLE, 28),
                      CASE(D3DRS_SPECULARENABLE, 29), CASE(D3DRS_FOGCOLOR, 34),
                      CASE(D3DRS_FOGTABLEMODE, 35), CASE(D3DRS_FOGSTART, 36),
                      CASE(D3DRS_FOGEND, 37), CASE(D3DRS_FOGDENSITY, 38), CASE(D3DRS_ZBIAS, 47),
                      CASE(D3DRS_STENCILENABLE, 52), CASE(D3DRS_STENCILWRITEMASK, 59),
                      CASE(D3DRS_TEXTUREFACTOR, 60), CASE(D3DRS_LIGHTING, 137),
                      CASE(D3DRS_AMBIENT, 139), CASE(D3DRS_COLORVERTEX, 141),
                      CASE(D3DRS_LOCALVIEWER, 142), CASE(D3DRS_NORMALIZENORMALS, 143),
                      CASE(D3DRS_DIFFUSEMATERIALSOURCE, 145), CASE(D3DRS_VERTEXBLEND, 151),
                      CASE(D3DRS_CLIPPLANEENABLE, 152), CASE(D3DRS_SOFTWAREVERTEXPROCESSING, 153)));

INSTANTIATE_TEST_SUITE_P(
    FormatsAndResults, Direct3DNumbers,
    ::testing::Values(
        CASE(D3DFMT_A8R8G8B8, 21), CASE(D3DFMT_X8R8G8B8, 22), CASE(D3DFMT_R5G6B5, 23),
        CASE(D3DFMT_X1R5G5B5, 24), CASE(D3DFMT_A1R5G5B5, 25), CASE(D3DFMT_A4R4G4B4, 26),
        CASE(D3DFMT_A8, 28), CASE(D3DFMT_P8, 41), CASE(D3DFMT_D32, 71), CASE(D3DFMT_D15S1, 73),
        CASE(D3DFMT_D24S8, 75), CASE(D3DFMT_D24X8, 77), CASE(D3DFMT_D16, 80),
        CASE(D3DFMT_INDEX16, 101), CASE(D3DFMT_INDEX32, 102), CASE(D3DFMT_DXT1, 0x31545844),
        CASE(D3DFMT_DXT3, 0x33545844), CASE(D3DFMT_DXT5, 0x35545844), CASE(S_OK, 0),
        CASE(E_FAIL, 0x80004005), CASE(D3DERR_DEVICELOST, 0x88760868),
        CASE(D3DERR_DEVICENOTRESET, 0x88760869), CASE(D3DERR_INVALIDCALL, 0x8876086C),
        CASE(D3DERR_NOTAVAILABLE, 0x8876086A), CASE(D3DERR_OUTOFVIDEOMEMORY, 0x8876017C),
        CASE(D3DCLEAR_TARGET, 1), CASE(D3DCLEAR_ZBUFFER, 2), CASE(D3DCLEAR_STENCIL, 4),
        CASE(D3DCREATE_FPU_PRESERVE, 2), CASE(D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0x20),
        CASE(D3DCREATE_HARDWARE_VERTEXPROCESSING, 0x40),
        CASE(D3DCREATE_MIXED_VERTEXPROCESSING, 0x80)));

INSTANTIATE_TEST_SUITE_P(
    TransformsAndVertices, Direct3DNumbers,
    ::testing::Values(
        CASE(D3DTS_VIEW, 2), CASE(D3DTS_PROJECTION, 3), CASE(D3DTS_TEXTURE0, 16),
        CASE(D3DTS_TEXTURE1, 17), CASE(D3DTS_WORLD, 256), CASE(D3DTS_WORLDMATRIX(2), 258),
        CASE(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 0x212),
        CASE(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 274),
        CASE(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 0x142), CASE(D3DFVF_XYZRHW, 4),
        CASE(D3DFVF_SPECULAR, 0x80), CASE(D3DPT_TRIANGLELIST, 4), CASE(D3DPT_TRIANGLESTRIP, 5),
        CASE(D3DTSS_COLOROP, 1), CASE(D3DTSS_TEXCOORDINDEX, 11), CASE(D3DTSS_ADDRESSU, 13),
        CASE(D3DTSS_MAGFILTER, 16), CASE(D3DTSS_TEXTURETRANSFORMFLAGS, 24),
        CASE(D3DTOP_MODULATE, 4), CASE(D3DTOP_ADDSIGNED, 8), CASE(D3DTOP_DOTPRODUCT3, 24),
        CASE(D3DTOP_BUMPENVMAP, 22), CASE(D3DTA_TEXTURE, 2), CASE(D3DTA_TFACTOR, 3),
        CASE(D3DTSS_TCI_CAMERASPACENORMAL, 0x10000), CASE(D3DTTFF_COUNT2, 2),
        CASE(D3DTTFF_PROJECTED, 256), CASE(D3DBLEND_SRCALPHA, 5), CASE(D3DBLEND_INVSRCALPHA, 6),
        CASE(D3DCMP_LESSEQUAL, 4), CASE(D3DCULL_CCW, 3), CASE(D3DVS_VERSION(1, 1), 0xFFFE0101)));
