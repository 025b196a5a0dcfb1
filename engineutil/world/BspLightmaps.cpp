#include "BspLevels.h"

#include "device/DeviceState.h"
#include "device/Log.h"
#include "device/QxDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

namespace qx {
namespace {

constexpr int32_t kLargestPage = 4096;

IDirect3DTexture8* neutralLightmap = nullptr;

// One page being filled: which cells are taken, the texels, the cursor.
struct PageInProgress {
    int32_t Size;
    std::vector<uint8_t> Taken;
    std::vector<uint32_t> Texels; // A8R8G8B8
    int32_t Column = 0, Row = 0;
    bool HoldsFace = false;

    explicit PageInProgress(int32_t size)
        : Size(size), Taken(size_t(size) * size), Texels(size_t(size) * size) {}

    void clear() {
        std::fill(Taken.begin(), Taken.end(), 0);
        std::fill(Texels.begin(), Texels.end(), 0);
        Column = Row = 0;
        HoldsFace = false;
    }

    bool rowFree(int32_t width) const {
        const uint8_t* row = Taken.data() + size_t(Row) * Size + Column;
        return std::find(row, row + width, 1) == row + width;
    }

    // Moves the cursor to where a block of width x (height + 2) cells fits; false when the
    // page is full. Earlier blocks all start at or above the cursor's row, so a block in the
    // way always shows in that row.
    bool findPlace(int32_t width, int32_t height) {
        for (;;) {
            while (Column >= Size || Taken[size_t(Row) * Size + Column]) {
                if (++Column >= Size) {
                    Column = 0;
                    ++Row;
                }
                if (Row + height + 2 > Size)
                    return false;
            }
            if (Row + height + 2 > Size)
                return false;
            if (Size - Column < width)
                Column = Size; // on to the next row
            else if (!rowFree(width))
                Column += width;
            else
                return true;
        }
    }

    // Luxels into the block at the cursor, a one-texel border repeating the nearest luxel.
    void place(std::span<const uint8_t> luxels, int32_t w, int32_t h) {
        for (int32_t y = -1; y <= h; ++y)
            for (int32_t x = -1; x <= w; ++x) {
                const int32_t lx = std::clamp(x, 0, w - 1), ly = std::clamp(y, 0, h - 1);
                const uint8_t* rgb = luxels.data() + 3 * (size_t(ly) * w + lx);
                const size_t cell = size_t(Row + 1 + y) * Size + size_t(Column + 1 + x);
                Texels[cell] =
                    0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
                Taken[cell] = 1;
            }
        HoldsFace = true;
    }
};

int32_t pageSize() {
    return TheDevice.DeviceCaps.MaxTextureWidth >= 512 ? 512 : 256;
}

// Appends a page record and makes its texture from the texels; false when memory runs out for
// the record. The page keeps its number when its texture is not made (textureMade false), so
// later faces find theirs.
bool appendPage(BSPLevel& level, int32_t size, const uint8_t* texels, bool& textureMade) {
    textureMade = false;
    if (!RoomForOneMore(level.LightmapPages, level.LightmapPageCount))
        return false;
    LightmapPage& page = level.LightmapPages[level.LightmapPageCount++];
    page = {nullptr, size, size, D3DFMT_A8R8G8B8};
    IDirect3DDevice8* device = CurrentDevice();
    D3DLOCKED_RECT locked{};
    textureMade = device &&
                  SUCCEEDED(device->CreateTexture(UINT(size), UINT(size), 1, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, &page.Texture)) &&
                  SUCCEEDED(page.Texture->LockRect(0, &locked, nullptr, 0));
    if (!textureMade) {
        if (page.Texture)
            page.Texture->Release();
        page.Texture = nullptr;
        return true;
    }
    for (int32_t row = 0; row < size; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch),
                    texels + size_t(row) * size_t(size) * 4, size_t(size) * 4);
    page.Texture->UnlockRect(0);
    return true;
}

// A lightmap's place: faces naming the same luxels share it.
struct Region {
    int32_t Page, Column, Row;
};

struct RegionKey {
    int32_t Offset, Width, Height;
    bool operator==(const RegionKey&) const = default;
};

struct RegionHash {
    size_t operator()(const RegionKey& key) const {
        return std::hash<uint64_t>()(uint64_t(uint32_t(key.Offset)) << 24 ^
                                     uint64_t(key.Width) << 12 ^ uint64_t(key.Height));
    }
};

// Packs the faces' lightmaps page by page, a region per distinct run of luxels: each face's
// luxels come from the lighting lump, which bounds what the regions hold. A compiler gives
// every face luxels of its own, 3 bytes each, so the regions of a file it wrote hold at most a
// luxel for each 3 bytes of the lump; a region past one for each byte is not made.
class LightmapPacker {
public:
    LightmapPacker(int32_t index, std::span<const uint8_t> lighting)
        : index_(index), lighting_(lighting), page_(pageSize()) {}

    bool Pack() {
        for (int32_t i = 0; i < level().FaceCount; ++i)
            if (level().Faces[i].Lightmap != -1 && !packFace(i))
                return false;
        if (page_.HoldsFace && !makePage())
            return false;
        tellProblems();
        return true;
    }

private:
    BSPLevel& level() { return BSPLevels().Records[index_]; }

