/*
 * Builds and maintains a quadtree over a terrain's chunks, and draws the terrain chunk by chunk. A
 * tree is built from the chunks' boxes, so those boxes must be filled in first; later height
 * changes widen the ranges stored along the tree, and a ray query walks it down to the leaves it
 * may meet. Drawing does not use the tree: it tests each chunk's bounding sphere, gathers a list
 * of entries, sets the device states once, draws the list and puts the states back. Chunks are 256
 * local units wide and numbered row by row along x, and the tree, the culling and the drawing all
 * rely on that.
 */
#include "world/Terrain.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "device/Viewports.h"
#include "models/Culling.h"
#include "resources/Lights.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qx {
namespace {

// Gives the smallest power of two not below v, and 1 for zero or less: 5 gives 8, while 4 stays 4.
// The tree's root needs such a side so that repeated halving lands exactly on chunk borders.
int32_t NextPowerOfTwo(int32_t v) {
    int32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Turns a box's near corner into a row-major chunk index. With 4 chunks along x, a corner at x
// 300, z 600 is column 1 of row 2, hence chunk 9. Nothing is range-checked here, so BuildNode has
// to reject boxes outside the terrain first.
int32_t ChunkUnder(const TerrainSlot& terrain, const D3DXVECTOR3& boxMin) {
    return int32_t(std::floor(boxMin.z / 256)) * terrain.ChunksX + int32_t(std::floor(boxMin.x / 256));
}

// Gives the exclusive end cell for a box's far edge within its chunk. With precision 16,
// coordinate 64 gives 4. A far edge on a chunk border wraps to 0 in the modulo and is turned into
// 16, the full cell count; otherwise the range of the last leaf would be empty.
int32_t CellOf(float coordinate, int32_t precision) {
    int32_t cell = int32_t(std::floor(std::fmod(coordinate, 256.0f) / float(precision)));
    return cell == 0 ? 256 / precision : cell;
}

// Fills in a node whose box is already set, then creates and builds its children recursively.
// There are three ends: outside the terrain, small enough to be a leaf, or split in four.
void BuildNode(TerrainSlot& terrain, Land_TerrainQuadtree& node) {
    node.IsLeaf = 0;
    node.Outside = 0;
    node.Chunk = 0;
    // The root is square with a power-of-two side, so parts of it can lie past the terrain: 3 by 2
    // chunks get a root 4 chunks wide. A box starting at or beyond the extent is marked as an
    // outside leaf, which ends every walk here and keeps ChunkUnder within the chunk array.
    if (float(terrain.ChunksX) * 256 <= node.BoxMin.x || float(terrain.ChunksZ) * 256 <= node.BoxMin.z) {
        node.Outside = node.IsLeaf = 1;
        return;
    }
    const float width = node.BoxMax.x - node.BoxMin.x;
    // A leaf is at most four cells wide. With precision 16 the limit is 64 units, so a 256-unit
    // chunk is halved twice, to 128 and 64, and ends up with 16 leaves.
    if (width <= 4.0f * float(terrain.Precision)) {
        node.IsLeaf = 1;
        node.Chunk = ChunkUnder(terrain, node.BoxMin);
        // Each leaf of a chunk overwrites this pointer, so it ends at the leaf built last.
        // Terrain_UpdateQuadtreeForChunk starts its climb there.
        terrain.Chunks[size_t(node.Chunk)].Leaf = &node;
        // Start cells are inclusive and need no border correction: a near edge on a chunk border
        // is rightly cell 0.
        node.CellX0 = int32_t(std::floor(std::fmod(node.BoxMin.x, 256.0f) / float(terrain.Precision)));
        node.CellZ0 = int32_t(std::floor(std::fmod(node.BoxMin.z, 256.0f) / float(terrain.Precision)));
        node.CellX1 = CellOf(node.BoxMax.x, terrain.Precision);
        node.CellZ1 = CellOf(node.BoxMax.z, terrain.Precision);
        return;
    }
    // Nodes above chunk size carry the height range of the whole terrain; from chunk size down the
    // chunk's own, tighter range applies. The exact comparison holds because the sides are powers
    // of two, which a float halves without rounding. This must come before the children are made,
    // since they copy the range.
    if (width == 256.0f) {
        node.Chunk = ChunkUnder(terrain, node.BoxMin);
        node.BoxMin.y = terrain.Chunks[size_t(node.Chunk)].BoxMin.y;
        node.BoxMax.y = terrain.Chunks[size_t(node.Chunk)].BoxMax.y;
    }
    const float cx = (node.BoxMin.x + node.BoxMax.x) / 2, cz = (node.BoxMin.z + node.BoxMax.z) / 2;
    // Bit 0 of q picks the half along x and bit 1 the half along z. So q = 2 covers the near half
    // in x and the far half in z, and Children[3] is the far corner.
    const float xs[3] = {node.BoxMin.x, cx, node.BoxMax.x}, zs[3] = {node.BoxMin.z, cz, node.BoxMax.z};
    for (int q = 0; q < 4; ++q) {
        // The tree owns its nodes through these raw pointers, and Terrain_FreeNodes is what
        // releases them. Parent is a plain back link for the upward walk.
        auto* child = new Land_TerrainQuadtree{};
        child->Parent = &node;
        child->BoxMin = {xs[q & 1], node.BoxMin.y, zs[q >> 1]};
        child->BoxMax = {xs[(q & 1) + 1], node.BoxMax.y, zs[(q >> 1) + 1]};
        node.Children[q] = child;
    }
    for (Land_TerrainQuadtree* child : node.Children)
        BuildNode(terrain, *child);
}

// Slab test of a ray from start along direction against a box; the start inside counts.
bool RayHitsBox(const D3DXVECTOR3& low, const D3DXVECTOR3& high, const D3DXVECTOR3& start,
                const D3DXVECTOR3& direction) {
    // The interval of t in which the ray is inside all slabs tested so far. It starts practically
    // unbounded and shrinks with each axis.
    float near = -1e30f, far = 1e30f;
    const float s[3] = {start.x, start.y, start.z}, d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {low.x, low.y, low.z}, hi[3] = {high.x, high.y, high.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to this pair of faces would divide by almost zero. It can meet the box
        // only if its start already lies between the two faces, and then this axis puts no limit
        // on t.
        if (std::fabs(d[axis]) < 1e-12f) {
            if (s[axis] < lo[axis] || s[axis] > hi[axis])
                return false;
            continue;
        }
        // Here t counts multiples of direction, which need not have unit length. For a slab from 0
        // to 10, a start at -5 and a direction of 1, the ray enters at 5 and leaves at 15. A
        // negative direction gives the two values in reverse, hence the swap.
        float t0 = (lo[axis] - s[axis]) / d[axis], t1 = (hi[axis] - s[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        // The ray has left one slab before entering another, so no point of it is inside all
        // three.
        if (near > far)
            return false;
    }
    // A box wholly behind the start has a negative exit. With the start inside, the entry is
    // negative but the exit is not, so that counts as a hit. There is no upper limit: the ray is
    // endless, and callers must cut off distant hits themselves.
    return far >= 0;
}

// One chunk to draw. With tiling the same chunk may be listed several times with different
// translations; without tiling X and Z stay 0 and DrawEntries does not read them.
struct DrawEntry {
    int32_t Chunk;
    float X, Z; // the tile's translation, with tiling
};

// Lists the chunks to draw. Without tiling each enabled chunk is tested once against the frustum;
// with tiling the walk covers a square of chunks around the camera and repeats the terrain
// endlessly.
std::vector<DrawEntry> VisibleChunks(TerrainSlot& terrain, float largestScale) {
    std::vector<DrawEntry> list;
    if (!terrain.PagingEnabled) {
        for (int32_t c = 0; c < terrain.ChunkCount; ++c) {
            TerrainChunk& chunk = terrain.Chunks[size_t(c)];
            // A sphere cannot follow a different scale on each axis, so the largest is used and
            // the sphere still encloses the chunk: a radius of 100 under scales 1, 2, 1 becomes
            // 200.
            float radius = largestScale * chunk.SphereRadius;
            // The result is also kept in the chunk, where Terrain_IsVisible reads it.
            chunk.Visible = chunk.Enabled && IsSphereInFrustum(&chunk.SphereCentre, &radius, &terrain.WorldMatrix);
            if (chunk.Visible)
                list.push_back({c, 0, 0});
        }
        return list;
    }
    // The translation row of the inverted view matrix is the camera's world position. Taking it
    // into the terrain's local space lets the 256-unit chunk size be used whatever the terrain's
    // scale.
    D3DXMATRIX view = D3DXMATRIX(TheViewports.ViewMatrix), inverseView, inverseWorld;
    D3DXMatrixInverse(&inverseView, nullptr, &view);
    D3DXMatrixInverse(&inverseWorld, nullptr, &terrain.WorldMatrix);
    D3DXVECTOR3 camera{inverseView._41, inverseView._42, inverseView._43}, local;
    D3DXVec3TransformCoord(&local, &camera, &inverseWorld);
    // Rounding goes down rather than towards zero, so a camera at local x -10 is in column -1 and
    // not in column 0.
    const int32_t column = int32_t(std::floor(local.x / 256)), row = int32_t(std::floor(local.z / 256));
    // World width and depth of one whole tile, scale included, because the tile translations below
    // are in world units.
    const float w = float(terrain.ChunksX) * terrain.Scale.x * 256;
    const float d = float(terrain.ChunksZ) * terrain.Scale.z * 256;
    // The limit bounds the work: a range of 64 visits 129 by 129 chunks, 16641 in all. A negative
    // range counts as 0 and leaves just the chunk under the camera.
    const int32_t range = std::clamp(terrain.PagingRange, 0, 64);
    for (int32_t a = -range; a <= range; ++a)
        for (int32_t b = -range; b <= range; ++b) {
            const int32_t g = column + a, h = row + b;
            // Splits the endless column g into a tile and a column inside the terrain. With 4
            // chunks along x, g = -1 gives tile -1 and column 3, the last column of the tile to
            // the left. Plain integer division would give tile 0 and a negative column.
            const int32_t tx = int32_t(std::floor(float(g) / float(terrain.ChunksX)));
            const int32_t tz = int32_t(std::floor(float(h) / float(terrain.ChunksZ)));
            const int32_t c = (h - tz * terrain.ChunksZ) * terrain.ChunksX + (g - tx * terrain.ChunksX);
            if (c < 0 || c >= terrain.ChunkCount || !terrain.Chunks[size_t(c)].Enabled)
                continue;
            // Just the translation differs between tiles, so rotation and scale are taken over
            // from the terrain's matrix.
            D3DXMATRIX tile = terrain.WorldMatrix;
            tile._41 = float(tx) * w + terrain.Position.x;
            tile._43 = float(tz) * d + terrain.Position.z;
            TerrainChunk& chunk = terrain.Chunks[size_t(c)];
            // The scaled radius, as without tiling.
            float radius = largestScale * chunk.SphereRadius;
            if (IsSphereInFrustum(&chunk.SphereCentre, &radius, &tile))
                list.push_back({c, tile._41, tile._43});
        }
    return list;
}

// Packs a unit vector into a colour, the form that the D3DTOP_DOTPRODUCT3 stage expects: -1
// becomes 1, 0 becomes 128 and 1 becomes 255. Height goes into the alpha byte. The clamps keep a
// component out of its neighbour's bits.
DWORD PackNormalColour(const D3DVECTOR& direction, float height) {
    auto channel = [](float v) { return DWORD(std::clamp(v * 127.0f + 128.0f, 0.0f, 255.0f)); };
    return (DWORD(std::clamp(height, 0.0f, 1.0f) * 255.0f) << 24) | (channel(direction.x) << 16) |
           (channel(direction.y) << 8) | channel(direction.z);
}

// An id that is not in use gives null, and setting that on a stage unbinds it.
IDirect3DTexture8* TextureOf(int32_t id) {
    TextureSlot* slot = TheTextures.Textures.InUse(id);
    return slot ? slot->Texture : nullptr;
}

// Where the lightmap goes: on stage 1 if there is no detail texture, on stage 2 behind the detail
// texture if the device can blend more than two textures, or else in a second drawing of the same
// list.
enum class LightmapPlace { None, Stage1, Stage2, SecondPass };

// What SetStates decided, handed on to the drawing and clean-up steps. ChunkStage is the stage for
// each chunk's own texture: 0 normally, 1 with bump mapping, where the normal map occupies stage
// 0.
struct RenderPlan {
    bool Bump = false;
    int32_t ChunkStage = 0;
    LightmapPlace Lightmap = LightmapPlace::None;
};

// Sets everything that is shared by the whole terrain, taking chunk 0's texture, bump and lightmap
// settings as those of all chunks. At least one chunk must therefore exist. What varies by chunk
// is left to DrawEntries.
RenderPlan SetStates(IDirect3DDevice8* device, TerrainSlot& terrain) {
    const TerrainChunk& first = terrain.Chunks[0];
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_CULLMODE, terrain.FlipSign == 1.0f ? D3DCULL_CCW : D3DCULL_CW);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // The world matrix may contain scale, which would change the length of the normals and so the
    // brightness of the lighting.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    device->SetVertexShader(kTerrainVertexFormat);
    device->SetTransform(D3DTS_WORLD, &terrain.WorldMatrix);
    device->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    if (first.DetailTexture) {
        device->SetTextureStageState(1, D3DTSS_COLOROP, DWORD(terrain.DetailMapMode));
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    }
    RenderPlan plan;
    // A texture stretched over the terrain is clamped so that filtering at its border does not
    // pull in the opposite edge. A repeating texture has to wrap.
    const DWORD address = terrain.ExpandedTexture ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    TextureSlot* bumpTexture = TheTextures.Textures.InUse(first.BumpTexture);
    LightSlot* light = TheLights.Lights.InUse(first.BumpLight);
    // Bump mapping needs the flag, a texture that has a normal map and a light in use. If one is
    // missing, the plain path is taken.
    if (first.Bump == 1 && bumpTexture && bumpTexture->NormalMap && light) {
        plan.Bump = true;
        plan.ChunkStage = 1;
        device->SetTextureStageState(1, D3DTSS_ADDRESSU, address);
        device->SetTextureStageState(1, D3DTSS_ADDRESSV, address);
        // Fixed-function lighting is off because the dot product of normal map and light direction
        // supplies the shading.
        device->SetRenderState(D3DRS_LIGHTING, 0);
        // The stages have swapped roles, so their coordinate sets swap as well: the chunk texture
        // on stage 1 reads set 0, the normal map on stage 0 reads set 1.
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetTexture(0, bumpTexture->NormalMap);
        // Signed addition subtracts one half from the sum, so a dot product of 0.5 leaves the
        // chunk texture as it is, while lower values darken it and higher ones brighten it.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADDSIGNED);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        D3DVECTOR& direction = light->Light.Direction;
        // The vector must have unit length before it is packed, since PackNormalColour clamps
        // components beyond the range -1 to 1 and would bend the direction.
        D3DXVECTOR3 unit, raw{direction.x, direction.y, direction.z};
        D3DXVec3Normalize(&unit, &raw);
        direction = unit; // the light's direction is kept normalised from here on
        device->SetRenderState(D3DRS_TEXTUREFACTOR, PackNormalColour(direction, 1.0f));
    } else {
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    }
    if (first.Lightmap && TextureOf(first.Lightmap)) {
        int32_t stage = 1;
        if (first.DetailTexture) {
            stage = 2;
            // With the chunk texture on stage 0 and the detail texture on stage 1, the lightmap
            // needs a third texture in one pass.
            plan.Lightmap = TheDevice.DeviceCaps.MaxSimultaneousTextures > 2 ? LightmapPlace::Stage2
                                                                             : LightmapPlace::SecondPass;
        } else {
            plan.Lightmap = LightmapPlace::Stage1;
        }
        // A second pass needs no extra stage here; Terrain_Render binds the lightmap to stage 0
        // when that pass begins.
        if (plan.Lightmap != LightmapPlace::SecondPass) {
            device->SetTextureStageState(DWORD(stage), D3DTSS_MINFILTER, D3DTEXF_LINEAR);
            device->SetTextureStageState(DWORD(stage), D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            device->SetTextureStageState(DWORD(stage), D3DTSS_COLOROP, D3DTOP_MODULATE);
            device->SetTextureStageState(DWORD(stage), D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(DWORD(stage), D3DTSS_COLORARG2, D3DTA_CURRENT);
            device->SetTextureStageState(DWORD(stage), D3DTSS_TEXCOORDINDEX, 0);
            device->SetTextureStageState(DWORD(stage), D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            device->SetTextureStageState(DWORD(stage), D3DTSS_ALPHAARG1, D3DTA_CURRENT);
            device->SetTextureStageState(DWORD(stage), D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
            TextureFactory_ApplyTexture(stage, first.Lightmap);
        }
    }
    return plan;
}

// Draws the listed chunks; with textures, the chunk's material and textures are set too.
int64_t DrawEntries(IDirect3DDevice8* device, TerrainSlot& terrain, const std::vector<DrawEntry>& list,
                    const RenderPlan& plan, bool withTextures) {
    int64_t triangles = 0;
    // No group has index -1, so the first entry always binds its vertex buffer. After that the
    // buffer changes only when the group does.
    int32_t boundGroup = -1;
    float tileX = terrain.WorldMatrix._41, tileZ = terrain.WorldMatrix._43;
    for (const DrawEntry& entry : list) {
        const TerrainChunk& chunk = terrain.Chunks[size_t(entry.Chunk)];
        if (terrain.PagingEnabled && (entry.X != tileX || entry.Z != tileZ)) {
            D3DXMATRIX tile = terrain.WorldMatrix;
            tile._41 = tileX = entry.X;
            tile._43 = tileZ = entry.Z;
            device->SetTransform(D3DTS_WORLD, &tile);
        }
        if (chunk.Group != boundGroup) {
            boundGroup = chunk.Group;
            // The stride is 40 bytes a vertex, the same size UploadChunk uses when it fills these
            // buffers.
            device->SetStreamSource(0, terrain.Groups[size_t(chunk.Group)].VertexBuffer, 40);
        }
        // All chunks share one index list that counts from 0. The base vertex shifts it to the
        // chunk's own vertices inside the group's buffer.
        device->SetIndices(terrain.IndexBuffer, UINT(chunk.BaseVertex));
        if (withTextures) {
            // An unknown material falls back to material 0. If that does not exist either, the
            // device keeps the material it had.
            const D3DMATERIAL8* material = MaterialById(chunk.Material);
            if (!material)
                material = MaterialById(0);
            if (material)
                device->SetMaterial(material);
            device->SetTexture(DWORD(plan.ChunkStage), TextureOf(chunk.Texture));
            // With bump mapping stage 1 already holds the chunk's own texture, so a detail texture
            // must not replace it.
            if (!plan.Bump)
                device->SetTexture(1, TextureOf(chunk.DetailTexture));
        }
        // A strip of n indices makes n - 2 triangles: 10 indices give 8. Terrain_Render turns away
        // index counts below 3, so the count here is at least 1.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, UINT(chunk.VertexCount), 0,
                                     UINT(terrain.IndexCount - 2));
        triangles += terrain.IndexCount - 2;
    }
    return triangles;
}

// Brings stages 0 and 1 back to plain texturing. Render states such as lighting and blending are
// not touched here, and stage 2 is left to Terrain_Render.
void RestoreStates(IDirect3DDevice8* device, const RenderPlan& plan) {
    for (auto [state, value] : {std::pair{D3DTSS_COLOROP, DWORD(D3DTOP_MODULATE)},
                                {D3DTSS_COLORARG1, DWORD(D3DTA_TEXTURE)},
                                {D3DTSS_COLORARG2, DWORD(D3DTA_DIFFUSE)},
                                {D3DTSS_ALPHAOP, DWORD(D3DTOP_MODULATE)},
                                {D3DTSS_ALPHAARG1, DWORD(D3DTA_TEXTURE)},
                                {D3DTSS_ALPHAARG2, DWORD(D3DTA_DIFFUSE)}})
        device->SetTextureStageState(0, state, value);
    // A disabled colour operation ends the chain, so the stages after this one have no effect
    // either.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    for (DWORD stage : {0u, 1u}) {
        device->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    (void)plan;
}

} // namespace
} // namespace qx

using namespace qx;

// Replaces the terrain's tree with a new one built from the current chunk boxes. Pointers to old
// nodes are invalid afterwards; the chunks' Leaf pointers are set anew during the build.
int32_t Terrain_GenerateQuadtree(int32_t id) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    Terrain_FreeNodes(terrain->Quadtree);
    // Both directions use the larger power of two, so nodes stay square: 3 by 2 chunks give max(4,
    // 2) * 256 = 1024.
    const float side = float(std::max(NextPowerOfTwo(terrain->ChunksX), NextPowerOfTwo(terrain->ChunksZ))) * 256;
    // Starting values beyond the expected heights, so that the first chunk replaces both.
    float bottom = 99999.0f, top = -99999.0f;
    for (const TerrainChunk& chunk : terrain->Chunks) {
        bottom = std::min(bottom, chunk.BoxMin.y);
        top = std::max(top, chunk.BoxMax.y);
    }
    auto* root = new Land_TerrainQuadtree{};
    root->BoxMin = {0, bottom, 0};
    root->BoxMax = {side, top, side};
    terrain->Quadtree = root;
    BuildNode(*terrain, *root);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    AddLog("LANDSCAPE : Quadtree created for the landscape in %d milliseconds.", int32_t(elapsed.count()));
    return 1;
}

// Deletes a subtree, children before their parent, because the parent holds the pointers to them.
// Null is accepted, so a terrain without a tree can be passed in. The caller's own pointer is not
// cleared and must be replaced or dropped. The result is 0 in all cases.
int32_t Terrain_FreeNodes(Land_TerrainQuadtree* node) {
    if (!node)
        return 0;
    if (!node->IsLeaf)
        for (Land_TerrainQuadtree* child : node->Children)
            Terrain_FreeNodes(child);
    delete node;
    return 0;
}

// Overwrites the height range of a node and its inner descendants, rather than widening it as the
// two update functions below do. Leaves and outside nodes are skipped, and 0 is returned if the
// given node is one of them.
int32_t Terrain_RecurseChildsForUpdate(Land_TerrainQuadtree* node, float top, float bottom) {
    if (!node || node->Outside || node->IsLeaf)
        return 0;
    node->BoxMax.y = top;
    node->BoxMin.y = bottom;
    for (Land_TerrainQuadtree* child : node->Children)
        Terrain_RecurseChildsForUpdate(child, top, bottom);
    return 1;
}

// Climbs from the chunk's stored leaf to the root and widens each range to include the chunk's
// box. Ranges do not shrink here: after a peak is lowered the boxes stay larger than needed, which
// costs extra tests but loses no hit.
int32_t Terrain_UpdateQuadtreeForChunk(int32_t id, int32_t chunk) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain || chunk < 0 || chunk >= terrain->ChunkCount)
        return 0;
    const TerrainChunk& c = terrain->Chunks[size_t(chunk)];
    for (Land_TerrainQuadtree* node = c.Leaf; node; node = node->Parent) {
        node->BoxMin.y = std::min(node->BoxMin.y, c.BoxMin.y);
        node->BoxMax.y = std::max(node->BoxMax.y, c.BoxMax.y);
    }
    return 1;
}

// Widens the ranges on the path from the root to the leaf under a local point. The height is the
// last argument, after z. The tree must already exist.
int32_t Terrain_UpdateQuadtreeForPoint(int32_t id, float x, float z, float y) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain)
        return 0;
    Land_TerrainQuadtree* node = terrain->Quadtree;
    // The root's range covers every point the walk can reach.
    node->BoxMin.y = std::min(node->BoxMin.y, y);
    node->BoxMax.y = std::max(node->BoxMax.y, y);
    while (node && !node->IsLeaf) {
        // A point that no child covers continues through the last child, so the loop still reaches
        // a leaf and ends.
        Land_TerrainQuadtree* next = node->Children[3];
        // Borders belong to both neighbours. The first match is taken, so a point on a shared edge
        // follows one path.
        for (Land_TerrainQuadtree* child : node->Children)
            if (x >= child->BoxMin.x && x <= child->BoxMax.x && z >= child->BoxMin.z && z <= child->BoxMax.z) {
                child->BoxMax.y = std::max(child->BoxMax.y, y);
                child->BoxMin.y = std::min(child->BoxMin.y, y);
                next = child;
                break;
            }
        node = next;
    }
    return 1;
}

