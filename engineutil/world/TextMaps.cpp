#include "TextMaps.h"

#include "TangentFrames.h"

#include "device/DeviceState.h"
#include "device/Paths.h"
#include "device/QxDevice.h"
#include "models/Culling.h"
#include "resources/Textures.h"

#include "D3DXMesh.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx {

TextMapLists TheTextMaps;

namespace {

// 16-bit indices reach no further.
constexpr int64_t kLargestSurface = 65536;
// The fewest characters a vertex tuple can take: "(" and eight one-digit numbers.
constexpr int64_t kSmallestVertexText = 16;

// Reads map and material texts; no step moves past the end of the text.
class TextCursor {
public:
    explicit TextCursor(std::string_view text, size_t at = 0) : text_(text), at_(at) {}

    bool AtEnd() const { return at_ >= text_.size(); }
    int64_t Remaining() const { return int64_t(text_.size() - std::min(at_, text_.size())); }
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    size_t Position() const { return at_; }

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

    std::string_view Word() {
        const size_t start = at_;
        while (!AtEnd() && !isSpace(text_[at_]))
            ++at_;
        return text_.substr(start, at_ - start);
    }

    // The rest of the line without its leading and trailing blanks.
    std::string_view RestOfLine() {
        while (!AtEnd() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
        const size_t start = at_;
        while (!AtEnd() && text_[at_] != '\n')
            ++at_;
        std::string_view line = text_.substr(start, at_ - start);
        while (!line.empty() && isSpace(line.back()))
            line.remove_suffix(1);
        return line;
    }

    // Past the "}" that closes the block opened at the cursor's "{".
    void SkipBlock() {
        int depth = 0;
        for (; !AtEnd(); ++at_) {
            depth += text_[at_] == '{' ? 1 : text_[at_] == '}' ? -1 : 0;
            if (depth == 0) {
                ++at_;
                return;
            }
        }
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

bool readWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = std::move(bytes).str();
    return true;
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

void loadMaterialFiles(const std::string& directory) {
    std::error_code error;
    const std::filesystem::path folder = ResolvePath((directory + "materials").c_str());
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && isMaterialFile(entry.path()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        D3_MaterialFile loaded;
        if (!readWholeFile(file.string(), loaded.Text))
            continue;
        loaded.FileName = file.filename().string();
        loaded.Index = int32_t(TheTextMaps.MaterialFiles.size());
        TheTextMaps.MaterialFiles.push_back(std::move(loaded));
    }
}

// Where a name first occurs in the material texts: the file's position in MaterialFiles, -1
// for none, and the name's first character in it.
struct Occurrence {
    int32_t File = -1;
    size_t At = 0;
};

Occurrence firstOccurrence(const std::string& name) {
    for (const D3_MaterialFile& file : TheTextMaps.MaterialFiles)
        if (const size_t found = file.Text.find(name); found != std::string::npos)
            return {file.Index, found};
    return {};
}

// The first occurrences of many names in the material texts, found in one pass over them
// (Aho-Corasick): a map may name thousands of materials, and looking for each through every
// text would cost the names times the texts.
class FirstOccurrences {
public:
    explicit FirstOccurrences(const std::vector<std::string>& names) : nodes_(1) {
        for (const std::string& name : names)
            if (slots_.emplace(name, places_.size()).second) {
                places_.emplace_back();
                add(name, int32_t(places_.size() - 1));
            }
        link();
        for (const D3_MaterialFile& file : TheTextMaps.MaterialFiles)
            scan(file);
    }

    Occurrence Of(const std::string& name) const {
        auto slot = slots_.find(name);
        return slot == slots_.end() ? firstOccurrence(name) : places_[slot->second];
    }

private:
    struct Node {
        std::vector<std::pair<uint8_t, int32_t>> Children;
        int32_t Fail = 0;
        int32_t Output = -1; // the nearest node down the fail links that ends a name
        int32_t Name = -1;   // the name ending here
        int32_t Depth = 0;
    };

    int32_t child(int32_t node, uint8_t c) const {
        auto edge = edges_.find(uint64_t(node) << 8 | c);
        return edge == edges_.end() ? -1 : edge->second;
    }

    void add(const std::string& name, int32_t slot) {
        int32_t node = 0;
        for (char text : name) {
            const uint8_t c = uint8_t(text);
            int32_t next = child(node, c);
            if (next < 0) {
                next = int32_t(nodes_.size());
                nodes_.push_back({{}, 0, -1, -1, nodes_[size_t(node)].Depth + 1});
                nodes_[size_t(node)].Children.emplace_back(c, next);
                edges_.emplace(uint64_t(node) << 8 | c, next);
            }
            node = next;
        }
        nodes_[size_t(node)].Name = slot;
    }

    // Fail links breadth first: the longest proper suffix of a node's text that is a node.
    void link() {
        std::vector<int32_t> queue{0};
        for (size_t q = 0; q < queue.size(); ++q) {
            const int32_t node = queue[q];
            for (const auto& [c, next] : nodes_[size_t(node)].Children) {
                int32_t fail = nodes_[size_t(node)].Fail;
                while (node != 0 && fail != 0 && child(fail, c) < 0)
                    fail = nodes_[size_t(fail)].Fail;
                const int32_t target = node == 0 ? 0 : std::max(child(fail, c), 0);
                Node& n = nodes_[size_t(next)];
                n.Fail = target;
                n.Output = nodes_[size_t(target)].Name >= 0 ? target : nodes_[size_t(target)].Output;
                queue.push_back(next);
            }
        }
    }

    // Marks each name where it first ends. A name found before has had every name that ends
    // it found too, so the walk down the outputs stops there.
    void scan(const D3_MaterialFile& file) {
        if (nodes_[0].Name >= 0 && places_[size_t(nodes_[0].Name)].File < 0)
            places_[size_t(nodes_[0].Name)] = {file.Index, 0}; // the empty name
        int32_t node = 0;
        for (size_t i = 0; i < file.Text.size(); ++i) {
            const uint8_t c = uint8_t(file.Text[i]);
            while (node != 0 && child(node, c) < 0)
                node = nodes_[size_t(node)].Fail;
            node = std::max(child(node, c), 0);
            for (int32_t out = nodes_[size_t(node)].Name >= 0 ? node : nodes_[size_t(node)].Output;
                 out > 0; out = nodes_[size_t(out)].Output) {
                Occurrence& place = places_[size_t(nodes_[size_t(out)].Name)];
                if (place.File >= 0)
                    break;
                place = {file.Index, i + 1 - size_t(nodes_[size_t(out)].Depth)};
            }
        }
    }

    std::vector<Node> nodes_;
    std::unordered_map<uint64_t, int32_t> edges_; // node << 8 | byte -> node
    std::unordered_map<std::string, size_t> slots_;
    std::vector<Occurrence> places_;
};

// What a material's body names; empty where it names nothing.
struct MaterialMaps {
    std::string Diffuse, Specular, Bump;
};

MaterialMaps readMaterialBody(TextCursor body) {
    MaterialMaps maps;
    for (body.SkipBlanks(); !body.AtEnd() && body.Peek() != '}'; body.SkipBlanks()) {
        if (body.Peek() == '{') {
            body.SkipBlock(); // a stage: read and passed over
            continue;
        }
        const std::string_view key = body.Word();
        const std::string_view value = body.RestOfLine();
        if (key == "diffusemap")
            maps.Diffuse = value;
        else if (key == "specularmap")
            maps.Specular = value;
        else if (key == "bumpmap")
            maps.Bump = value;
    }
    return maps;
}

// The bodies of the materials a load names: each from the first material text naming the
// material, just past the "{" that follows the name. Each body is read once, however many
// names lead to it.
class MaterialBodies {
public:
    // The texts are searched for the names when a first body is asked for: a load whose
    // materials were all made before reads none of them.
    explicit MaterialBodies(std::vector<std::string> names)
        : names_(std::move(names)), braces_(TheTextMaps.MaterialFiles.size()) {}

    MaterialMaps Of(const std::string& name) {
        if (!occurrences_)
            occurrences_.emplace(names_);
        const Occurrence at = occurrences_->Of(name);
        if (at.File < 0)
            return {};
        const std::vector<size_t>& braces = bracesOf(size_t(at.File));
        auto brace = std::lower_bound(braces.begin(), braces.end(), at.At + name.size());
        if (brace == braces.end())
            return {};
        auto [known, added] = read_.emplace(std::make_pair(at.File, *brace + 1), MaterialMaps{});
        if (added)
            known->second =
                readMaterialBody(TextCursor(TheTextMaps.MaterialFiles[size_t(at.File)].Text, *brace + 1));
        return known->second;
    }

private:
    // Where the text's "{" are, gathered when a body is first read from it.
    const std::vector<size_t>& bracesOf(size_t file) {
        std::optional<std::vector<size_t>>& braces = braces_[file];
        if (!braces) {
            const std::string& text = TheTextMaps.MaterialFiles[file].Text;
            braces.emplace();
            for (size_t i = 0; i < text.size(); ++i)
                if (text[i] == '{')
                    braces->push_back(i);
        }
        return *braces;
    }

    std::vector<std::string> names_;
    std::optional<FirstOccurrences> occurrences_;
    std::vector<std::optional<std::vector<size_t>>> braces_; // per material text
    std::map<std::pair<int32_t, size_t>, MaterialMaps> read_;
};

int32_t loadMap(const std::string& directory, const std::string& named,
                const std::string& material, const char* defaultSuffix) {
    const std::string path = directory + (named.empty() ? material + defaultSuffix : named);
    return TextureFactory_LoadTextureFromFile(path.c_str(), path.c_str(), -1, -1, 0, 0, 0);
}

// The material of that name, made from its body the first time it is named.
int32_t findMaterial(const std::string& name, const char* directory, MaterialBodies& bodies) {
    if (auto known = TheTextMaps.MaterialsByName.find(name); known != TheTextMaps.MaterialsByName.end())
        return known->second;
    D3_Material material;
    material.Index = int32_t(TheTextMaps.Materials.size());
    material.Name = name;
    const MaterialMaps maps = bodies.Of(name);
    material.DiffuseMap = maps.Diffuse;
    material.SpecularMap = maps.Specular;
    material.BumpMap = maps.Bump;
    const std::string folder = directory ? directory : "";
    material.DiffuseTexture = loadMap(folder, material.DiffuseMap, material.Name, "_d.tga");
    material.BumpTexture = loadMap(folder, material.BumpMap, material.Name, "_local.tga");
    material.SpecularTexture = loadMap(folder, material.SpecularMap, material.Name, "_s.tga");
    TheTextMaps.MaterialsByName.emplace(name, material.Index);
    TheTextMaps.Materials.push_back(std::move(material));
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
    for (qx::D3_Model& model : models)
        for (qx::D3_Surface& surface : model.Surfaces) {
            surface.MaterialIndex = qx::findMaterial(surface.MaterialName, directory, bodies);
            qx::computeBumpVertices(surface);
        }
    std::move(models.begin(), models.end(), std::back_inserter(TheTextMaps.Models));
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
    return qx::findMaterial(name, directory, bodies);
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
