#include "BspLevels.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "device/Viewports.h"
#include "models/Culling.h"
#include "resources/Textures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qx {
namespace {

constexpr DWORD kTextureFactor = 0xFF202020u;
constexpr DWORD kAlphaReference = 8;

enum class Pass {
    Single,    // texture on stage 0, lightmap on stage 1
    Textures,  // two-pass: the textures alone
    Lightmaps, // two-pass: the lightmaps alone, multiplied into the frame
};

IDirect3DBaseTexture8* surfaceTexture(const BSPLevel& level, int32_t texture) {
    if (texture < 0 || texture >= level.TextureCount || !level.Textures)
        return nullptr;
    const TextureSlot* slot = UsedTexture(level.Textures[texture].Id);
    return slot ? slot->Texture : nullptr;
}

IDirect3DBaseTexture8* pageTexture(const BSPLevel& level, int32_t page) {
    if (page >= 0 && page < level.LightmapPageCount && level.LightmapPages[page].Texture)
        return level.LightmapPages[page].Texture;
    return NeutralLightmap();
}

// Draws the flagged faces in runs of one texture and lightmap page; returns the faces drawn.
int32_t drawFlaggedFaces(BSPLevel& level, Pass pass) {
    IDirect3DDevice8* device = CurrentDevice();
    int32_t boundTexture = -2, boundPage = -2, drawn = 0;
    for (int32_t i = 0; i < level.FaceCount;) {
        const BSPFace& first = level.Faces[i];
        if (!level.FaceVisible[i] || first.VertexCount == 0) {
            ++i;
            continue;
        }
        int32_t vertices = 0, indices = 0, j = i;
        for (; j < level.FaceCount && level.FaceVisible[j] &&
               level.Faces[j].Texture == first.Texture && level.Faces[j].Lightmap == first.Lightmap;
             ++j) {
            vertices += level.Faces[j].VertexCount;
            indices += level.Faces[j].IndexCount;
            drawn += level.Faces[j].VertexCount > 0;
        }
        if (pass != Pass::Lightmaps && first.Texture != boundTexture) {
            device->SetTexture(0, surfaceTexture(level, first.Texture));
            boundTexture = first.Texture;
        }
        if (pass != Pass::Textures && first.Lightmap != boundPage) {
            device->SetTexture(pass == Pass::Single ? 1 : 0, pageTexture(level, first.Lightmap));
            boundPage = first.Lightmap;
        }
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, UINT(first.FirstVertex), UINT(vertices),
                                     UINT(first.FirstIndex), UINT(indices / 3));
        CountPolygons(indices / 3);
        i = j;
    }
    return drawn;
}

void setStage(IDirect3DDevice8* device, DWORD stage, DWORD operation, DWORD first, DWORD second) {
    device->SetTextureStageState(stage, D3DTSS_COLOROP, operation);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, first);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, second);
}

void setLevelStates(IDirect3DDevice8* device, BSPLevel& level) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAREF, kAlphaReference);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kTextureFactor);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    setStage(device, 0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetStreamSource(0, level.VertexBuffer, sizeof(BSPVertex));
    device->SetIndices(level.IndexBuffer, 0);
    device->SetTransform(D3DTS_WORLD, &level.World);
    device->SetVertexShader(kBSPVertexFvf);
}

} // namespace

