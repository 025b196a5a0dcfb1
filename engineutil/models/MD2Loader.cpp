#include "MD2Models.h"
#include "Md2File.h"
#include "ModelFile.h"
#include "ModelMemory.h"

#include "device/DeviceState.h"
#include "device/NameIndex.h"
#include "device/Paths.h"
#include "device/QxDevice.h"
#include "resources/Textures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace qx {

Table<ActorModel2> TheMD2Models;

namespace {

// The models in use by FilePath.
NameIndex modelsByPath{NameIndex::Case::Exact, [](int32_t index) -> const char* {
                           const ActorModel2* m = TheMD2Models.InUse(index);
                           return m ? m->FilePath : nullptr;
                       }};

constexpr size_t kPathSize = 256;

char* copyPath(const char* path) {
    char* copy = allocate<char>(kPathSize);
    if (copy)
        std::snprintf(copy, kPathSize, "%s", path);
    return copy;
}

void logOutOfMemory(const char* path) {
    AddLog("MD2 SYSTEM : %s couldn't be loaded: out of memory", path);
}

// A frame the device made no buffer for refuses the model: it would never be drawn.
void logRefusal(const char* path, HRESULT hr) {
    if (hr == E_OUTOFMEMORY)
        logOutOfMemory(path);
    else
        AddLog("MD2 SYSTEM : %s couldn't be loaded: no vertex buffer for a frame (%d)", path,
               int(hr));
}

void loadSkin(ActorModel2& m, const Md2FileData& file, const char* path) {
    std::string found;
    FindFile(file.SkinName.c_str(), found, path);
    m.SkinTexture = std::max(TextureFactory_LoadTextureFromFile(found.c_str(), "", -1, -1, 0, 0, 0), 0);
    if (m.SkinTexture)
        AddLog("MD2 SYSTEM : Model texture %s loaded.", found.c_str());
    else
        AddLog("MD2 SYSTEM : Texture %s not found in any working directory or couldn't be loaded.",
               found.c_str());
}

// What every frame shares: per triangle corner (in file order) its file vertex and a vertex
// with u, v and the normal set, and each vertex the triangles use, once: only they bound a frame.
struct CornerLayout {
    std::vector<ActorVertex> Template;
    std::vector<uint16_t> Vertex;
    std::vector<uint16_t> Used;
};

CornerLayout cornerLayout(const Md2FileData& file) {
    CornerLayout layout;
    layout.Template.reserve(file.Triangles.size() * 3);
    layout.Vertex.reserve(file.Triangles.size() * 3);
    std::vector<bool> used(size_t(file.VertexCount), false);
    for (const Md2Triangle& t : file.Triangles)
        for (int k = 0; k < 3; ++k) {
            const Md2TexCoord& c = file.TexCoords[t.TexCoord[k]];
            layout.Template.push_back({0, 0, 0, 1, 0, 0, float(c.S) / float(file.SkinWidth),
                                       float(c.T) / float(file.SkinHeight)});
            layout.Vertex.push_back(t.Vertex[k]);
            used[t.Vertex[k]] = true;
        }
    for (size_t v = 0; v < used.size(); ++v)
        if (used[v])
            layout.Used.push_back(uint16_t(v));
    return layout;
}

// Decodes the frame's used vertices into vertices (3 floats per file vertex) and bounds them.
void decodeFrame(const Md2FrameData& frame, const CornerLayout& layout, float* vertices, MD2Frame& out) {
    D3DXVECTOR3 lo(10000, 10000, 10000), hi(-10000, -10000, -10000);
    for (uint16_t v : layout.Used) {
        float* p = vertices + 3 * size_t(v);
        DecodeMd2Vertex(frame, v, p);
        lo = {std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2])};
        hi = {std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2])};
    }
    out.BoxMin = lo;
    out.BoxMax = hi;
    out.SphereCentre = (lo + hi) * 0.5f;
    D3DXVECTOR3 half = lo - out.SphereCentre;
    out.SphereRadius = D3DXVec3Length(&half);
}

