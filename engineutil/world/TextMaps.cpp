#include "TextMaps.h"

#include "TangentFrames.h"
#include "TextMapMaterials.h"

#include "device/DeviceState.h"
#include "device/Paths.h"
#include "device/QxDevice.h"
#include "models/Culling.h"
#include "resources/Textures.h"

#include "D3DXMesh.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace qx {

TextMapLists TheTextMaps;

namespace {

// 16-bit indices reach no further.
constexpr int64_t kLargestSurface = 65536;
// The fewest characters a vertex tuple can take: "(" and eight one-digit numbers.
constexpr int64_t kSmallestVertexText = 16;

// Reads the map text; no step moves past its end.
class TextCursor {
public:
    explicit TextCursor(std::string_view text) : text_(text), at_(0) {}

    bool AtEnd() const { return at_ >= text_.size(); }
    int64_t Remaining() const { return int64_t(text_.size() - std::min(at_, text_.size())); }
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

    // Moves past the next occurrence of what; false (at the end) when there is none.
    bool SkipPast(std::string_view what) {
        const size_t found = text_.find(what, std::min(at_, text_.size()));
        at_ = found == std::string_view::npos ? text_.size() : found + what.size();
        return found != std::string_view::npos;
    }

    // Blanks and line ends, one comment, blanks and line ends again.
    void SkipBlanks() {
        skipSpace();
        if (text_.substr(std::min(at_, text_.size())).starts_with("//"))
            SkipPast("\n");
        else if (text_.substr(std::min(at_, text_.size())).starts_with("/*"))
            SkipPast("*/");
        skipSpace();
    }

    bool QuotedText(std::string& out) {
        if (Peek() != '"')
            return false;
        const size_t end = text_.find('"', at_ + 1);
        if (end == std::string_view::npos)
            return false;
        out.assign(text_.substr(at_ + 1, end - at_ - 1));
        at_ = end + 1;
        return true;
    }

    // A decimal count from 0 to largest.
    bool Count(int64_t& out, int64_t largest) {
        const char* first = text_.data() + std::min(at_, text_.size());
        const auto [end, error] = std::from_chars(first, text_.data() + text_.size(), out);
        if (error != std::errc() || out < 0 || out > largest)
            return false;
        at_ += size_t(end - first);
        return true;
    }

    bool Number(float& out) {
        const char* first = text_.data() + std::min(at_, text_.size());
        const auto [end, error] = std::from_chars(first, text_.data() + text_.size(), out);
        if (error != std::errc())
            return false;
        at_ += size_t(end - first);
        return true;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void skipSpace() {
        while (!AtEnd() && isSpace(text_[at_]))
            ++at_;
    }

    std::string_view text_;
    size_t at_;
};

// Read in pieces (a map may come through a pipe) into the text, which throws when memory runs
// out: a stream's copy into a string stream stops quietly then, as if the file were shorter.
bool readWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.clear();
    char piece[1 << 14];
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        text.append(piece, size_t(in.gcount()));
    return !in.bad();
}

// Fails with the reason where the map breaks its syntax or its limits.
class MapReader {
public:
    explicit MapReader(std::string_view text) : cursor_(text) {}

    const char* Read(std::vector<D3_Model>& models) {
        while (cursor_.SkipPast("model {")) {
            D3_Model& model = models.emplace_back();
            int64_t surfaces = 0;
            cursor_.SkipBlanks();
            if (!cursor_.QuotedText(model.Name))
                return "a model without its quoted name";
            cursor_.SkipBlanks();
            if (!cursor_.Count(surfaces, cursor_.Remaining()))
                return "a bad surface count";
            for (int64_t s = 0; s < surfaces; ++s)
                if (const char* fault = readSurface(model.Surfaces.emplace_back()))
                    return fault;
        }
        return nullptr;
    }

private:
    const char* readSurface(D3_Surface& surface) {
        int64_t vertices = 0, indices = 0;
        if (!cursor_.SkipPast("{"))
            return "fewer surfaces than counted";
        cursor_.SkipBlanks();
        if (!cursor_.QuotedText(surface.MaterialName))
            return "a surface without its quoted material";
        cursor_.SkipBlanks();
        if (!cursor_.Count(vertices, std::min(kLargestSurface,
                                              cursor_.Remaining() / kSmallestVertexText)))
            return "a bad vertex count";
        cursor_.SkipBlanks();
        if (!cursor_.Count(indices, cursor_.Remaining()) || indices % 3 != 0)
            return "a bad index count";
        surface.Vertices.resize(size_t(vertices));
        for (D3_Vertex& v : surface.Vertices)
            if (!readVertex(v))
                return "a broken vertex";
        if (vertices > 0 && !cursor_.SkipPast(")"))
            return "a broken vertex";
        surface.Indices.resize(size_t(indices));
        for (uint16_t& index : surface.Indices) {
            int64_t value = 0;
            cursor_.SkipBlanks();
            if (!cursor_.Count(value, vertices - 1))
                return "an index outside its surface's vertices";
            index = uint16_t(value);
        }
        return nullptr;
    }

