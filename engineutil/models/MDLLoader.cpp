#include "MDLModels.h"
#include "ModelFile.h"
#include "ModelMemory.h"

#include "device/DeviceState.h"
#include "device/Log.h"
#include "device/NameIndex.h"
#include "device/Paths.h"
#include "device/QxDevice.h"
#include "resources/Textures.h"

#include "D3DXTexture.h"
#include "OutOfMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace qx {

Table<ActorModel> TheMDLModels;

namespace {

// The models in use by FilePath.
NameIndex modelsByPath{NameIndex::Case::Exact, [](int32_t index) -> const char* {
                           const ActorModel* m = TheMDLModels.InUse(index);
                           return m ? m->FilePath : nullptr;
                       }};

constexpr size_t kPathSize = 256;
constexpr size_t kLabelSize = 64;

void logOutOfMemory(const char* path) {
    AddLog("MDL MANAGER : '%s' couldn't be loaded: out of memory", path);
}

void logRefusal(const char* path, HRESULT hr) {
    if (hr == E_OUTOFMEMORY)
        logOutOfMemory(path);
    else
        AddLog("MDL MANAGER : '%s' couldn't be loaded: no vertex buffer (%d)", path, int(hr));
}

// The model path without its extension's four characters; a shorter path is kept whole.
std::string besidePath(const char* path, const char* suffix) {
    std::string base = path;
    if (base.size() >= 4)
        base.resize(base.size() - 4);
    return base + suffix;
}

uint16_t toR5G6B5(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// The skin's pixels in R5G6B5, width x height rows of pitch bytes; the palette is converted
// once per entry, not per pixel.
void convertSkin(const MdlTextureInfo& info, const uint8_t* image, uint8_t* rows, size_t pitch) {
    const uint8_t* pixels = image + info.PixelOffset;
    const uint8_t* palette = pixels + size_t(info.Width) * size_t(info.Height);
    uint16_t colours[256];
    for (int c = 0; c < 256; ++c)
        colours[c] = toR5G6B5(palette[3 * c], palette[3 * c + 1], palette[3 * c + 2]);
    for (int32_t y = 0; y < info.Height; ++y, pixels += info.Width, rows += pitch) {
        auto* row = reinterpret_cast<uint16_t*>(rows);
        for (int32_t x = 0; x < info.Width; ++x)
            row[x] = colours[pixels[x]];
    }
}

// Level 0 of the texture gets the skin: converted straight into the level when the device
// took the skin's own size and format, else scaled to the level with point filtering.
HRESULT fillSkin(IDirect3DTexture8* texture, const MdlTextureInfo& info, const uint8_t* image) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    texture->GetLevelDesc(0, &desc);
    if (desc.Format == D3DFMT_R5G6B5 && desc.Width == UINT(info.Width) && desc.Height == UINT(info.Height) &&
        SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        convertSkin(info, image, static_cast<uint8_t*>(locked.pBits), size_t(locked.Pitch));
        return texture->UnlockRect(0);
    }
    std::vector<uint16_t> converted(size_t(info.Width) * size_t(info.Height));
    convertSkin(info, image, reinterpret_cast<uint8_t*>(converted.data()), size_t(info.Width) * 2);
    IDirect3DSurface8* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    RECT source{0, 0, info.Width, info.Height};
    HRESULT hr =
        D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, converted.data(), D3DFMT_R5G6B5,
                                  UINT(info.Width) * 2, nullptr, &source, D3DX_FILTER_POINT, 0);
    level->Release();
    return hr;
}