namespace {

// The camera's position in the level's own space; false when the world matrix has no inverse.
bool toLevelSpace(const BSPLevel& level, const D3DXVECTOR3& point, D3DXVECTOR3& p) {
    D3DXMATRIX toLevel;
    if (!D3DXMatrixInverse(&toLevel, nullptr, &level.World))
        return false;
    D3DXVec3TransformCoord(&p, &point, &toLevel);
    return true;
}

// The child of a node on the point's side; false when its plane is outside the planes.
bool childOnSide(const BSPLevel& level, const BSPNode& node, const D3DXVECTOR3& p, int64_t& child) {
    if (node.Plane < 0 || node.Plane >= level.PlaneCount)
        return false;
    const BSPPlane& plane = level.Planes[node.Plane];
    const float d =
        -p.x * plane.NormalX + p.y * plane.NormalY + p.z * plane.NormalZ - plane.Distance;
    child = d < -0.001f ? node.Back : node.Front;
    return true;
}

int32_t leafOfChild(const BSPLevel& level, int64_t child) {
    const int64_t leaf = -(child + 1);
    return leaf < level.LeafCount ? int32_t(leaf) : -1;
}

constexpr int32_t kOnThePath = -2;
// Rows a frame may read beyond the visibility data's size.
constexpr int64_t kSpareRows = 4;

// The leaf a walk from a head node ends in, as FindLeaf finds it; each node a frame's walks
// meet is walked once, and a later walk through it takes its answer.
int32_t leafFrom(BSPLevel& level, int64_t head, const D3DXVECTOR3& p) {
    BSPFrameWork& work = level.Work;
    int32_t length = 0, leaf = -1;
    for (int64_t node = head;;) {
        if (node < 0) {
            leaf = leafOfChild(level, node);
            break;
        }
        if (node >= level.NodeCount)
            break;
        if (work.NodeStamp[node] == work.Stamp) {
            // A node on this walk's own path closes a cycle, which has no leaf.
            leaf = work.NodeLeaf[node] == kOnThePath ? -1 : work.NodeLeaf[node];
            break;
        }
        work.NodeStamp[node] = work.Stamp;
        work.NodeLeaf[node] = kOnThePath;
        work.Path[length++] = int32_t(node);
        if (!childOnSide(level, level.Nodes[node], p, node))
            break;
    }
    for (int32_t k = 0; k < length; ++k)
        work.NodeLeaf[work.Path[k]] = leaf;
    return leaf;
}

// Reads the visible set that starts at a visibility offset: calls take(v, bits) for each byte
// of bits naming leaves v to v + 7. Runs of no leaves at all are passed over at once. Returns
// the codes read (a byte of bits or a run of none), some leaves / 8 at most.
template <class Take> int64_t readRow(const BSPLevel& level, int64_t at, Take take) {
    int64_t v = 1, codes = 0;
    const int32_t* skip = level.Work.RowSkip;
    while (v < level.LeafCount && at < level.VisibilityBytes) {
        if (skip)
            at = skip[at];
        if (at >= level.VisibilityBytes)
            break;
        ++codes;
        const uint8_t bits = level.Visibility[at++];
        if (bits == 0) {
            if (at >= level.VisibilityBytes)
                break;
            v += 8 * int64_t(level.Visibility[at++]);
            continue;
        }
        take(v, bits);
        v += 8;
    }
    return codes;
}

// Where a row at each visibility byte goes on: past any pairs of zero bytes, a run of no
// leaves that a compiler never writes and that a file may repeat to make each read long.
// Null when the data holds no such pair.
bool makeRowSkips(BSPLevel& level) {
    const int32_t bytes = level.VisibilityBytes;
    bool any = false;
    for (int32_t at = 0; at + 1 < bytes && !any; ++at)
        any = level.Visibility[at] == 0 && level.Visibility[at + 1] == 0;
    if (!any)
        return true;
    int32_t* skip = NewRecords<int32_t>(size_t(bytes) + 1);
    if (!skip)
        return false;
    skip[bytes] = bytes;
    if (bytes > 0)
        skip[bytes - 1] = bytes - 1;
    for (int32_t at = bytes - 2; at >= 0; --at)
        skip[at] = level.Visibility[at] == 0 && level.Visibility[at + 1] == 0 ? skip[at + 2] : at;
    level.Work.RowSkip = skip;
    return true;
}

class FrameVisibility {
public:
    explicit FrameVisibility(BSPLevel& level) : level_(level), work_(level.Work) {
        std::memset(work_.LeafMet, 0, size_t(level.LeafCount) / 8 + 1);
        level_.VisibleLeafCount = 0;
        work_.CodesRead = 0;
        if (++work_.Stamp == 0) { // after 4 billion frames, stamps of long ago would match
            std::memset(work_.NodeStamp, 0, size_t(level.NodeCount) * 4);
            std::memset(work_.LeafStamp, 0, size_t(level.LeafCount) * 4);
            work_.Stamp = 1;
        }
    }

    // Every leaf, each tested once.
    void AllLeaves() {
        for (int32_t leaf = 0; leaf < level_.LeafCount; ++leaf)
            test(leaf);
    }

