#include "BspLevels.h"

#include "device/DeviceState.h"
#include "device/Log.h"
#include "device/QxDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

void makePage(int32_t index, PageInProgress& page) {
    BSPSystem_CreateLightmapTexture(index, page.Size,
                                    reinterpret_cast<const uint8_t*>(page.Texels.data()));
    page.clear();
}

} // namespace

void PackLightmaps(int32_t index, std::span<const uint8_t> lighting) {
    PageInProgress page(pageSize());
    const int32_t size = page.Size;
    ProblemTally tooLarge;
    for (int32_t i = 0; i < BSPLevels().Records[index].FaceCount; ++i) {
        BSPLevel& level = BSPLevels().Records[index];
        BSPFace& face = level.Faces[i];
        if (face.Lightmap == -1)
            continue;
        const int32_t w = int32_t(face.LightmapWidth), h = int32_t(face.LightmapHeight);
        const uint64_t bytes = uint64_t(w) * uint64_t(h) * 3;
        if (face.Lightmap < 0 || uint64_t(face.Lightmap) + bytes > lighting.size()) {
            face.Lightmap = -1;
            continue;
        }
        // Such a block fits no page, however empty: placing it again would never end.
        if (w + 2 > size || h + 2 > size) {
            char named[48];
            std::snprintf(named, sizeof named, "%d (%d x %d)", i, w, h);
            tooLarge.Note(named);
            face.Lightmap = -1;
            continue;
        }
        if (!page.findPlace(w + 2, h)) {
            makePage(index, page);
            page.findPlace(w + 2, h);
        }
        BSPLevel& current = BSPLevels().Records[index];
        BSPFace& placed = current.Faces[i];
        page.place(lighting.subspan(size_t(placed.Lightmap), size_t(bytes)), w, h);
        for (int32_t k = 0; k < placed.VertexCount; ++k) {
            BSPVertex& v = current.Vertices[placed.FirstVertex + k];
            v.LightmapU = float(page.Column + 1) / size + v.LightmapU * w / size;
            v.LightmapV = float(page.Row + 1) / size + v.LightmapV * h / size;
        }
        placed.Lightmap = current.LightmapPageCount;
        page.Column += w + 2;
    }
    if (page.HoldsFace)
        makePage(index, page);
    if (tooLarge.Count() > 0)
        AddLog("BSP SYSTEM : The lightmap of face %s is larger than a lightmap page; the face is "
               "drawn without one (%d face(s))",
               tooLarge.Names(), tooLarge.Count());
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
    void* block = level->LightmapPages;
    if (!qx::ResizeBlock(&block, level->LightmapPageCount * sizeof(LightmapPage),
                         (level->LightmapPageCount + 1) * sizeof(LightmapPage)))
        return 0;
    level->LightmapPages = static_cast<LightmapPage*>(block);
    // The page keeps its number even when its texture fails, so later faces find theirs.
    const int32_t number = level->LightmapPageCount++;
    LightmapPage& page = level->LightmapPages[number];
    page = {nullptr, size, size, D3DFMT_A8R8G8B8};
    IDirect3DDevice8* device = qx::CurrentDevice();
    D3DLOCKED_RECT locked{};
    if (!device ||
        FAILED(device->CreateTexture(UINT(size), UINT(size), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &page.Texture)) ||
        FAILED(page.Texture->LockRect(0, &locked, nullptr, 0))) {
        if (page.Texture)
            page.Texture->Release();
        page.Texture = nullptr;
        AddLog("BSP SYSTEM : Couldn't create the lightmap texture %d, probably because memory "
               "shortage.",
               number);
        return 0;
    }
    for (int32_t row = 0; row < size; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch),
                    texels + size_t(row) * size_t(size) * 4, size_t(size) * 4);
    page.Texture->UnlockRect(0);
    return 1;
}