// The skin's texture id, 0 without one: a skin the device makes no texture for, or that finds
// no memory (then logged), leaves its meshes untextured, as a missing texture file does.
int32_t createTexture(const MdlTextureInfo& info, const uint8_t* image, MDLTexture& t,
                      const char* path) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return 0;
    UINT width = UINT(t.Width), height = UINT(t.Height);
    D3DFORMAT format = D3DFMT_R5G6B5;
    D3DXCheckTextureRequirements(device, &width, &height, nullptr, 0, &format, D3DPOOL_MANAGED);
    IDirect3DTexture8* made = nullptr;
    HRESULT hr =
        D3DXCreateTexture(device, width, height, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &made);
    d3d8gl::Owned<IDirect3DTexture8> texture(made);
    if (SUCCEEDED(hr))
        hr = d3d8gl::CatchOutOfMemory([&] { return fillSkin(made, info, image); });
    if (hr == E_OUTOFMEMORY)
        AddLog("MDL MANAGER : '%s' : skin %s left untextured: out of memory", path, info.Name);
    if (FAILED(hr))
        return 0;
    int32_t id = TextureFactory_GetNewTextureId();
    if (id <= 0)
        return 0;
    TextureSlot& slot = TheTextures.Textures.Records[id];
    slot = TextureSlot{};
    slot.Used = 1;
    slot.Width = int32_t(width);
    slot.Height = int32_t(height);
    slot.Texture = texture.release();
    slot.Id = id;
    slot.Format = D3DFMT_R5G6B5;
    CopyText(slot.Name, info.Name);
    CopyText(slot.FileName, info.Name);
    t.DeviceWidth = int32_t(width);
    t.DeviceHeight = int32_t(height);
    return id;
}

// False when memory runs out; a texture file that is missing or damaged leaves the model
// untextured.
bool loadTextures(ActorModel& m, const char* path, ModelFolder& folder, bool separateFile,
                  int32_t useModelTextures) {
    std::vector<MdlTextureInfo> infos = m.File->Textures;
    const uint8_t* image = m.FileImage;
    if (separateFile) {
        ModelFileImage textureFile;
        if (!folder.Read(besidePath(path, "T.MDL"), textureFile))
            return !textureFile.OutOfMemory; // else the model goes untextured
        if (!ReadMdlTextures({textureFile.Data, textureFile.Size}, infos)) {
            AddLog("MDL MANAGER : %s is damaged, the model stays untextured",
                   besidePath(path, "T.MDL").c_str());
            std::free(textureFile.Data);
            return true;
        }
        m.TextureImage = textureFile.Data;
        image = textureFile.Data;
    } else {
        m.TextureImage = m.FileImage;
    }
    for (const MdlTextureInfo& info : infos) {
        MDLTexture* t = allocate<MDLTexture>(1);
        if (!t || !m.Textures.Push(t)) {
            std::free(t);
            return false;
        }
        t->Width = t->DeviceWidth = info.Width;
        t->Height = t->DeviceHeight = info.Height;
        t->PixelCount = info.Width * info.Height;
        if (useModelTextures)
            t->TextureId = createTexture(info, image, *t, path);
    }
    return true;
}

// False when memory runs out; a missing group file is noted and kept as a group without data.
bool readSequenceGroups(ActorModel& m, const char* path, ModelFolder& folder, ProblemTally& missing) {
    for (int32_t n = 1; n < m.File->SequenceGroupCount; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d.MDL", n);
        std::string name = besidePath(path, suffix);
        MDLSequenceGroup* group = allocate<MDLSequenceGroup>(1);
        if (!group || !m.SequenceGroups.Push(group)) {
            std::free(group);
            return false;
        }
        ModelFileImage image;
        if (!folder.Read(name, image)) {
            if (image.OutOfMemory)
                return false;
            missing.Note(name.c_str());
            continue;
        }
        if (image.Size == 0) {
            std::free(image.Data);
            continue;
        }
        group->Data = image.Data;
        group->Size = image.Size;
    }
    return true;
}

// The group files a model names; those missing are told in one line.
bool loadSequenceGroups(ActorModel& m, const char* path, ModelFolder& folder) {
    ProblemTally missing;
    const bool made = readSequenceGroups(m, path, folder, missing);
    missing.Tell("MDL MANAGER : %s file couldn't be loaded. Some animations will be missing.",
                 missing.First());
    return made;
}

bool loadSequences(ActorModel& m) {
    m.SequenceCount = int32_t(m.File->Sequences.size());
    m.Sequences = allocate<MDLSequence>(m.File->Sequences.size());
    if (!m.Sequences)
        return false;
    for (int32_t i = 0; i < m.SequenceCount; ++i) {
        const MdlSequenceInfo& info = m.File->Sequences[size_t(i)];
        MDLSequence& s = m.Sequences[i];
        s.Desc = &info;
        s.BoneCount = m.BoneCount;
        s.FrameCount = info.FrameCount;
        s.Fps = info.Fps;
        s.Label = allocate<char>(kLabelSize);
        if (!s.Label)
            return false;
        std::snprintf(s.Label, kLabelSize, "%s", info.Label);
    }
    return true;
}