    // The leaves seen from the camera's leaf in each model: each distinct set read once.
    void SeenFromTheCamera(const D3DXVECTOR3& camera) {
        D3DXVECTOR3 p;
        if (level_.Kind != 0 || level_.ModelCount == 0 || !toLevelSpace(level_, camera, p))
            return;
        int32_t rows = 0;
        bool everyLeaf = false;
        for (int32_t model = 0; model < level_.ModelCount; ++model) {
            const int32_t leaf = leafFrom(level_, level_.Models[model].HeadNode, p);
            if (leaf < 0)
                continue;
            const int32_t offset = level_.Leaves[leaf].VisibilityOffset;
            if (offset < 0) {
                everyLeaf = everyLeaf || model == 0; // the world's leaf without data
                continue;
            }
            if (work_.LeafStamp[leaf] != work_.Stamp) {
                work_.LeafStamp[leaf] = work_.Stamp;
                work_.Rows[rows++] = offset;
            }
        }
        if (!everyLeaf)
            everyLeaf = !readRowsWithinBudget(rows);
        if (everyLeaf)
            for (int64_t v = 1; v < level_.LeafCount; v += 8)
                testListed(v, 0xFF);
    }

    // Flags the faces of the leaves that passed: a face marked by many of them is flagged
    // once when their runs overlap more than the marks they cover.
    void FlagFaces() {
        int64_t named = 0;
        for (int32_t k = 0; k < level_.VisibleLeafCount; ++k)
            named += level_.Leaves[level_.VisibleLeaves[k]].FaceCount;
        if (named <= level_.MarkCount) {
            for (int32_t k = 0; k < level_.VisibleLeafCount; ++k) {
                const BSPLeaf& leaf = level_.Leaves[level_.VisibleLeaves[k]];
                for (int32_t f = 0; f < leaf.FaceCount; ++f)
                    level_.FaceVisible[leaf.Faces[f]] = 1;
            }
            return;
        }
        int32_t* cover = work_.MarkCover;
        std::memset(cover, 0, (size_t(level_.MarkCount) + 1) * 4);
        for (int32_t k = 0; k < level_.VisibleLeafCount; ++k) {
            const BSPLeaf& leaf = level_.Leaves[level_.VisibleLeaves[k]];
            ++cover[leaf.FirstMark];
            --cover[leaf.FirstMark + leaf.FaceCount];
        }
        int32_t open = 0;
        for (int32_t m = 0; m < level_.MarkCount; ++m)
            if ((open += cover[m]) > 0)
                level_.FaceVisible[level_.Marks[m]] = 1;
    }

private:
    // Reads each distinct row once while the codes read stay within the visibility data's size
    // and a few rows more. A compiler's rows lie apart, so its levels never reach that; rows
    // that overlap could have a frame read their product. False when a row is left unread.
    bool readRowsWithinBudget(int32_t rows) {
        const int64_t budget =
            int64_t(level_.VisibilityBytes) + kSpareRows * (int64_t(level_.LeafCount) / 8 + 1);
        std::sort(work_.Rows, work_.Rows + rows);
        for (int32_t r = 0; r < rows; ++r) {
            if (r > 0 && work_.Rows[r] == work_.Rows[r - 1])
                continue;
            if (work_.CodesRead >= budget)
                return false;
            work_.CodesRead += readRow(level_, work_.Rows[r],
                                       [this](int64_t v, uint8_t bits) { testListed(v, bits); });
        }
        return true;
    }

    void test(int32_t leaf) {
        const BSPLeaf& l = level_.Leaves[leaf];
        if (IsSphereInFrustum(&l.Centre, &l.Radius, &level_.World))
            level_.VisibleLeaves[level_.VisibleLeafCount++] = leaf;
    }

    // Leaves v to v + 7 of a visible set, each met for the first time this frame tested.
    void testListed(int64_t v, uint8_t bits) {
        uint8_t& met = work_.LeafMet[(v - 1) / 8];
        uint8_t fresh = bits & uint8_t(~met);
        met |= bits;
        for (int32_t k = 0; fresh; ++k, fresh >>= 1)
            if (fresh & 1 && v + k < level_.LeafCount)
                test(int32_t(v + k));
    }

    BSPLevel& level_;
    BSPFrameWork& work_;
};

} // namespace

int32_t FindLeaf(const BSPLevel& level, int32_t model, const D3DXVECTOR3& point) {
    D3DXVECTOR3 p;
    if (model < 0 || model >= level.ModelCount || !toLevelSpace(level, point, p))
        return -1;
    int64_t node = level.Models[model].HeadNode;
    // A damaged node graph may loop; no honest walk takes more steps than there are nodes.
    for (int32_t step = 0; step <= level.NodeCount; ++step) {
        if (node < 0)
            return leafOfChild(level, node);
        if (node >= level.NodeCount || !childOnSide(level, level.Nodes[node], p, node))
            return -1;
    }
    return -1;
}

