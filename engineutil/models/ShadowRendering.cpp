/*
 * Draws stencil shadows by the Z-fail method from the silhouettes ShadowVolumes.cpp works out. A
 * frame runs SilhouettePrepare, AddToRenderList per volume, SilhouetteUnlockRender,
 * RenderAlphaBlendedTri and then ResetAll. Adding a volume copies its vertices into one locked
 * dynamic buffer and queues where they lie; unlocking draws the queue into the stencil, and a box
 * over the screen then darkens the pixels left with a count. AllocVolumes has to make the buffers
 * first, and again after LostAll. These steps share the one batch declared below.
 */
#include "ShadowVolumes.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "resources/Screen2D.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qx {
namespace {

// The shared dynamic buffer of volume geometry and the queue drawn from it.
struct ShadowBatch {
    IDirect3DVertexBuffer8* VertexBuffer = nullptr; // default pool: gone after a device loss
    IDirect3DIndexBuffer8* IndexBuffer = nullptr;   // quad q: 4q+2, 4q+1, 4q, 4q+1, 4q+2, 4q+3
    // Stays 0 until both buffers exist and the indices are filled.
    int32_t QuadCapacity = 0;
    D3DXVECTOR3* Locked = nullptr; // the buffer's start while locked
    // Also the place of the next free vertex in the locked buffer.
    int32_t QueuedVertices = 0;
    std::vector<ShadowQueueEntry> Queue;
};

ShadowBatch batch;

// Four vertices to a quad; cap vertices are taken from the same room.
int32_t vertexRoom() {
    return 4 * batch.QuadCapacity;
}

// Unlocks before releasing, then resets the whole batch, so the queue goes too and no entry can
// point into a buffer that is gone.
void releaseBuffers() {
    if (batch.Locked && batch.VertexBuffer)
        batch.VertexBuffer->Unlock();
    if (batch.VertexBuffer)
        batch.VertexBuffer->Release();
    if (batch.IndexBuffer)
        batch.IndexBuffer->Release();
    batch = ShadowBatch{};
}

bool fillQuadIndices(int32_t quadsInRun) {
    BYTE* data = nullptr;
    if (FAILED(batch.IndexBuffer->Lock(0, 0, &data, 0)))
        return false;
    auto* indices = reinterpret_cast<uint16_t*>(data);
    for (int32_t q = 0; q < quadsInRun; ++q) {
        // Quad 1 starts at vertex 4 and gets 6, 5, 4, 5, 6, 7: two triangles sharing the edge 5-6.
        uint16_t b = uint16_t(4 * q);
        uint16_t quad[6] = {uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
        std::memcpy(indices + 6 * q, quad, sizeof quad);
    }
    batch.IndexBuffer->Unlock();
    return true;
}

// Silhouette quads in runs of at most 16384, each run counted from its own first vertex,
// so no index passes 16 bits.
void drawQuads(IDirect3DDevice8* device, const ShadowQueueEntry& entry) {
    int32_t quads = entry.QuadTriangles / 2;
    // The same indices serve each run because the base vertex moves instead: 40000 quads draw as
    // 16384, 16384 and 7232, the second run based 65536 vertices after the first. The highest
    // index is 4 * 16383 + 3 = 65535.
    for (int32_t first = 0; first < quads; first += kQuadsPerIndexRun) {
        int32_t n = std::min(kQuadsPerIndexRun, quads - first);
        device->SetIndices(batch.IndexBuffer, UINT(entry.BaseVertex + 4 * first));
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(4 * n), 0, UINT(2 * n));
    }
}

// Called twice per entry, once for each cull mode. Either part may be empty, and a draw of no
// triangles is skipped.
void drawEntry(IDirect3DDevice8* device, const ShadowQueueEntry& entry) {
    device->SetTransform(D3DTS_WORLD, &entry.World);
    if (entry.QuadTriangles > 0)
        drawQuads(device, entry);
    if (entry.CapTriangles > 0)
        device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(entry.CapBaseVertex), UINT(entry.CapTriangles));
}