// u and v divide by the size of the mesh's texture; a mesh without one uses 1 x 1.
void textureSize(const ActorModel& m, int32_t skinRef, float& width, float& height) {
    width = height = 1;
    if (skinRef >= 0 && skinRef < m.Textures.Size()) {
        width = float(m.Textures[skinRef]->Width);
        height = float(m.Textures[skinRef]->Height);
    }
}

std::vector<MDLVertex> vertexList(ActorModel& m) {
    std::vector<MDLVertex> vertices;
    vertices.reserve(m.File->Corners.size());
    for (const MdlMeshInfo& mesh : m.File->Meshes) {
        float width, height;
        textureSize(m, mesh.SkinRef, width, height);
        for (int32_t i = mesh.VertexStart; i < mesh.VertexEnd; ++i) {
            const MdlCorner& c = m.File->Corners[size_t(i)];
            vertices.push_back({c.Position[0], c.Position[1], c.Position[2], c.Normal[0], c.Normal[1],
                                c.Normal[2], float(c.S) / width, float(c.T) / height,
                                float(3 * c.Bone)});
        }
    }
    return vertices;
}

bool buildMeshes(ActorModel& m) {
    m.MeshCount = int32_t(m.File->Meshes.size());
    m.Meshes = allocate<MDLMesh>(m.File->Meshes.size());
    if (!m.Meshes)
        return false;
    for (int32_t i = 0; i < m.MeshCount; ++i) {
        const MdlMeshInfo& info = m.File->Meshes[size_t(i)];
        m.Meshes[i] = {info.VertexStart, info.VertexEnd, (info.VertexEnd - info.VertexStart + 1) / 3,
                       info.SkinRef};
    }
    m.VertexCount = int32_t(m.File->Corners.size());
    m.TriangleCount = m.VertexCount / 3;
    return true;
}

// A model whose buffer the device did not make is refused: it could never be drawn. Out of
// memory it is refused at once, since the default pool draws on the same memory.
HRESULT fillShaderBuffer(ActorModel& m, const std::vector<MDLVertex>& vertices) {
    IDirect3DDevice8* device = CurrentDevice();
    UINT bytes = UINT(std::max<size_t>(vertices.size(), 1) * sizeof(MDLVertex));
    DWORD usage = DWORD(m.VertexUsage) | D3DUSAGE_WRITEONLY;
    HRESULT hr = device->CreateVertexBuffer(bytes, usage, 0, D3DPOOL_MANAGED, &m.VertexBuffer);
    if (hr == E_OUTOFMEMORY)
        return hr;
    if (FAILED(hr)) {
        AddLog("MDL SYSTEM : Can't initialize Vertex buffer err : %d", int(hr));
        if (FAILED(hr = device->CreateVertexBuffer(bytes, usage, 0, D3DPOOL_DEFAULT, &m.VertexBuffer))) {
            AddLog("MDL SYSTEM : Can't neither init buffer with default : %d", int(hr));
            return hr;
        }
    }
    BYTE* data = nullptr;
    if (FAILED(hr = m.VertexBuffer->Lock(0, 0, &data, 0))) {
        AddLog("MDL SYSTEM : Can't lock vertex buffer");
        return hr;
    }
    if (!vertices.empty()) // a model without triangles has no vertex list to copy from
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(MDLVertex));
    return m.VertexBuffer->Unlock();
}

// Without a device (a model read for its data alone) there is no buffer, and nothing to answer.
HRESULT cpuBuffer(UINT bytes, IDirect3DVertexBuffer8*& buffer) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return S_OK;
    return device->CreateVertexBuffer(std::max<UINT>(bytes, 32),
                                      D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kActorVertexFormat,
                                      D3DPOOL_DEFAULT, &buffer);
}