void DecompressVisibility(BSPLevel& level, int32_t leaf, int32_t model) {
    level.VisibleLeafCount = 0;
    if (level.Kind != 0 || !level.VisibleLeaves || leaf < 0 || leaf >= level.LeafCount)
        return;
    const int32_t offset = level.Leaves[leaf].VisibilityOffset;
    if (offset < 0) {
        for (int32_t v = 1; model == 0 && v < level.LeafCount; ++v)
            level.VisibleLeaves[level.VisibleLeafCount++] = v;
        return;
    }
    // Every leaf number is listed once at most, so the list never outgrows the leaves.
    readRow(level, offset, [&level](int64_t v, uint8_t bits) {
        for (int32_t k = 0; k < 8; ++k)
            if (bits & (1 << k) && v + k < level.LeafCount)
                level.VisibleLeaves[level.VisibleLeafCount++] = int32_t(v + k);
    });
}

bool PrepareFrameWork(BSPLevel& level) {
    BSPFrameWork& work = level.Work;
    work.NodeStamp = NewRecords<uint32_t>(size_t(level.NodeCount));
    work.NodeLeaf = NewRecords<int32_t>(size_t(level.NodeCount));
    work.Path = NewRecords<int32_t>(size_t(level.NodeCount));
    work.LeafStamp = NewRecords<uint32_t>(size_t(level.LeafCount));
    work.LeafMet = NewRecords<uint8_t>(size_t(level.LeafCount) / 8 + 1);
    work.Rows = NewRecords<int32_t>(size_t(std::min(level.ModelCount, level.LeafCount)));
    work.MarkCover = NewRecords<int32_t>(size_t(level.MarkCount) + 1);
    return work.NodeStamp && work.NodeLeaf && work.Path && work.LeafStamp && work.LeafMet &&
           work.Rows && work.MarkCover && makeRowSkips(level);
}

void ReleaseFrameWork(BSPLevel& level) {
    BSPFrameWork& work = level.Work;
    for (void* block :
         {(void*)work.NodeStamp, (void*)work.NodeLeaf, (void*)work.Path, (void*)work.LeafStamp,
          (void*)work.LeafMet, (void*)work.Rows, (void*)work.MarkCover, (void*)work.RowSkip})
        std::free(block);
    work = BSPFrameWork{};
}

void FlagVisibleFaces(BSPLevel& level, const D3DXVECTOR3& camera) {
    if (!level.FaceVisible || !level.Work.LeafMet)
        return; // a level without faces or a failed load
    std::memset(level.FaceVisible, 0, size_t(level.FaceCount));
    FrameVisibility visible(level);
    if (level.UseVisibility)
        visible.SeenFromTheCamera(camera);
    else
        visible.AllLeaves();
    visible.FlagFaces();
}

void DrawLevel(BSPLevel& level) {
    IDirect3DDevice8* device = CurrentDevice();
    level.FacesDrawn = 0;
    // Only a level whose load went through whole holds what drawing reads.
    if (!device || !level.Complete || !level.VertexBuffer || !level.IndexBuffer)
        return;
    const bool twoPass = TheDevice.DeviceCaps.MaxSimultaneousTextures == 1 && level.TwoPass;
    D3DXMATRIX view(TheViewports.ViewMatrix), inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &view))
        FlagVisibleFaces(level, D3DXVECTOR3(inverse._41, inverse._42, inverse._43));
    else if (level.FaceVisible)
        std::memset(level.FaceVisible, 0, size_t(level.FaceCount));
    setLevelStates(device, level);
    if (!twoPass) {
        setStage(device, 1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT);
        level.FacesDrawn = drawFlaggedFaces(level, Pass::Single);
    } else {
        setStage(device, 1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
        level.FacesDrawn = drawFlaggedFaces(level, Pass::Textures);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
        setStage(device, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
        drawFlaggedFaces(level, Pass::Lightmaps);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    setStage(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    setStage(device, 1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
}

} // namespace qx

int32_t BSPSystem_RenderBSP(int32_t index) {
    BSPLevel* level = qx::BSPLevels().InUse(index);
    if (!qx::BSPLevels().InRange(index)) {
        AddLog("BSP SYSTEM : BSP index out of bound ! (%d)", index);
        return 0;
    }
    if (level && level->Enabled)
        qx::DrawLevel(*level);
    return 1;
}

int32_t BSPSystem_RenderAll() {
    for (int32_t i = 0; i < qx::BSPLevels().Count; ++i)
        if (qx::BSPLevels().Records[i].Used)
            BSPSystem_RenderBSP(i);
    return 1;
}