// The light carried into the volume's model space; false (nothing changed) for a world
// matrix without inverse.
bool takeLight(ShadowVolumeSlot& v, const D3DXMATRIX& world, int32_t directional, const D3DXVECTOR3& light) {
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &world)) {
        AddLog("SHADOW VOLUME : volume %d has a world matrix without inverse; its shadow stays as it was", v.Index);
        return false;
    }
    if (directional) {
        // A direction takes no translation, hence TransformNormal here and TransformCoord for a
        // position. The inverse may carry scale, so the result is brought back to unit length; the
        // extrusion is then measured in model units, and a world matrix scaling by 2 turns 100
        // into 200.
        D3DXVec3TransformNormal(&v.LightDirection, &light, &inverse);
        D3DXVec3Normalize(&v.LightDirection, &v.LightDirection);
        TheShadowSettings.ExtrusionInUse = TheShadowSettings.ShadowExtrusion;
        v.Directional = 1;
    } else {
        D3DXVec3TransformCoord(&v.LightPosition, &light, &inverse);
        v.Directional = 0;
    }
    return true;
}

} // namespace
} // namespace qx

using namespace qx;

// Drops the old buffers before looking at the request, so a refused call also leaves no buffers
// and later adds queue nothing.
QX_EXPORT int32_t ShadowVolume_AllocVolumes(int32_t quads) {
    releaseBuffers();
    IDirect3DDevice8* device = CurrentDevice();
    if (!device || quads <= 0 || quads > kMaxShadowQuads) {
        AddLog("SHADOW VOLUME : ShadowVolume_AllocVolumes refused %d quads (1 to %d, with a device)", quads,
               kMaxShadowQuads);
        return 0;
    }
    // The index buffer covers one run at most: 12 bytes are six 16-bit indices. The vertex buffer
    // holds every quad, at four positions of 12 bytes, 48 in all.
    int32_t quadsInRun = std::min(quads, kQuadsPerIndexRun);
    HRESULT hr = device->CreateIndexBuffer(UINT(quadsInRun * 12), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                           D3DPOOL_MANAGED, &batch.IndexBuffer);
    if (SUCCEEDED(hr))
        hr = device->CreateVertexBuffer(UINT(quads * 48), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ,
                                        D3DPOOL_DEFAULT, &batch.VertexBuffer);
    if (FAILED(hr) || !fillQuadIndices(quadsInRun)) {
        AddLog("SHADOW VOLUME : Couldn't create the shadow buffers for %d quads", quads);
        releaseBuffers();
        return 0;
    }
    batch.QuadCapacity = quads;
    return 0;
}

// Direct3D 8 cannot reset a device while default-pool buffers exist, so this has to run before the
// reset.
QX_EXPORT int32_t ShadowVolume_LostAll() {
    releaseBuffers();
    return 1;
}

QX_EXPORT int32_t ShadowVolume_SilhouetteLockBuffer() {
    // The queue is emptied even if the buffer is already locked or the lock fails, so old entries
    // are not drawn against new contents.
    batch.QueuedVertices = 0;
    batch.Queue.clear();
    if (!batch.VertexBuffer || batch.Locked)
        return 1;
    BYTE* data = nullptr;
    // Discard hands out fresh memory while the device may still be reading the previous batch, so
    // a flush in mid-frame need not wait.
    if (SUCCEEDED(batch.VertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)))
        batch.Locked = reinterpret_cast<D3DXVECTOR3*>(data);
    return 1;
}

QX_EXPORT int32_t ShadowVolume_SilhouettePrepare() {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device || !batch.VertexBuffer)
        return 1;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Zero times the source plus one times the target leaves the colour as it is: the volumes
    // write only to the stencil.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    return ShadowVolume_SilhouetteLockBuffer();
}