// E_OUTOFMEMORY, or the device's answer for a buffer it did not make.
HRESULT buildVertices(ActorModel& m) {
    std::vector<MDLVertex> vertices = vertexList(m);
    const size_t count = vertices.size();
    m.VertexBones = allocate<float>(count * 4);
    if (!m.VertexBones)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < count; ++i) {
        const MDLVertex& v = vertices[i];
        float* out = m.VertexBones + 4 * i;
        out[0] = v.X, out[1] = v.Y, out[2] = v.Z, out[3] = v.BoneRegister / 3;
    }
    // The shader path only when its shader exists, so a model never waits on a missing one.
    bool shader = m.BoneCount <= kMDLShaderBones && TheEngineSettings.MDLVertexShader > 0 &&
                  !TheEngineSettings.ShaderMode && CurrentDevice();
    if (shader) {
        m.ShaderPath = 1;
        m.VertexUsage = HardwareVertexShaders() ? 0 : int32_t(D3DUSAGE_SOFTWAREPROCESSING);
        return fillShaderBuffer(m, vertices);
    }
    m.ShaderPath = 0;
    m.VertexUsage = 0;
    if (HRESULT hr = cpuBuffer(UINT(count * sizeof(ActorVertex)), m.VertexBuffer); FAILED(hr))
        return hr;
    m.SkinnedVertices = allocate<ActorVertex>(count + 1);
    m.SourceVertices = allocate<MDLSourceVertex>(count + 1);
    if (!m.SkinnedVertices || !m.SourceVertices)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < count; ++i) {
        const MDLVertex& v = vertices[i];
        m.SkinnedVertices[i] = {v.X, v.Y, v.Z, v.NX, v.NY, v.NZ, v.U, v.V};
        m.SourceVertices[i] = {int32_t(v.BoneRegister / 3), {v.X, v.Y, v.Z}, {v.NX, v.NY, v.NZ}};
    }
    return S_OK;
}

bool fill(ActorModel& m, const char* path, int32_t useModelTextures) {
    ModelFileImage image;
    if (!ReadModelFile(path, image)) {
        if (image.OutOfMemory)
            logOutOfMemory(path);
        return false;
    }
    m.FileImage = image.Data;
    m.FileSize = image.Size;
    m.File = create<MdlFileData>();
    if (!m.File) {
        logOutOfMemory(path);
        return false;
    }
    std::string detail;
    switch (ReadMdlFile({image.Data, image.Size}, *m.File, detail)) {
    case MdlRefusal::None:
        break;
    case MdlRefusal::NotStudio:
        AddLog("MDL MANAGER : '%s' isn't a studio model file.", path);
        return false;
    case MdlRefusal::NoGeometry:
        AddLog("MDL MANAGER : '%s' isn't a valid geometry MDL file, maybe a sequence or texture mdl "
               "file that is not directly loadable.", path);
        return false;
    case MdlRefusal::Damaged:
        AddLog("MDL MANAGER : '%s' couldn't be loaded because it is damaged (%s)", path, detail.c_str());
        return false;
    }
    ModelFolder folder(path);
    m.BoneBoxCount = int32_t(m.File->BoneBoxes.size());
    m.BoneBoxes = m.File->BoneBoxes.data();
    m.Bones = m.File->Bones.data();
    m.BoneCount = int32_t(m.File->Bones.size());
    if (!loadTextures(m, path, folder, m.File->Textures.empty(), useModelTextures) ||
        !buildMeshes(m)) {
        logOutOfMemory(path);
        return false;
    }
    HRESULT hr = buildVertices(m);
    if (SUCCEEDED(hr) && !loadSequences(m))
        hr = E_OUTOFMEMORY;
    if (FAILED(hr)) {
        logRefusal(path, hr);
        return false;
    }
    std::vector<MdlCorner>().swap(m.File->Corners); // they live on in the buffers made of them
    if (!loadSequenceGroups(m, path, folder)) {
        logOutOfMemory(path);
        return false;
    }
    return true;
}

// The reader's and the loader's own containers throw when memory runs out, as may a skin's
// conversion: that refuses the model like any allocation that fails.
bool fillOrRefuse(ActorModel& m, const char* path, int32_t useModelTextures) {
    try {
        return fill(m, path, useModelTextures);
    } catch (const std::bad_alloc&) {
        logOutOfMemory(path);
        return false;
    }
}

} // namespace

ActorModel* UsedMDLModel(int32_t index) {
    return TheMDLModels.InUse(index);
}

int32_t AllocMDLModel() {
    int32_t index = TheMDLModels.Take();
    if (index < 0)
        return -1;
    ActorModel& m = TheMDLModels.Records[index];
    m = ActorModel{};
    m.Index = index;
    m.Used = 1;
    return index;
}