// Appends the leaves a ray may meet to list and advances count, which the caller sets to 0
// beforehand. The list must have room for 8192 pointers. Leaves arrive in tree order, not by
// distance, so the caller has to look for the nearest hit itself.
int32_t Terrain_RecurseTreeForCollision(Land_TerrainQuadtree** list, int32_t* count,
                                        Land_TerrainQuadtree* node, const D3DXVECTOR3* start,
                                        const D3DXVECTOR3* direction) {
    if (!list || !count || !node || node->Outside)
        return count ? *count : 0;
    // A leaf is taken without testing its own box; reaching it means that its parent's box was
    // hit.
    if (node->IsLeaf) {
        list[*count] = node;
        // The count stops at 8191. Further leaves overwrite the slot list[8191] instead of running
        // past the end of the list.
        if (*count < 8191)
            ++*count;
        return *count;
    }
    if (RayHitsBox(node->BoxMin, node->BoxMax, *start, *direction))
        for (Land_TerrainQuadtree* child : node->Children)
            Terrain_RecurseTreeForCollision(list, count, child, start, direction);
    return *count;
}

// Draws one terrain and adds its triangles to the polygon counter. The world matrix is refreshed
// first because culling, tile placement and drawing all read it.
int32_t Terrain_Render(int32_t id) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    RefreshWorldMatrix(*terrain);
    IDirect3DDevice8* device = CurrentDevice();
    if (!terrain->Generated() || !device || terrain->IndexCount < 3)
        return 0;
    // Culling needs the largest of the three scales, so that no chunk is dropped while part of it
    // could still be seen.
    const float largest = std::max({terrain->Scale.x, terrain->Scale.y, terrain->Scale.z});
    // The list grows with the terrain and the tiling range: no fixed bound to overflow.
    std::vector<DrawEntry> list = VisibleChunks(*terrain, largest);
    RenderPlan plan = SetStates(device, *terrain);
    int64_t triangles = DrawEntries(device, *terrain, list, plan, true);
    // This has to precede a second pass: it turns off stage 1 and makes stage 0 read coordinate
    // set 0 again, which the lightmap uses.
    RestoreStates(device, plan);
    if (plan.Lightmap == LightmapPlace::SecondPass) {
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
        device->SetTexture(1, nullptr);
        TextureFactory_ApplyTexture(0, terrain->Chunks[0].Lightmap);
        // Without textures, DrawEntries leaves the bindings alone, so the lightmap stays on stage
        // 0 for each chunk. These triangles count again in the total.
        triangles += DrawEntries(device, *terrain, list, plan, false);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    // RestoreStates covers stages 0 and 1, so stage 2 is switched off and unbound here.
    if (plan.Lightmap == LightmapPlace::Stage1 || plan.Lightmap == LightmapPlace::Stage2) {
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetTexture(2, nullptr);
    }
    // Tiling may have left the matrix of the last tile on the device.
    device->SetTransform(D3DTS_WORLD, &terrain->WorldMatrix);
    TheEngineSettings.PolygonCounter += triangles;
    return 1;
}

