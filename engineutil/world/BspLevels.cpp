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
    for (int32_t i = 0; level.Entities && i < level.EntityCount; ++i)
        std::free(level.Entities[i].Pairs);
    if (level.IndexBuffer)
        level.IndexBuffer->Release();
    if (level.VertexBuffer)
        level.VertexBuffer->Release();
    for (void* block : {(void*)level.Faces, (void*)level.Textures, (void*)level.LightmapPages,
                        (void*)level.Vertices, (void*)level.Leaves, (void*)level.Nodes,
                        (void*)level.Models, (void*)level.Entities, (void*)level.Planes,
                        (void*)level.Indices, (void*)level.Visibility, (void*)level.EntityText,
                        (void*)level.VisibleLeaves, (void*)level.FaceVisible, (void*)level.Marks})
        std::free(block);
    ReleaseFrameWork(level);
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

// Appends a pair to an entity whose block has room for it.
void appendPair(BSPEntity& entity, const char* key, size_t keyLength, const char* value,
                size_t valueLength) {
    BSPKeyValue& pair = entity.Pairs[entity.PairCount++];
    copyField(pair.Key, key, keyLength);
    copyField(pair.Value, value, valueLength);
    if (strcasecmp(pair.Key, "classname") == 0)
        copyField(entity.ClassName, value, valueLength);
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

// Walks the entity text: opened() at each "{", which starts an entity, and pair(key, its
// length, value, its length) for each pair inside one; an unterminated text ends the walk.
template <class Opened, class Pair>
void walkEntities(const BSPLevel& level, Opened opened, Pair pair) {
    const char* at = level.EntityText;
    const char* const end = at + (level.EntityText ? level.EntityTextLength : 0);
    int32_t depth = 0;
    while (at < end) {
        const char c = *at++;
        if (c == '{') {
            opened();
            ++depth;
        } else if (c == '}') {
            depth = std::max(depth - 1, 0);
        } else if (c == '"' && depth > 0) {
            const char *key = nullptr, *value = nullptr;
            size_t keyLength = 0, valueLength = 0;
            --at;
            if (!quoted(at, end, key, keyLength) || !quoted(at, end, value, valueLength))
                return;
            pair(key, keyLength, value, valueLength);
        }
    }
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
        if (offset == -1) { // what compilers write for a texture they did not find
            headers[i] = {"", 1, 1, true};
            continue;
        }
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

bool ParseEntities(BSPLevel& level) {
    for (int32_t i = 0; level.Entities && i < level.EntityCount; ++i)
        std::free(level.Entities[i].Pairs);
    std::free(level.Entities);
    level.Entities = nullptr;
    level.EntityCount = 0;
    // Counted first, so that each block is made once at its size: a lump of "{" or of empty
    // pairs holds records of 80 and 324 bytes for 1 and 4 bytes of text.
    std::vector<int32_t> pairs;
    walkEntities(
        level, [&] { pairs.push_back(0); }, [&](auto...) { ++pairs.back(); });
    level.Entities = NewRecords<BSPEntity>(pairs.size());
    if (!level.Entities)
        return false;
    level.EntityCount = int32_t(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i] > 0 && !(level.Entities[i].Pairs = NewRecords<BSPKeyValue>(size_t(pairs[i]))))
            return false;
    int32_t current = -1;
    walkEntities(
        level, [&] { ++current; },
        [&](const char* key, size_t keyLength, const char* value, size_t valueLength) {
            appendPair(level.Entities[current], key, keyLength, value, valueLength);
        });
    return true;
}

namespace {

// A level's load into its record, which holds nothing of it unless it went through whole.
class LevelLoad {
public:
    explicit LevelLoad(int32_t index) : index_(index) {}
    ~LevelLoad() {
        indexInLoad = -1;
        if (!done_)
            releaseContents(BSPLevels().Records[index_]);
    }
    LevelLoad(const LevelLoad&) = delete;
    LevelLoad& operator=(const LevelLoad&) = delete;

    void Done() { done_ = true; }

private:
    int32_t index_;
    bool done_ = false;
};

int32_t loadLevel(int32_t index, const char* path, const char* textureDirectory,
                  bool namesByNumber) {
    if (!BSPLevels().InRange(index)) {
        AddLog("BSP SYSTEM : BSP index out of bound ! (%d)", index);
        return 0;
    }
    std::ifstream file(ResolvePath(path ? path : ""), std::ios::binary);
    if (!path || !file) {
        AddLog("BSP SYSTEM : BSPSystem_Load : File not found !! Can't load the bsp map (%s)",
               path ? path : "");
        return 0;
    }
    BSPLevel* record = &takeRecord(index);
    D3DXMatrixRotationX(&record->World, kZUpToYUp);
    uint8_t versionBytes[4] = {};
    file.read(reinterpret_cast<char*>(versionBytes), 4);
    const uint32_t version = d3dx::ByteReader(versionBytes).u32();
    if (!file || (version != 30 && version != 0)) {
        AddLog("BSP SYSTEM : BSPSystem_Load : The format of the file isn't recognized. The engine "
               "can only load Half-Life map files or Quake3 map files");
        return 0;
    }
    // A reload starts from nothing, so nothing of the old level leaks or half-survives.
    releaseContents(*record);
    LevelLoad load(index);
    record->Kind = version == 30 ? 0 : 1;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<uint8_t> bytes = readWholeFile(file);
    file.close();
    if (bytes.empty()) {
        TellLoadOutOfMemory(path);
        return 0;
    }
    CopyText(record->Path, path);
    record->FileBytes = bytes.data();
    record->FileSize = int64_t(bytes.size());
    BSPLumps lumps{};
    if (record->Kind == 0) {
        if (!ReadLevel(*record, bytes, lumps))
            return 0;
        indexInLoad = index;
        lumpsInLoad = lumps;
        if (!PackLightmaps(index, lumps.Lighting)) {
            TellLoadOutOfMemory(path);
            return 0;
        }
    }
    // What can refuse the level is made before its textures, which go into the texture table.
    record = &BSPLevels().Records[index];
    if (!CreateLevelBuffers(*record))
        return 0;
    if (!ParseEntities(*record)) {
        TellLoadOutOfMemory(path);
        return 0;
    }
    if (record->Kind == 0) {
        if (textureDirectory)
            CopyText(record->TextureDirectory, textureDirectory);
        if (!LoadLevelTextures(index, lumps.Textures, namesByNumber)) {
            TellLoadOutOfMemory(path);
            return 0;
        }
    }
    record = &BSPLevels().Records[index];
    record->FileBytes = nullptr;
    record->Complete = 1;
    load.Done();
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

} // namespace

void TellLoadOutOfMemory(const char* path) {
    AddLog("BSP SYSTEM : BSPSystem_Load : Couldn't allocate enough memory for loading the bsp "
           "map %s",
           path ? path : "");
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
    // Memory running out in the readers' containers refuses the load like any other shortage.
    try {
        return qx::loadLevel(index, path, textureDirectory, namesByNumber != 0);
    } catch (const std::bad_alloc&) {
        qx::TellLoadOutOfMemory(path);
        return 0;
    }
}

int32_t BSPSystem_LoadTextures(int32_t index, const uint8_t* textureLump, int32_t namesByNumber) {
    const qx::BSPLumps* lumps = qx::LumpsInLoad(index);
    if (!lumps || !textureLump || textureLump != lumps->Textures.data()) {
        AddLog("BSP SYSTEM : BSPSystem_LoadTextures : no texture lump of a level in load");
        return 0;
    }
    if (!qx::LoadLevelTextures(index, lumps->Textures, namesByNumber != 0)) {
        qx::TellLoadOutOfMemory(BSPLevels().Records[index].Path);
        return 0;
    }
    return 1;
}

int32_t BSPSystem_ParseEntity(int32_t index) {
    BSPLevel* record = qx::level(index);
    if (!record)
        return 0;
    bool parsed = false;
    try {
        parsed = qx::ParseEntities(*record);
    } catch (const std::bad_alloc&) {
    }
    if (!parsed) {
        AddLog("BSP SYSTEM : BSPSystem_ParseEntity : %s : out of memory", record->Path);
        return 0;
    }
    return 1;
}

int32_t BSPSystem_CombineLightmaps(int32_t index, const uint8_t* lightingLump) {
    const qx::BSPLumps* lumps = qx::LumpsInLoad(index);
    if (!lumps || lightingLump != lumps->Lighting.data()) {
        AddLog("BSP SYSTEM : BSPSystem_CombineLightmaps : no lighting lump of a level in load");
        return 0;
    }
    if (!qx::PackLightmaps(index, lumps->Lighting)) {
        qx::TellLoadOutOfMemory(BSPLevels().Records[index].Path);
        return 0;
    }
    return 1;
}

int32_t BSPSystem_Destroy(int32_t index) {
    BSPLevel* record = qx::level(index);
    if (!record)
        return 0;
    record->Used = 0;
    qx::releaseContents(*record);
    *record = BSPLevel{};
    BSPLevels().Freed(index);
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
