#include "BspLevels.h"

#include "device/Log.h"
#include "device/Paths.h"
#include "device/QxDevice.h"
#include "resources/Textures.h"

#include "ByteReader.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qx {
namespace {

constexpr float kZUpToYUp = -1.57079637f; // about X: the file's Z-up space turned Y-up

// The load that is running, so the exported lump readers can tell its lumps from a stray
// pointer they cannot check.
int32_t indexInLoad = -1;
BSPLumps lumpsInLoad;

void clearDrawState(BSPLevel& level) {
    level.Used = 1;
    level.Enabled = 1;
    level.UseVisibility = 1;
    level.TwoPass = 1;
    level.ThirdParameter = 0;
    level.IndexFormat = D3DFMT_INDEX16;
    D3DXMatrixIdentity(&level.World);
}

// Frees everything the record holds; its flags, parameters and matrix stay.
void releaseContents(BSPLevel& level) {
    for (int32_t i = 0; level.LightmapPages && i < level.LightmapPageCount; ++i)
        if (level.LightmapPages[i].Texture)
            level.LightmapPages[i].Texture->Release();
    for (int32_t i = 0; level.Leaves && i < level.LeafCount; ++i)
        std::free(level.Leaves[i].Faces);
    for (int32_t i = 0; level.Entities && i < level.EntityCount; ++i)
        std::free(level.Entities[i].Pairs);
    if (level.IndexBuffer)
        level.IndexBuffer->Release();
    if (level.VertexBuffer)
        level.VertexBuffer->Release();
    for (void* block :
         {(void*)level.Faces, (void*)level.Textures, (void*)level.LightmapPages,
          (void*)level.Vertices, (void*)level.Leaves, (void*)level.Nodes, (void*)level.Models,
          (void*)level.Entities, (void*)level.Planes, (void*)level.Indices, (void*)level.Visibility,
          (void*)level.EntityText, (void*)level.VisibleLeaves, (void*)level.FaceVisible})
        std::free(block);
    BSPLevel kept = level;
    level = BSPLevel{};
    level.Used = kept.Used;
    level.Enabled = kept.Enabled;
    level.UseVisibility = kept.UseVisibility;
    level.TwoPass = kept.TwoPass;
    level.ThirdParameter = kept.ThirdParameter;
    level.World = kept.World;
    level.IndexFormat = D3DFMT_INDEX16;
}

// Load and SetMatrix may take a free record; it gets Create's defaults first.
BSPLevel& takeRecord(int32_t index) {
    BSPLevel& record = BSPLevels().Records[index];
    if (!record.Used) {
        record = BSPLevel{};
        clearDrawState(record);
    }
    return record;
}

BSPLevel* level(int32_t index) {
    BSPLevel* record = BSPLevels().InUse(index);
    if (!record)
        AddLog("BSP SYSTEM : BSP index out of bound ! (%d)", index);
    return record;
}

std::vector<uint8_t> readWholeFile(std::ifstream& file) {
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    if (!bytes.empty() && !file.read(reinterpret_cast<char*>(bytes.data()), size))
        bytes.clear();
    return bytes;
}

// Copies a run of the entity text into a fixed field, cut to fit.
template <size_t N> void copyField(char (&destination)[N], const char* from, size_t length) {
    length = std::min(length, N - 1);
    std::memcpy(destination, from, length);
    destination[length] = 0;
}

// Room for a record after the `count` a block holds. A block of count records has room for
// the next power of two, so its room doubles when full: an entity lump of thousands of
// entities or keys is not copied once for each.
template <class Record> bool roomForOneMore(Record*& records, int32_t count) {
    if (count > 0 && (count & (count - 1)) != 0)
        return true;
    void* block = records;
    if (!ResizeBlock(&block, size_t(count) * sizeof(Record), size_t(std::max(2 * count, 1)) * sizeof(Record)))
        return false;
    records = static_cast<Record*>(block);
    return true;
}

bool appendPair(BSPEntity& entity, const char* key, size_t keyLength, const char* value,
                size_t valueLength) {
    if (!roomForOneMore(entity.Pairs, entity.PairCount))
        return false;
    BSPKeyValue& pair = entity.Pairs[entity.PairCount++];
    copyField(pair.Key, key, keyLength);
    copyField(pair.Value, value, valueLength);
    if (strcasecmp(pair.Key, "classname") == 0)
        copyField(entity.ClassName, value, valueLength);
    return true;
}

// The next quoted text from `at`, never past `end`; false when no closing quote follows.
bool quoted(const char*& at, const char* end, const char*& text, size_t& length) {
    const char* open = static_cast<const char*>(std::memchr(at, '"', size_t(end - at)));
    if (!open)
        return false;
    const char* close =
        static_cast<const char*>(std::memchr(open + 1, '"', size_t(end - open - 1)));
    if (!close)
        return false;
    text = open + 1;
    length = size_t(close - open - 1);
    at = close + 1;
    return true;
}

} // namespace