QX_EXPORT int32_t ShadowVolume_AddToRenderList(const D3DXMATRIX* world, int32_t index, int32_t recompute,
                                               int32_t directional, const D3DXVECTOR3* light, const D3DXVECTOR3*) {
    ShadowVolumeSlot* v = ShadowVolumeFor(index, "ShadowVolume_AddToRenderList");
    if (!v || !world || !batch.Locked)
        return 1; // no volume, or no buffer locked: nothing is queued
    // Without recompute, or when the light cannot be taken, the silhouette left in Output by the
    // last MakeEdges is queued again.
    if (recompute && light && takeLight(*v, *world, directional, *light))
        ShadowVolume_MakeEdges(index);
    int32_t need = v->QuadVertexCount + v->CapVertexCount;
    // Tested before the flush below, since a volume larger than the whole buffer would not fit an
    // empty one either.
    if (need > vertexRoom()) {
        AddLog("SHADOW VOLUME : volume %d needs %d vertices, more than the shadow buffer's %d; it is left out", index,
               need, vertexRoom());
        return 1;
    }
    // A full buffer is drawn and locked anew. With room for 400 vertices and 380 queued, a volume
    // of 36 would reach 416, so the 380 are drawn first and this one starts at vertex 0. The entry
    // is filled in afterwards because the flush resets QueuedVertices.
    if (batch.QueuedVertices + need > vertexRoom()) {
        ShadowVolume_SilhouetteUnlockRender();
        ShadowVolume_SilhouetteLockBuffer();
        if (!batch.Locked)
            return 1;
    }
    ShadowQueueEntry entry{};
    entry.Volume = index;
    entry.World = *world;
    entry.BaseVertex = batch.QueuedVertices;
    // Four vertices make two triangles, so 12 quad vertices give 6; the caps are plain lists with
    // three vertices to a triangle.
    entry.QuadTriangles = v->QuadVertexCount / 2;
    entry.CapTriangles = v->CapVertexCount / 3;
    entry.CapBaseVertex = entry.BaseVertex + v->QuadVertexCount;
    D3DXVECTOR3* at = batch.Locked + batch.QueuedVertices;
    // Output holds caps first, the buffer quads first. Vertices and matrix are both copied, so the
    // volume may change once it is queued.
    std::memcpy(at, v->Output + v->CapVertexCount, size_t(v->QuadVertexCount) * sizeof(D3DXVECTOR3));
    std::memcpy(at + v->QuadVertexCount, v->Output, size_t(v->CapVertexCount) * sizeof(D3DXVECTOR3));
    batch.QueuedVertices += need;
    batch.Queue.push_back(entry);
    return 1;
}

QX_EXPORT int32_t ShadowVolume_SilhouetteUnlockRender() {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device || !batch.VertexBuffer)
        return 1;
    // The buffer must be unlocked before the device draws from it. The queue itself stays until
    // the next SilhouetteLockBuffer.
    if (batch.Locked) {
        batch.VertexBuffer->Unlock();
        batch.Locked = nullptr;
    }
    device->SetStreamSource(0, batch.VertexBuffer, 12);
    device->SetVertexShader(D3DFVF_XYZ);
    device->SetRenderState(D3DRS_ZBIAS, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILREF, 0);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // A volume face at the very depth of the scene fails this test too and is counted as behind
    // it.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Z-fail: back faces behind the scene count up, front faces behind it count down.
    for (const ShadowQueueEntry& entry : batch.Queue) {
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        drawEntry(device, entry);
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        drawEntry(device, entry);
    }
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_ZBIAS, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    return 1;
}

QX_EXPORT int32_t ShadowVolume_RenderAlphaBlendedTri() {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return 1;
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // Direct3D compares the reference with the stencil, so this passes where 1 <= count: a pixel
    // at 0 stays as it is, and one at 1 or 3 is darkened once. The stencil must therefore be zero
    // outside the volumes before they are drawn.
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The volumes left the blend at "keep the colour"; the quad blends by its own alpha.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // The box has to cover the scene whatever its depth; only the stencil selects pixels.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    uint32_t c = TheShadowSettings.ShadowColour;
    const D3DPRESENT_PARAMETERS& p = TheDevice.PresentParams;
    Screen2D_Start();
    Screen2D_DrawFilledBox(0, 0, float(p.BackBufferWidth), float(p.BackBufferHeight), c, c, c, c);
    Screen2D_End();
    return 1;
}

// Sets blending, stencil, Z writes and shading for ordinary drawing. Fog, lighting, culling and
// the depth comparison are not touched here.
QX_EXPORT int32_t ShadowVolume_ResetAll() {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return 1;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    return 1;
}