int32_t FindMDLModel(const char* path) {
    return modelsByPath.Lowest(path);
}

int32_t LoadMDLModel(const char* path, int32_t useModelTextures) {
    int32_t index = AllocMDLModel();
    if (index < 0) {
        logOutOfMemory(path);
        return -1;
    }
    ActorModel& m = TheMDLModels.Records[index];
    m.FilePath = allocate<char>(kPathSize);
    if (m.FilePath)
        std::snprintf(m.FilePath, kPathSize, "%s", path);
    const bool kept = m.FilePath && modelsByPath.Touch(index);
    if (!kept)
        logOutOfMemory(path);
    if (!kept || !fillOrRefuse(m, path, useModelTextures)) {
        MDL_Delete(&m);
        return -1;
    }
    return index;
}

const uint8_t* MDLAnimationData(const ActorModel& model, int32_t sequence, const uint8_t** end) {
    if (sequence < 0 || sequence >= model.SequenceCount)
        return nullptr;
    const MdlSequenceInfo& info = *model.Sequences[sequence].Desc;
    const uint8_t* block = model.FileImage;
    size_t size = model.FileSize;
    if (info.Group > 0) {
        const MDLSequenceGroup* group =
            info.Group - 1 < model.SequenceGroups.Size() ? model.SequenceGroups[info.Group - 1] : nullptr;
        if (!group || !group->Data || !IsMdlSequenceGroup({group->Data, group->Size}))
            return nullptr;
        block = group->Data;
        size = group->Size;
    }
    // The records of every bone must lie in the block; the streams are bounded when read.
    if (uint64_t(info.AnimationOffset) + kMdlAnimationRecord * uint64_t(model.BoneCount) > size)
        return nullptr;
    if (end)
        *end = block + size;
    return block + info.AnimationOffset;
}

void UnloadAllMDLModels() {
    for (int32_t i = 0; i < TheMDLModels.Count; ++i)
        MDL_Delete(&TheMDLModels.Records[i]);
    TheMDLModels.Free();
    modelsByPath.Clear();
}

} // namespace qx

using qx::TheMDLModels;

int32_t MDL_OnLostAll() {
    for (int32_t i = 0; i < TheMDLModels.Count; ++i) {
        ActorModel& m = TheMDLModels.Records[i];
        if (!m.Used || m.ShaderPath != 0 || !m.VertexBuffer)
            continue;
        D3DVERTEXBUFFER_DESC desc{};
        m.VertexBuffer->GetDesc(&desc);
        m.ShaderPath = int32_t(desc.Size);
        m.VertexBuffer->Release();
        m.VertexBuffer = nullptr;
    }
    return 1;
}

int32_t MDL_OnResetAll() {
    for (int32_t i = 0; i < TheMDLModels.Count; ++i) {
        ActorModel& m = TheMDLModels.Records[i];
        if (!m.Used || m.ShaderPath <= 1)
            continue;
        // Without one the model keeps its size and draws nothing; the next reset tries again.
        if (SUCCEEDED(qx::cpuBuffer(UINT(m.ShaderPath), m.VertexBuffer)))
            m.ShaderPath = 0;
    }
    return 1;
}

int32_t MDL_Delete(ActorModel* model) {
    if (!model || !model->Used)
        return 1;
    if (model->VertexBuffer)
        model->VertexBuffer->Release();
    if (model->TextureImage != model->FileImage)
        std::free(model->TextureImage);
    std::free(model->FileImage);
    std::free(model->VertexBones);
    std::free(model->FilePath);
    for (int32_t i = 0; model->Sequences && i < model->SequenceCount; ++i)
        std::free(model->Sequences[i].Label);
    std::free(model->Sequences);
    for (MDLTexture* t : model->Textures)
        std::free(t);
    model->Textures.Clear();
    std::free(model->Meshes);
    for (MDLSequenceGroup* g : model->SequenceGroups) {
        std::free(g->Data);
        std::free(g);
    }
    model->SequenceGroups.Clear();
    std::free(model->SourceVertices);
    std::free(model->SkinnedVertices);
    delete model->File;
    int32_t index = model->Index;
    *model = ActorModel{};
    model->Index = index;
    qx::TheMDLModels.Freed(index);
    qx::modelsByPath.Drop(index);
    return 1;
}