Table<BSPLevel>& BSPLevels() {
    static Table<BSPLevel> table;
    return table;
}

const BSPLumps* LumpsInLoad(int32_t index) {
    return index == indexInLoad && index >= 0 ? &lumpsInLoad : nullptr;
}

bool ReadTextureHeaders(std::span<const uint8_t> lump, std::vector<BSPTextureHeader>& headers) {
    d3dx::ByteReader reader(lump);
    const uint32_t count = lump.empty() ? 0 : reader.u32();
    if (!reader.ok() || count > reader.remaining() / 4)
        return false;
    headers.assign(count, BSPTextureHeader{});
    for (uint32_t i = 0; i < count; ++i) {
        reader.seek(4 + 4 * uint64_t(i));
        const int32_t offset = reader.i32();
        d3dx::ByteReader header(lump);
        if (offset < 0 || !header.seek(uint32_t(offset)))
            return false;
        const auto name = header.bytes(16);
        const int32_t width = header.i32(), height = header.i32();
        if (!header.ok())
            return false;
        copyField(headers[i].Name, reinterpret_cast<const char*>(name.data()),
                  strnlen(reinterpret_cast<const char*>(name.data()), 16));
        headers[i].Width = std::max(width, 1);
        headers[i].Height = std::max(height, 1);
    }
    return true;
}

void ParseEntities(BSPLevel& level) {
    for (int32_t i = 0; level.Entities && i < level.EntityCount; ++i)
        std::free(level.Entities[i].Pairs);
    std::free(level.Entities);
    level.Entities = nullptr;
    level.EntityCount = 0;
    const char* at = level.EntityText;
    const char* const end = at + (level.EntityText ? level.EntityTextLength : 0);
    int32_t depth = 0;
    while (at < end) {
        const char c = *at++;
        if (c == '{') {
            if (!roomForOneMore(level.Entities, level.EntityCount))
                return;
            level.Entities[level.EntityCount++] = BSPEntity{};
            ++depth;
        } else if (c == '}') {
            depth = std::max(depth - 1, 0);
        } else if (c == '"' && depth > 0 && level.EntityCount > 0) {
            const char *key = nullptr, *value = nullptr;
            size_t keyLength = 0, valueLength = 0;
            --at;
            if (!quoted(at, end, key, keyLength) || !quoted(at, end, value, valueLength))
                return; // an unterminated text ends the lump
            if (!appendPair(level.Entities[level.EntityCount - 1], key, keyLength, value,
                            valueLength))
                return;
        }
    }
}

} // namespace qx

using qx::BSPLevels;

int32_t BSPSystem_Create() {
    const int32_t index = BSPLevels().Take();
    if (index < 0)
        return -1;
    BSPLevel& record = BSPLevels().Records[index];
    record = BSPLevel{};
    qx::clearDrawState(record);
    return index;
}