    // "(" x y z s t nx ny nz
    bool readVertex(D3_Vertex& v) {
        float* fields[8] = {&v.X, &v.Y, &v.Z, &v.S, &v.T, &v.NX, &v.NY, &v.NZ};
        if (!cursor_.SkipPast("("))
            return false;
        for (float* field : fields) {
            cursor_.SkipBlanks();
            if (!cursor_.Number(*field))
                return false;
        }
        return true;
    }

    TextCursor cursor_;
};

bool isMaterialFile(const std::filesystem::path& file) {
    return strcasecmp(file.extension().string().c_str(), ".mtr") == 0;
}

// The folder's .mtr files, listed through the system: the C++ library's listing ends the
// process when memory runs out while it lists.
std::vector<std::filesystem::path> materialFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::filesystem::path file = folder / entry->d_name;
        struct stat info;
        if (isMaterialFile(file) && ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Appends the texts all or, when memory runs out, none.
void loadMaterialFiles(const std::string& directory) {
    std::vector<D3_MaterialFile> texts;
    for (const std::filesystem::path& file :
         materialFilesIn(ResolvePath((directory + "materials").c_str()))) {
        D3_MaterialFile loaded;
        if (!readWholeFile(file.string(), loaded.Text))
            continue;
        loaded.FileName = file.filename().string();
        loaded.Index = int32_t(TheTextMaps.MaterialFiles.size() + texts.size());
        texts.push_back(std::move(loaded));
    }
    TheTextMaps.MaterialFiles.insert(TheTextMaps.MaterialFiles.end(),
                                     std::make_move_iterator(texts.begin()),
                                     std::make_move_iterator(texts.end()));
}

// The material of that name, made from its body the first time it is named.
int32_t findMaterial(const std::string& name, MaterialBodies& bodies, MapTextures& textures) {
    if (auto known = TheTextMaps.MaterialsByName.find(name); known != TheTextMaps.MaterialsByName.end())
        return known->second;
    D3_Material material;
    material.Index = int32_t(TheTextMaps.Materials.size());
    material.Name = name;
    MaterialMaps maps = bodies.Of(name);
    material.DiffuseMap = std::move(maps.Diffuse);
    material.SpecularMap = std::move(maps.Specular);
    material.BumpMap = std::move(maps.Bump);
    const auto mapOf = [&](const std::string& named, const char* defaultSuffix) {
        return named.empty() ? textures.Named(name, defaultSuffix) : textures.Named(named);
    };
    material.DiffuseTexture = mapOf(material.DiffuseMap, "_d.tga");
    material.BumpTexture = mapOf(material.BumpMap, "_local.tga");
    material.SpecularTexture = mapOf(material.SpecularMap, "_s.tga");
    // A name is known only with its material in the list: a failed step leaves neither.
    TheTextMaps.Materials.push_back(std::move(material));
    try {
        TheTextMaps.MaterialsByName.emplace(name, TheTextMaps.Materials.back().Index);
    } catch (...) {
        TheTextMaps.Materials.pop_back();
        throw;
    }
    return TheTextMaps.Materials.back().Index;
}

void computeBumpVertices(D3_Surface& surface) {
    static constexpr float kThreshold[3] = {0.000001f, 0.000001f, 0.0001f};
    std::vector<TangentFrameVertex> frames(surface.Vertices.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const D3_Vertex& v = surface.Vertices[i];
        frames[i].Position = {v.X, v.Y, v.Z};
        frames[i].U = v.S;
        frames[i].V = v.T;
        frames[i].Normal = {v.NX, v.NY, v.NZ};
    }
    ComputeTangentFrames(frames, surface.Indices.data(), surface.Indices.size() / 3, kThreshold);
    surface.BumpVertices.resize(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const TangentFrameVertex& f = frames[i];
        surface.BumpVertices[i] = {f.Position.x, f.Position.y, f.Position.z, f.Normal.x,
                                   f.Normal.y,   f.Normal.z,   f.Tangent.x,  f.Tangent.y,
                                   f.Tangent.z,  f.Binormal.x, f.Binormal.y, f.Binormal.z,
                                   f.Cross.x,    f.Cross.y,    f.Cross.z,    f.U,
                                   f.V};
    }
}

void computeBoundingSphere(D3_Surface& surface) {
    surface.Centre = {0, 0, 0};
    surface.Radius = 0;
    if (!surface.Vertices.empty())
        D3DXComputeBoundingSphere(reinterpret_cast<const D3DXVECTOR3*>(&surface.Vertices[0].X),
                                  DWORD(surface.Vertices.size()), sizeof(D3_Vertex),
                                  &surface.Centre, &surface.Radius);
}

} // namespace

void ReleaseTextMaps() {
    TheTextMaps = TextMapLists{};
}

} // namespace qx

