#include "Import3ds.h"

#include "Import3dsScan.h"
#include "device/DeviceState.h"
#include "device/Log.h"
#include "device/Paths.h"
#include "device/QxDevice.h"

#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {

Import3dsOptions TheImport3dsOptions;

namespace {

constexpr uint32_t kMaxVertices = 64000;
constexpr uint32_t kMaxFaces = 64000;
constexpr uint64_t kMaxFileBytes = 64u << 20;
constexpr DWORD kImportFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct ImportVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    float U, V;
};
static_assert(sizeof(ImportVertex) == 32);

// Load3DS hands materials back in the caller's safe array, Load3DS_C in an array of its own;
// the two also differ in how swap mirrors and how objects without groups are numbered.
enum class Form { SafeArray, CArray };

struct Outputs {
    SAFEARRAY** SafeArray = nullptr;
    MAT3DSC** CArray = nullptr;
    int32_t* CCount = nullptr;
    D3DXVECTOR3* Centre = nullptr;
    float* Radius = nullptr;
    ID3DXBuffer** Adjacency = nullptr;
    ID3DXMesh** Mesh = nullptr;
};

struct MaterialRecord {
    D3DMATERIAL8 Material{};
    std::string TextureName;
    std::string ObjectName;
};

bool readWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(ResolvePath(path), std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    std::streamoff size = in.tellg();
    if (size < 0 || uint64_t(size) > kMaxFileBytes)
        return false;
    bytes.resize(size_t(size));
    in.seekg(0);
    return bool(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// The toolkit reading the checked image from memory.
class Toolkit {
public:
    explicit Toolkit(const std::vector<uint8_t>& image) : image_(image) {
        io_ = lib3ds_io_new(this, &Toolkit::error, &Toolkit::seek, &Toolkit::tell, &Toolkit::read,
                            &Toolkit::write);
        file_ = lib3ds_file_new();
        if (io_ && file_ && !lib3ds_file_read(file_, io_)) {
            lib3ds_file_free(file_);
            file_ = nullptr;
        }
    }
    ~Toolkit() {
        if (file_)
            lib3ds_file_free(file_);
        if (io_)
            lib3ds_io_free(io_);
    }
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    // The toolkit's meshes for the scanned objects, in file order, found by the names the
    // scan gave them. Empty when the two disagree.
    std::vector<Lib3dsMesh*> MeshesInFileOrder(const std::vector<Scan3dsObject>& objects) const {
        std::vector<Lib3dsMesh*> meshes(objects.size(), nullptr);
        for (Lib3dsMesh* m = file_ ? file_->meshes : nullptr; m; m = m->next) {
            const int64_t index = ImageObjectIndex(m->name);
            if (index < 0 || size_t(index) >= objects.size() || meshes[size_t(index)])
                return {};
            const Scan3dsObject& object = objects[size_t(index)];
            if (m->points != object.Vertices || m->faces != object.Faces || m->texels != object.TexCoords)
                return {};
            meshes[size_t(index)] = m;
        }
        if (std::find(meshes.begin(), meshes.end(), nullptr) != meshes.end())
            return {};
        return meshes;
    }

    // The toolkit's materials by name; the scan gave it one of each.
    std::unordered_map<std::string, Lib3dsMaterial*> MaterialsByName() const {
        std::unordered_map<std::string, Lib3dsMaterial*> byName;
        for (Lib3dsMaterial* m = file_ ? file_->materials : nullptr; m; m = m->next)
            byName.emplace(m->name, m);
        return byName;
    }

private:
    static Lib3dsBool error(void*) { return LIB3DS_FALSE; }
    static long seek(void* self, long offset, Lib3dsIoSeek origin) {
        auto* t = static_cast<Toolkit*>(self);
        long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? long(t->pos_) : long(t->image_.size());
        long to = base + offset;
        if (to < 0)
            return -1;
        t->pos_ = size_t(to);
        return 0;
    }
    static long tell(void* self) { return long(static_cast<Toolkit*>(self)->pos_); }
    static size_t read(void* self, void* buffer, size_t size) {
        auto* t = static_cast<Toolkit*>(self);
        size_t n = t->pos_ < t->image_.size() ? std::min(size, t->image_.size() - t->pos_) : 0;
        std::memcpy(buffer, t->image_.data() + t->pos_, n);
        t->pos_ += n;
        return n;
    }
    static size_t write(void*, const void*, size_t) { return 0; }

    const std::vector<uint8_t>& image_;
    size_t pos_ = 0;
    Lib3dsIo* io_ = nullptr;
    Lib3dsFile* file_ = nullptr;
};

D3DMATERIAL8 defaultMaterial() {
    D3DMATERIAL8 m{};
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {1, 1, 1, 1};
    return m;
}

// ".tif" in any letter case becomes ".jpg": the textures were converted, the names were not.
std::string textureNameOf(const char* name) {
    std::string text = name;
    size_t dot = text.rfind('.');
    if (dot != std::string::npos && text.size() - dot == 4) {
        std::string ext = text.substr(dot);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".tif")
            text.replace(dot + 1, 3, "jpg");
    }
    return text;
}

MaterialRecord recordOf(const Lib3dsMaterial& source, const std::string& objectName, size_t group,
                        size_t groupCount) {
    float a = source.transparency == 0 ? 1.0f : std::fabs(source.transparency);
    MaterialRecord r;
    r.Material.Diffuse = {source.diffuse[0], source.diffuse[1], source.diffuse[2], a};
    r.Material.Ambient = {source.ambient[0], source.ambient[1], source.ambient[2], a};
    r.Material.Specular = {source.specular[0], source.specular[1], source.specular[2], a};
    float s = source.self_ilpct;
    r.Material.Emissive = {s, s, s, a};
    r.Material.Power = source.shin_strength;
    if (source.texture1_map.name[0])
        r.TextureName = textureNameOf(source.texture1_map.name);
    if (!objectName.empty())
        r.ObjectName = groupCount > 1 ? objectName + "_" + std::to_string(group) : objectName;
    return r;
}

// One load: the scanned objects, the toolkit's meshes for them, and what is built.
class Import {
public:
    Import(Form form, bool swap, const std::vector<Scan3dsObject>& objects, const std::vector<Lib3dsMesh*>& meshes,
           std::unordered_map<std::string, Lib3dsMaterial*> materials)
        : form_(form), swap_(swap), objects_(objects), meshes_(meshes), materials_(std::move(materials)) {}

    // Builds the mesh; 0 as the load's result, nothing written to the outputs on a refusal.
    int32_t Run(const char* path, const Outputs& out) {
        uint64_t vertices = 0, faces = 0;
        for (const Scan3dsObject& o : objects_) {
            bases_.push_back(uint32_t(vertices));
            vertices += o.Vertices;
            faces += o.Faces;
        }
        if (vertices > kMaxVertices) {
            AddLog("MESH MANAGER 3DS LOADER : Can't load mesh that contains more than 64000 vertices . Try to "
                   "split it down in several smaller meshs.");
            return 0;
        }
        if (faces > kMaxFaces) {
            AddLog("MESH MANAGER 3DS LOADER : Can't load mesh that contains more than 64000 faces . Try to "
                   "split it down in several smaller meshs.");
            return 0;
        }
        if (faces == 0 || vertices == 0) {
            AddLog("MESH MANAGER 3DS LOADER : %s holds no faces to make a mesh of", path);
            return 0;
        }
        HRESULT hr = D3DXCreateMeshFVF(DWORD(faces), DWORD(vertices), D3DXMESH_MANAGED, kImportFvf,
                                       CurrentDevice(), &mesh_);
        if (FAILED(hr) || !writeVertices() || !writeFaces()) {
            AddLog("MESH MANAGER 3DS LOADER : Couldn't create the mesh of %s", path);
            release();
            return 0;
        }
        return finish(out);
    }

    ~Import() { release(); }

private:
    void release() {
        if (mesh_)
            mesh_->Release();
        mesh_ = nullptr;
    }

    ImportVertex* lockVertices() {
        BYTE* data = nullptr;
        return SUCCEEDED(mesh_->LockVertexBuffer(0, &data)) ? reinterpret_cast<ImportVertex*>(data) : nullptr;
    }

    bool writeVertices() {
        ImportVertex* v = lockVertices();
        if (!v)
            return false;
        bool warned = false;
        ProblemTally singular;
        for (size_t o = 0; o < objects_.size(); ++o) {
            const Lib3dsMesh& m = *meshes_[o];
            D3DXMATRIX inverse;
            bool transform = TheImport3dsOptions.ImportLocalMatrix && invertLocal(m, inverse);
            if (TheImport3dsOptions.ImportLocalMatrix && !transform)
                singular.Note(objects_[o].Name.c_str());
            if (m.texels == 0 && !warned) {
                AddLog("3DS LOADER : WARNING : The object hasn't any Texture Coordinates informations, you should "
                       "check your export settings.");
                warned = true;
            }
            for (uint32_t i = 0; i < m.points; ++i) {
                D3DXVECTOR3 p{m.pointL[i].pos[0], m.pointL[i].pos[1], m.pointL[i].pos[2]};
                if (transform)
                    D3DXVec3TransformCoord(&p, &p, &inverse);
                ImportVertex& out = v[bases_[o] + i];
                if (!swap_)
                    out.X = p.x, out.Y = p.y, out.Z = p.z;
                else
                    out.X = form_ == Form::CArray ? -p.x : p.x, out.Y = p.z, out.Z = p.y;
                out.U = m.texels ? m.texelL[i][0] : 0.0f;
                out.V = m.texels ? 1.0f - m.texelL[i][1] : 0.0f;
            }
        }
        if (singular.Count() > 0)
            AddLog("3DS LOADER : %d object(s) have a singular local matrix; their vertices stay as read: %s",
                   singular.Count(), singular.Names());
        D3DXComputeBoundingSphere(reinterpret_cast<D3DXVECTOR3*>(&v[0].X), mesh_->GetNumVertices(),
                                  sizeof(ImportVertex), &centre_, &radius_);
        mesh_->UnlockVertexBuffer();
        return true;
    }

    // The local matrix's rows are the toolkit's twelve values; a singular one is left out.
    static bool invertLocal(const Lib3dsMesh& m, D3DXMATRIX& inverse) {
        D3DXMATRIX local;
        D3DXMatrixIdentity(&local);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col)
                local.m[row][col] = m.matrix[row][col];
        return D3DXMatrixInverse(&inverse, nullptr, &local) != nullptr;
    }

    // Faces object by object; each material record names the faces written with its id, and
    // every face is written exactly once.
    bool writeFaces() {
        BYTE* indexData = nullptr;
        DWORD* attributes = nullptr;
        if (FAILED(mesh_->LockIndexBuffer(0, &indexData)) || FAILED(mesh_->LockAttributeBuffer(D3DLOCK_DISCARD, &attributes)))
            return false;
        indices_ = reinterpret_cast<uint16_t*>(indexData);
        attributes_ = attributes;
        uint32_t id = 0;
        for (size_t o = 0; o < objects_.size(); ++o) {
            const Scan3dsObject& object = objects_[o];
            const Lib3dsMesh& m = *meshes_[o];
            if (object.Groups.empty()) {
                uint32_t attribute = form_ == Form::CArray ? uint32_t(o) : id;
                for (uint32_t f = 0; f < m.faces; ++f)
                    writeFace(o, f, attribute);
                if (form_ == Form::SafeArray) {
                    records_.push_back({defaultMaterial(), "", object.Name});
                    ++id;
                }
                continue;
            }
            std::vector<bool> written(m.faces, false);
            for (size_t g = 0; g < object.Groups.size(); ++g) {
                const Scan3dsGroup& group = object.Groups[g];
                auto named = materials_.find(group.Material);
                Lib3dsMaterial* material = named == materials_.end() ? nullptr : named->second;
                records_.push_back(material ? recordOf(*material, object.Name, g, object.Groups.size())
                                            : MaterialRecord{defaultMaterial(), "", ""});
                for (uint16_t f : group.Faces)
                    if (!written[f]) {
                        writeFace(o, f, id);
                        written[f] = true;
                    }
                ++id;
            }
            if (std::find(written.begin(), written.end(), false) != written.end()) {
                records_.push_back({defaultMaterial(), "", ""});
                for (uint32_t f = 0; f < m.faces; ++f)
                    if (!written[f])
                        writeFace(o, f, id);
                ++id;
            }
        }
        mesh_->UnlockIndexBuffer();
        mesh_->UnlockAttributeBuffer();
        return true;
    }

    void writeFace(size_t object, uint32_t face, uint32_t attribute) {
        const Lib3dsFace& f = meshes_[object]->faceL[face];
        uint16_t base = uint16_t(bases_[object]);
        bool reverse = swap_ && form_ == Form::SafeArray;
        indices_[3 * written_] = uint16_t(base + f.points[0]);
        indices_[3 * written_ + 1] = uint16_t(base + f.points[reverse ? 2 : 1]);
        indices_[3 * written_ + 2] = uint16_t(base + f.points[reverse ? 1 : 2]);
        attributes_[written_] = attribute;
        ++written_;
    }

    int32_t finish(const Outputs& out) {
        std::vector<DWORD> adjacency(size_t(mesh_->GetNumFaces()) * 3);
        mesh_->GenerateAdjacency(0.0f, adjacency.data());
        handBackMaterials(out);
        D3DXVECTOR3 centre = centre_;
        if (TheImport3dsOptions.ImportCentre)
            centre = centreMesh();
        clean(adjacency);
        if (FAILED(D3DXComputeNormals(mesh_, adjacency.data())))
            AddLog("MESH MANAGER : Warning : couldn't compute normals for the 3ds mesh ");
        bool optimised = optimise(adjacency);
        if (out.Centre)
            *out.Centre = centre;
        if (out.Radius)
            *out.Radius = radius_;
        if (!optimised && form_ == Form::CArray) {
            *out.Mesh = nullptr;
            if (out.Adjacency)
                *out.Adjacency = nullptr;
            return 1;
        }
        if (out.Adjacency && SUCCEEDED(D3DXCreateBuffer(DWORD(adjacency.size() * sizeof(DWORD)), out.Adjacency)))
            std::memcpy((*out.Adjacency)->GetBufferPointer(), adjacency.data(), adjacency.size() * sizeof(DWORD));
        *out.Mesh = mesh_;
        mesh_ = nullptr;
        return 0;
    }

    D3DXVECTOR3 centreMesh() {
        ImportVertex* v = lockVertices();
        auto* first = reinterpret_cast<D3DXVECTOR3*>(&v[0].X);
        D3DXVECTOR3 lo, hi;
        D3DXComputeBoundingBox(first, mesh_->GetNumVertices(), sizeof(ImportVertex), &lo, &hi);
        D3DXVECTOR3 c{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
        for (DWORD i = 0; i < mesh_->GetNumVertices(); ++i)
            v[i].X -= c.x, v[i].Y -= c.y, v[i].Z -= c.z;
        D3DXComputeBoundingBox(first, mesh_->GetNumVertices(), sizeof(ImportVertex), &lo, &hi);
        mesh_->UnlockVertexBuffer();
        return {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    }

    // The adjacency is cleaned in place: cleaning keeps or drops faces, never adds any.
    void clean(std::vector<DWORD>& adjacency) {
        ID3DXMesh* cleaned = nullptr;
        if (SUCCEEDED(D3DXCleanMesh(mesh_, adjacency.data(), &cleaned, adjacency.data(), nullptr)) && cleaned) {
            release();
            mesh_ = cleaned;
            adjacency.resize(size_t(mesh_->GetNumFaces()) * 3);
            return;
        }
        AddLog("MESH MANAGER : Warning : Couldn't clean the mesh.");
    }

    // Compacts, sorts by attribute and orders for the vertex cache, into a new mesh.
    bool optimise(std::vector<DWORD>& adjacency) {
        constexpr DWORD kFlags = D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE;
        ID3DXMesh* optimised = nullptr;
        std::vector<DWORD> optimisedAdjacency(adjacency.size());
        if (FAILED(mesh_->CloneMeshFVF(D3DXMESH_MANAGED, mesh_->GetFVF(), CurrentDevice(), &optimised)))
            return false;
        if (FAILED(optimised->OptimizeInplace(kFlags, adjacency.data(), optimisedAdjacency.data(), nullptr, nullptr))) {
            optimised->Release();
            return false;
        }
        release();
        mesh_ = optimised;
        adjacency = std::move(optimisedAdjacency);
        return true;
    }

    void handBackMaterials(const Outputs& out) {
        if (form_ == Form::SafeArray)
            fillSafeArray(*out.SafeArray);
        else
            fillCArray(out);
    }

    // m records into an array of m + 1 elements; the last element is left as it is.
    void fillSafeArray(SAFEARRAY* array) {
        SAFEARRAYBOUND bound{uint32_t(records_.size() + 1), 0};
        void* data = nullptr;
        if (SafeArrayRedim(array, &bound) != SA_S_OK || SafeArrayAccessData(array, &data) != SA_S_OK) {
            AddLog("3DS LOADER : the material array could not take %zu materials", records_.size());
            return;
        }
        auto* elements = static_cast<ImportMaterial*>(data);
        for (size_t i = 0; i < records_.size(); ++i) {
            elements[i].Material = records_[i].Material;
            elements[i].TextureName = nameOrNull(records_[i].TextureName);
            elements[i].ObjectName = nameOrNull(records_[i].ObjectName);
        }
        SafeArrayUnaccessData(array);
    }

    static BSTR nameOrNull(const std::string& text) { return text.empty() ? nullptr : sysAllocStringFromAnsi(text.c_str()); }

    void fillCArray(const Outputs& out) {
        auto* elements = records_.empty() ? nullptr : static_cast<MAT3DSC*>(std::calloc(records_.size(), sizeof(MAT3DSC)));
        size_t count = elements ? records_.size() : 0;
        for (size_t i = 0; i < count; ++i) {
            elements[i].Material = records_[i].Material;
            copyName(elements[i].TextureName, records_[i].TextureName);
            copyName(elements[i].ObjectName, records_[i].ObjectName);
        }
        *out.CArray = elements;
        *out.CCount = int32_t(count);
    }

    static void copyName(char (&to)[256], const std::string& from) {
        size_t n = std::min(from.size(), sizeof to - 1);
        std::memcpy(to, from.data(), n);
        to[n] = 0;
    }

    Form form_;
    bool swap_;
    const std::vector<Scan3dsObject>& objects_;
    const std::vector<Lib3dsMesh*>& meshes_;
    std::unordered_map<std::string, Lib3dsMaterial*> materials_;
    std::vector<uint32_t> bases_;
    std::vector<MaterialRecord> records_;
    ID3DXMesh* mesh_ = nullptr;
    uint16_t* indices_ = nullptr;
    DWORD* attributes_ = nullptr;
    size_t written_ = 0;
    D3DXVECTOR3 centre_{};
    float radius_ = 0;
};

bool outputsUsable(Form form, const Outputs& out) {
    if (!out.Mesh)
        return false;
    if (form == Form::CArray)
        return out.CArray && out.CCount;
    SAFEARRAY* array = out.SafeArray ? *out.SafeArray : nullptr;
    return array && SafeArrayGetDim(array) == 1 && SafeArrayGetElemsize(array) == sizeof(ImportMaterial) &&
           array->cLocks == 0;
}

int32_t load(Form form, int32_t swap, const char* path, const Outputs& out) {
    if (!path)
        return 1;
    if (!outputsUsable(form, out)) {
        AddLog("3DS LOADER : %s not loaded: the mesh output or the material array is missing or of the wrong "
               "shape (one dimension of %zu-byte records)",
               path, sizeof(ImportMaterial));
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) {
        AddLog("3DS LOADER : Can't read %s", path);
        return 1;
    }
    Scan3dsResult scan = Scan3dsFile(bytes);
    if (!scan.Refusal.empty()) {
        AddLog("3DS LOADER : %s refused: %s", path, scan.Refusal.c_str());
        return 0;
    }
    if (scan.Objects.empty())
        return 1;
    Toolkit toolkit(scan.Image);
    std::vector<Lib3dsMesh*> meshes = toolkit.MeshesInFileOrder(scan.Objects);
    if (meshes.empty()) {
        AddLog("3DS LOADER : %s refused: the reader did not deliver the file's objects", path);
        return 0;
    }
    return Import(form, swap != 0, scan.Objects, meshes, toolkit.MaterialsByName()).Run(path, out);
}

} // namespace
} // namespace qx

using namespace qx;

QX_EXPORT int32_t Load3DS_SetCenter(int32_t flag) {
    TheImport3dsOptions.ImportCentre = flag;
    return 1;
}

QX_EXPORT int32_t Load3DS_SetLocalMat(int32_t flag) {
    TheImport3dsOptions.ImportLocalMatrix = flag;
    return 1;
}

QX_EXPORT int32_t Load3DS(int32_t swap, int32_t, const char* path, SAFEARRAY** materials, D3DXVECTOR3* centre,
                          float* radius, ID3DXBuffer** adjacency, ID3DXMesh** mesh) {
    return load(Form::SafeArray, swap, path, {materials, nullptr, nullptr, centre, radius, adjacency, mesh});
}

QX_EXPORT int32_t Load3DS_C(int32_t swap, int32_t, const char* path, MAT3DSC** materials, int32_t* materialCount,
                            D3DXVECTOR3* centre, float* radius, ID3DXBuffer** adjacency, ID3DXMesh** mesh) {
    return load(Form::CArray, swap, path, {nullptr, materials, materialCount, centre, radius, adjacency, mesh});
}