int32_t BSPSystem_Load(int32_t index, const char* path, int32_t, int32_t,
                       const char* textureDirectory, int32_t namesByNumber) {
    if (!BSPLevels().InRange(index)) {
        AddLog("BSP SYSTEM : BSP index out of bound ! (%d)", index);
        return 0;
    }
    std::ifstream file(qx::ResolvePath(path ? path : ""), std::ios::binary);
    if (!path || !file) {
        AddLog("BSP SYSTEM : BSPSystem_Load : File not found !! Can't load the bsp map (%s)",
               path ? path : "");
        return 0;
    }
    BSPLevel* record = &qx::takeRecord(index);
    D3DXMatrixRotationX(&record->World, qx::kZUpToYUp);
    uint8_t versionBytes[4] = {};
    file.read(reinterpret_cast<char*>(versionBytes), 4);
    const uint32_t version = d3dx::ByteReader(versionBytes).u32();
    if (!file || (version != 30 && version != 0)) {
        AddLog("BSP SYSTEM : BSPSystem_Load : The format of the file isn't recognized. The engine "
               "can only load Half-Life map files or Quake3 map files");
        return 0;
    }
    // A reload starts from nothing, so nothing of the old level leaks or half-survives.
    qx::releaseContents(*record);
    record->Kind = version == 30 ? 0 : 1;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<uint8_t> bytes = qx::readWholeFile(file);
    file.close();
    if (bytes.empty()) {
        AddLog("BSP SYSTEM : BSPSystem_Load : Couldn't allocate enough memory for loading the "
               "bsp map %s",
               path);
        return 0;
    }
    qx::CopyText(record->Path, path);
    record->FileBytes = bytes.data();
    record->FileSize = int64_t(bytes.size());
    qx::BSPLumps lumps{};
    if (record->Kind == 0) {
        if (!qx::ReadLevel(*record, bytes, lumps)) {
            record->FileBytes = nullptr;
            return 0;
        }
        qx::indexInLoad = index;
        qx::lumpsInLoad = lumps;
        qx::PackLightmaps(index, lumps.Lighting);
        record = &BSPLevels().Records[index];
        if (textureDirectory)
            qx::CopyText(record->TextureDirectory, textureDirectory);
        qx::LoadLevelTextures(index, lumps.Textures, namesByNumber != 0);
        qx::indexInLoad = -1;
        record = &BSPLevels().Records[index];
    }
    record->FileBytes = nullptr;
    if (!qx::CreateLevelBuffers(*record))
        return 0;
    qx::ParseEntities(*record);
    record->Complete = 1;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    AddLog("BSP SYSTEM 2 : Level '%s' loaded in %d milliseconds.", path, int(elapsed.count()));
    AddLog("BSP SYSTEM 2 : Information on the level :");
    AddLog("BSP SYSTEM 2 :    Num Faces : %d ", record->FaceCount);
    AddLog("BSP SYSTEM 2 :    Num Leaves : %d", record->LeafCount);
    AddLog("BSP SYSTEM 2 :    Num Lightmaps : %d", record->LightmapPageCount);
    AddLog("BSP SYSTEM 2 :    Num Entity parsed : %d", record->EntityCount);
    return 1;
}

int32_t BSPSystem_LoadTextures(int32_t index, const uint8_t* textureLump, int32_t namesByNumber) {
    const qx::BSPLumps* lumps = qx::LumpsInLoad(index);
    if (!lumps || !textureLump || textureLump != lumps->Textures.data()) {
        AddLog("BSP SYSTEM : BSPSystem_LoadTextures : no texture lump of a level in load");
        return 0;
    }
    qx::LoadLevelTextures(index, lumps->Textures, namesByNumber != 0);
    return 1;
}

int32_t BSPSystem_ParseEntity(int32_t index) {
    BSPLevel* record = qx::level(index);
    if (!record)
        return 0;
    qx::ParseEntities(*record);
    return 1;
}

int32_t BSPSystem_CombineLightmaps(int32_t index, const uint8_t* lightingLump) {
    const qx::BSPLumps* lumps = qx::LumpsInLoad(index);
    if (!lumps || lightingLump != lumps->Lighting.data()) {
        AddLog("BSP SYSTEM : BSPSystem_CombineLightmaps : no lighting lump of a level in load");
        return 0;
    }
    qx::PackLightmaps(index, lumps->Lighting);
    return 1;
}

int32_t BSPSystem_Destroy(int32_t index) {
    BSPLevel* record = qx::level(index);
    if (!record)
        return 0;
    record->Used = 0;
    qx::releaseContents(*record);
    *record = BSPLevel{};
    return 1;
}

int32_t BSPSystem_DestroyAll() {
    for (int32_t i = 0; i < BSPLevels().Count; ++i)
        if (BSPLevels().Records[i].Used)
            BSPSystem_Destroy(i);
    BSPLevels().Free();
    qx::ReleaseNeutralLightmap();
    return 0;
}

int32_t BSPSystem_SetMatrix(int32_t index, const float* matrix) {
    if (!BSPLevels().InRange(index) || !matrix) {
        AddLog("BSP SYSTEM : BSP index out of bound ! (%d)", index);
        return 0;
    }
    BSPLevel& record = qx::takeRecord(index);
    D3DMATRIX world;
    std::memcpy(&world, matrix, sizeof world);
    record.World = world;
    return 1;
}

int32_t BSPSystem_Enable(int32_t index, int32_t flag) {
    BSPLevel* record = qx::level(index);
    if (!record)
        return 0;
    record->Enabled = flag;
    return 1;
}

int32_t BSPSystem_SetParameters(int32_t index, int32_t useVisibility, int32_t twoPass,
                                int32_t third) {
    BSPLevel* record = qx::level(index);
    if (!record)
        return 0;
    record->UseVisibility = useVisibility;
    record->TwoPass = twoPass;
    record->ThirdParameter = third;
    return 1;
}