using qx::TheTextMaps;

int32_t D3_Load(const char* path, const char* directory) {
    if (!path || !directory) {
        AddLog("D3 MAP : D3_Load : a map file and its folder are needed");
        return 0;
    }
    std::string text;
    if (!qx::readWholeFile(qx::ResolvePath(path), text)) {
        AddLog("D3 MAP : D3_Load : can't open the map => %s", path);
        return 0;
    }
    std::vector<qx::D3_Model> models;
    if (const char* fault = qx::MapReader(text).Read(models)) {
        AddLog("D3 MAP : D3_Load : the map is refused, %s => %s", fault, path);
        return 0;
    }
    qx::loadMaterialFiles(directory);
    std::vector<std::string> named; // those not made yet, searched for together
    for (const qx::D3_Model& model : models)
        for (const qx::D3_Surface& surface : model.Surfaces)
            if (!TheTextMaps.MaterialsByName.count(surface.MaterialName))
                named.push_back(surface.MaterialName);
    qx::MaterialBodies bodies(named);
    qx::MapTextures textures(directory, "D3_Load");
    for (qx::D3_Model& model : models)
        for (qx::D3_Surface& surface : model.Surfaces) {
            surface.MaterialIndex = qx::findMaterial(surface.MaterialName, bodies, textures);
            qx::computeBumpVertices(surface);
        }
    textures.TellProblems();
    // All the map's models or, when memory runs out, none.
    TheTextMaps.Models.insert(TheTextMaps.Models.end(), std::make_move_iterator(models.begin()),
                              std::make_move_iterator(models.end()));
    for (qx::D3_Model& model : TheTextMaps.Models)
        for (qx::D3_Surface& surface : model.Surfaces)
            qx::computeBoundingSphere(surface);
    return 1;
}

int32_t D3_FindMaterial(const char* name, const char* directory) {
    if (!name) {
        AddLog("D3 MAP : D3_FindMaterial : no material name given");
        return -1;
    }
    qx::MaterialBodies bodies({name});
    qx::MapTextures textures(directory ? directory : "", "D3_FindMaterial");
    const int32_t index = qx::findMaterial(name, bodies, textures);
    textures.TellProblems();
    return index;
}

int32_t D3_PrecomputeBumpInfo(const D3_Vertex* vertices, const uint16_t* indices,
                              D3_BumpVertex* bumpVertices, int32_t vertexCount,
                              int32_t indexCount) {
    const bool sized = vertexCount >= 0 && indexCount >= 0 && vertices && bumpVertices &&
                       (indices || indexCount < 3);
    const int32_t used = sized ? indexCount / 3 * 3 : 0;
    if (!sized || std::any_of(indices, indices + used,
                              [&](uint16_t i) { return int32_t(i) >= vertexCount; })) {
        AddLog("D3 MAP : D3_PrecomputeBumpInfo : the indices don't fit the %d vertices",
               vertexCount);
        return 0;
    }
    qx::D3_Surface surface;
    surface.Vertices.assign(vertices, vertices + vertexCount);
    surface.Indices.assign(indices, indices + used);
    qx::computeBumpVertices(surface);
    std::copy(surface.BumpVertices.begin(), surface.BumpVertices.end(), bumpVertices);
    return 1;
}

int32_t D3_RenderAll() {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device)
        return 0;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (const qx::D3_Model& model : TheTextMaps.Models)
        for (const qx::D3_Surface& surface : model.Surfaces) {
            if (surface.Indices.empty() ||
                !qx::IsSphereInFrustum(&surface.Centre, &surface.Radius, &identity))
                continue;
            const bool known = surface.MaterialIndex >= 0 &&
                               surface.MaterialIndex < int32_t(TheTextMaps.Materials.size());
            TextureFactory_ApplyTexture(
                0, known ? TheTextMaps.Materials[size_t(surface.MaterialIndex)].DiffuseTexture : 0);
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(surface.Vertices.size()),
                                           UINT(surface.Indices.size() / 3),
                                           surface.Indices.data(), D3DFMT_INDEX16,
                                           surface.Vertices.data(), sizeof(D3_Vertex));
        }
    return 1;
}