// Switches the drawing of one chunk on or off. The height, normal and ray queries do not look at
// this flag, so a disabled chunk still answers them.
int32_t Terrain_EnableChunk(int32_t id, int32_t chunk, int32_t flag) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain || chunk < 0 || chunk >= terrain->ChunkCount)
        return 0;
    terrain->Chunks[size_t(chunk)].Enabled = flag;
    return 1;
}

// Addresses the chunk by grid position. In a grid 4 wide, column 5 of row 0 would come out as
// index 5, which is column 1 of row 1, hence the separate test of each coordinate.
int32_t Terrain_EnableChunk2(int32_t id, int32_t column, int32_t row, int32_t flag) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    // Column and row each inside the grid, so that no value reaches another chunk.
    if (!terrain || column < 0 || row < 0 || column >= terrain->ChunksX || row >= terrain->ChunksZ)
        return 0;
    return Terrain_EnableChunk(id, row * terrain->ChunksX + column, flag);
}

// Reports a stored flag and does no culling itself, so the answer is as old as the last drawing
// that wrote it. An invalid terrain or chunk also gives 0.
int32_t Terrain_IsVisible(int32_t id, int32_t chunk) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain || chunk < 0 || chunk >= terrain->ChunkCount)
        return 0;
    return terrain->Chunks[size_t(chunk)].Visible;
}