// The frame's corners written straight into a new managed buffer; the device's answer.
HRESULT frameBuffer(MD2Frame& frame, const ActorModel2& m, const CornerLayout& layout,
                    const float* vertices) {
    UINT bytes = UINT(layout.Template.size() * sizeof(ActorVertex));
    HRESULT hr = CurrentDevice()->CreateVertexBuffer(
        bytes, DWORD(m.VertexUsage) | D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &frame.VertexBuffer);
    BYTE* data = nullptr;
    if (FAILED(hr) || FAILED(hr = frame.VertexBuffer->Lock(0, 0, &data, 0)))
        return hr;
    auto* out = reinterpret_cast<ActorVertex*>(data);
    for (size_t i = 0; i < layout.Template.size(); ++i) {
        const float* p = vertices + 3 * size_t(layout.Vertex[i]);
        out[i] = layout.Template[i];
        out[i].X = p[0], out[i].Y = p[1], out[i].Z = p[2];
    }
    return frame.VertexBuffer->Unlock();
}

// The software path's corner positions of one frame.
float* framePositions(const CornerLayout& layout, const float* vertices) {
    auto* positions = allocate<float>(layout.Vertex.size() * 3);
    if (positions)
        for (size_t i = 0; i < layout.Vertex.size(); ++i)
            std::memcpy(positions + 3 * i, vertices + 3 * size_t(layout.Vertex[i]), 3 * sizeof(float));
    return positions;
}

// Every frame gets its buffer (or, on the software path, its positions), or the model none:
// E_OUTOFMEMORY, or the device's answer for a buffer it did not make.
HRESULT buildFrames(ActorModel2& m, const Md2FileData& file) {
    const CornerLayout layout = cornerLayout(file);
    const bool shaderPath = MD2ShaderPathAvailable();
    if (shaderPath)
        m.VertexUsage = HardwareVertexShaders() ? 0 : int32_t(D3DUSAGE_SOFTWAREPROCESSING);
    m.Frames = allocate<MD2Frame>(file.Frames.size());
    if (!m.Frames)
        return E_OUTOFMEMORY;
    std::vector<float> vertices(size_t(file.VertexCount) * 3);
    for (size_t f = 0; f < file.Frames.size(); ++f) {
        MD2Frame& frame = m.Frames[f];
        decodeFrame(file.Frames[f], layout, vertices.data(), frame);
        if (shaderPath) {
            if (HRESULT hr = frameBuffer(frame, m, layout, vertices.data()); FAILED(hr))
                return hr;
        } else if (!(frame.Positions = framePositions(layout, vertices.data()))) {
            return E_OUTOFMEMORY;
        }
    }
    if (shaderPath)
        return S_OK;
    m.SoftwareVertices = allocate<ActorVertex>(layout.Template.size());
    if (!m.SoftwareVertices)
        return E_OUTOFMEMORY;
    std::memcpy(m.SoftwareVertices, layout.Template.data(),
                layout.Template.size() * sizeof(ActorVertex));
    return S_OK;
}

std::string withoutTrailingDigits(const char* name) {
    std::string prefix = name;
    while (!prefix.empty() && prefix.back() >= '0' && prefix.back() <= '9')
        prefix.pop_back();
    return prefix;
}

// Runs of frames sharing a name prefix. Every run after the first starts one frame after the
// frame that ended the one before; callers' frame numbers depend on exactly this grouping.
bool groupAnimations(ActorModel2& m, const Md2FileData& file) {
    std::vector<MD2Animation> runs;
    std::string prefix = withoutTrailingDigits(file.Frames[0].Name);
    int32_t first = 0;
    int32_t count = int32_t(file.Frames.size());
    for (int32_t i = 0; i < count; ++i) {
        const char* name = file.Frames[size_t(i)].Name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0 && i != count - 1)
            continue;
        MD2Animation run{};
        std::snprintf(run.Name, sizeof run.Name, "%s", prefix.c_str());
        run.First = first;
        run.Last = i;
        runs.push_back(run);
        first = i + 1;
        prefix = withoutTrailingDigits(name);
    }
    m.Animations = allocate<MD2Animation>(runs.size());
    if (!m.Animations)
        return false;
    std::memcpy(m.Animations, runs.data(), runs.size() * sizeof(MD2Animation));
    m.AnimationCount = int32_t(runs.size());
    return true;
}