    bool packFace(int32_t i) {
        BSPFace& face = level().Faces[i];
        const int32_t w = int32_t(face.LightmapWidth), h = int32_t(face.LightmapHeight);
        const uint64_t bytes = uint64_t(w) * uint64_t(h) * 3;
        if (face.Lightmap < 0 || uint64_t(face.Lightmap) + bytes > lighting_.size()) {
            face.Lightmap = -1;
            return true;
        }
        // Such a block fits no page, however empty: placing it again would never end.
        if (w + 2 > page_.Size || h + 2 > page_.Size) {
            char named[48];
            std::snprintf(named, sizeof named, "%d (%d x %d)", i, w, h);
            tooLarge_.Note(named);
            face.Lightmap = -1;
            return true;
        }
        const RegionKey key{face.Lightmap, w, h};
        auto known = regions_.find(key);
        if (known == regions_.end()) {
            if (uint64_t(w) * uint64_t(h) > lighting_.size() - luxelsPlaced_) {
                char named[16];
                std::snprintf(named, sizeof named, "%d", i);
                overspent_.Note(named);
                face.Lightmap = -1;
                return true;
            }
            Region region{};
            if (!place(face.Lightmap, w, h, region))
                return false;
            known = regions_.emplace(key, region).first;
            luxelsPlaced_ += uint64_t(w) * uint64_t(h);
        }
        mapFace(i, known->second);
        return true;
    }

    // A block for w x h luxels on the page being filled, a new one when it is full.
    bool place(int32_t offset, int32_t w, int32_t h, Region& region) {
        if (!page_.findPlace(w + 2, h)) {
            if (!makePage())
                return false;
            page_.findPlace(w + 2, h);
        }
        page_.place(lighting_.subspan(size_t(offset), size_t(w) * size_t(h) * 3), w, h);
        region = {level().LightmapPageCount, page_.Column, page_.Row};
        page_.Column += w + 2;
        return true;
    }

    void mapFace(int32_t i, const Region& region) {
        BSPLevel& l = level();
        BSPFace& face = l.Faces[i];
        const int32_t w = int32_t(face.LightmapWidth), h = int32_t(face.LightmapHeight);
        const int32_t size = page_.Size;
        for (int32_t k = 0; k < face.VertexCount; ++k) {
            BSPVertex& v = l.Vertices[face.FirstVertex + k];
            v.LightmapU = float(region.Column + 1) / size + v.LightmapU * w / size;
            v.LightmapV = float(region.Row + 1) / size + v.LightmapV * h / size;
        }
        face.Lightmap = region.Page;
    }

    bool makePage() {
        bool made = false;
        const int32_t number = level().LightmapPageCount;
        if (!appendPage(level(), page_.Size, reinterpret_cast<const uint8_t*>(page_.Texels.data()),
                        made))
            return false;
        if (!made) {
            char named[16];
            std::snprintf(named, sizeof named, "%d", number);
            failedPages_.Note(named, number);
        }
        page_.clear();
        return true;
    }

    void tellProblems() const {
        failedPages_.Tell("BSP SYSTEM : Couldn't create the lightmap texture %d, probably because "
                          "memory shortage.",
                          failedPages_.FirstCode());
        if (tooLarge_.Count() > 0)
            AddLog("BSP SYSTEM : The lightmap of face %s is larger than a lightmap page; the face "
                   "is drawn without one (%d face(s))",
                   tooLarge_.Names(), tooLarge_.Count());
        if (overspent_.Count() > 0)
            AddLog("BSP SYSTEM : %s : the lightmaps of face %s name more luxels than the lighting "
                   "lump stores; drawn without one (%d face(s))",
                   BSPLevels().Records[index_].Path, overspent_.Names(), overspent_.Count());
    }

    int32_t index_;
    std::span<const uint8_t> lighting_;
    PageInProgress page_;
    std::unordered_map<RegionKey, Region, RegionHash> regions_;
    uint64_t luxelsPlaced_ = 0;
    ProblemTally failedPages_, tooLarge_, overspent_;
};

} // namespace

bool PackLightmaps(int32_t index, std::span<const uint8_t> lighting) {
    return LightmapPacker(index, lighting).Pack();
}

IDirect3DTexture8* NeutralLightmap() {
    IDirect3DDevice8* device = CurrentDevice();
    if (neutralLightmap || !device ||
        FAILED(
            device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &neutralLightmap)))
        return neutralLightmap;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(neutralLightmap->LockRect(0, &locked, nullptr, 0))) {
        const uint32_t grey = 0xFF808080u; // MODULATE2X by this leaves a colour as it is
        std::memcpy(locked.pBits, &grey, 4);
        neutralLightmap->UnlockRect(0);
    }
    return neutralLightmap;
}

void ReleaseNeutralLightmap() {
    if (neutralLightmap)
        neutralLightmap->Release();
    neutralLightmap = nullptr;
}

} // namespace qx

int32_t BSPSystem_CreateLightmapTexture(int32_t index, int32_t size, const uint8_t* texels) {
    BSPLevel* level = qx::BSPLevels().InUse(index);
    if (!level || !texels || size < 1 || size > qx::kLargestPage)
        return 0;
    bool made = false;
    const bool recorded = qx::appendPage(*level, size, texels, made);
    if (!made)
        AddLog("BSP SYSTEM : Couldn't create the lightmap texture %d, probably because memory "
               "shortage.",
               level->LightmapPageCount - (recorded ? 1 : 0));
    return made ? 1 : 0;
}