bool fill(ActorModel2& m, const char* path, int32_t useModelTextures) {
    ModelFileImage image;
    if (!ReadModelFile(path, image)) {
        if (image.OutOfMemory)
            logOutOfMemory(path);
        else
            AddLog("MD2 SYSTEM : %s file not found or can't have access to it", path);
        return false;
    }
    m.FileImage = image.Data;
    m.Header = image.Data;
    Md2FileData file;
    std::string refusal;
    if (!ReadMd2File({image.Data, image.Size}, file, refusal)) {
        if (refusal == "bad Ident")
            AddLog("MD2 SYSTEM : %s couldn't be loaded because it wasn't a MD2 format (bad Ident)", path);
        else
            AddLog("MD2 SYSTEM : %s couldn't be loaded because it is damaged (%s)", path, refusal.c_str());
        return false;
    }
    m.TriangleCount = int32_t(file.Triangles.size());
    m.FrameCount = int32_t(file.Frames.size());
    m.SkinTexture = 0;
    if (file.SkinCount != 0 && useModelTextures)
        loadSkin(m, file, path);
    AddLog("MD2 SYSTEM : Generating and filling vertex buffers.");
    HRESULT hr = buildFrames(m, file);
    if (SUCCEEDED(hr) && !groupAnimations(m, file))
        hr = E_OUTOFMEMORY;
    if (FAILED(hr)) {
        logRefusal(path, hr);
        return false;
    }
    AddLog("MD2 SYSTEM : %s succesfully loaded. %d triangles, %d animations", path,
           m.TriangleCount, m.AnimationCount);
    return true;
}

// The reader's and the loader's own containers throw when memory runs out, as may the skin's
// loading: that refuses the model like any allocation that fails.
bool fillOrRefuse(ActorModel2& m, const char* path, int32_t useModelTextures) {
    try {
        return fill(m, path, useModelTextures);
    } catch (const std::bad_alloc&) {
        logOutOfMemory(path);
        return false;
    }
}

} // namespace

ActorModel2* UsedMD2Model(int32_t index) {
    return TheMD2Models.InUse(index);
}

int32_t AllocMD2Model() {
    int32_t index = TheMD2Models.Take();
    if (index >= 0)
        TheMD2Models.Records[index].Index = index;
    return index;
}

int32_t FindMD2Model(const char* path) {
    return modelsByPath.Lowest(path);
}

int32_t LoadMD2Model(const char* path, int32_t useModelTextures) {
    int32_t index = AllocMD2Model();
    if (index < 0) {
        logOutOfMemory(path);
        return -1;
    }
    ActorModel2& m = TheMD2Models.Records[index];
    m.FilePath = copyPath(path);
    m.PathCopy = copyPath(path);
    m.Used = 1;
    AddLog("MD2 SYSTEM : Loading %s file.", path);
    const bool kept = m.FilePath && m.PathCopy && modelsByPath.Touch(index);
    if (!kept)
        logOutOfMemory(path);
    if (!kept || !fillOrRefuse(m, path, useModelTextures)) {
        MD2_Delete(&m);
        return -1;
    }
    return index;
}

void UnloadAllMD2Models() {
    for (int32_t i = 0; i < TheMD2Models.Count; ++i)
        MD2_Delete(&TheMD2Models.Records[i]);
    TheMD2Models.Free();
    modelsByPath.Clear();
}

} // namespace qx

int32_t MD2_Delete(ActorModel2* model) {
    if (!model || !model->Used)
        return 1;
    std::free(model->Animations);
    std::free(model->FilePath);
    std::free(model->PathCopy);
    std::free(model->SoftwareVertices);
    for (int32_t f = 0; model->Frames && f < model->FrameCount; ++f) {
        if (model->Frames[f].VertexBuffer)
            model->Frames[f].VertexBuffer->Release();
        std::free(model->Frames[f].Positions);
    }
    std::free(model->Frames);
    std::free(model->FileImage);
    int32_t index = model->Index;
    *model = ActorModel2{};
    model->Index = index;
    qx::TheMD2Models.Freed(index);
    qx::modelsByPath.Drop(index);
    return 1;
}
