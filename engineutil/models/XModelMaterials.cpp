// The mesh groups' materials and textures as a file gives them, each texture looked up once a
// load, and the defaults new entities take from them.
#include "XModelLoading.h"

#include "ModelMemory.h"

#include "device/Paths.h"
#include "device/QxDevice.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include <algorithm>
#include <cstring>

namespace qx::xload {
namespace {

int32_t loadTexture(const char* file) {
    return TextureFactory_LoadTextureFromFile(file, file, -1, -1, TheTextures.ColorKey[0], 0, 0);
}

// The texture of a material: the name as given, else its file name beside the model (names
// from modelling tools are often absolute paths of the artist's machine).
int32_t findTexture(const char* name, const char* modelPath, LoadContext& c) {
    int32_t texture = FileExists(name) ? loadTexture(name) : 0;
    if (texture > 0)
        return texture;
    std::string path = GetDirectoryPart(modelPath) + GetFileNamePart(name);
    if (path.size() >= 512) {
        c.TexturePathsTooLong.Note(name);
        return 0;
    }
    texture = FileExists(path.c_str()) ? loadTexture(path.c_str()) : 0;
    if (texture > 0)
        AddLog("X FILE MANAGER : Texture found in %s", path.c_str());
    else
        c.TexturesNotFound.Note(path.c_str());
    return std::max(texture, 0);
}

// Each name once a load: thousands of materials may name one texture, and looking for it
// again would find what the first look found.
int32_t textureNamed(const char* name, LoadContext& c) {
    auto [known, added] = c.Textures.emplace(name, 0);
    if (added)
        known->second = findTexture(name, modelOf(c).FilePath, c);
    return known->second;
}

} // namespace

bool makeGroups(XMeshContainer& mc, ID3DXBuffer* materials, DWORD count, LoadContext& c) {
    const int32_t groups = int32_t(std::max<DWORD>(count, 1));
    mc.Groups = allocate<XMeshGroup>(size_t(groups));
    if (!mc.Groups)
        return refuse(c, kOutOfMemory);
    mc.GroupCount = groups;
    auto* list = materials ? static_cast<D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
    for (DWORD i = 0; i < count && list; ++i) {
        XMeshGroup& g = mc.Groups[i];
        g.Material = MaterialFactory_CreateMaterial(nullptr);
        if (g.Material < 0) {
            g.Material = 0;
            return refuse(c, kOutOfMemory);
        }
        MaterialFactory_SetMaterialInfo(g.Material, &list[i].MatD3D);
        if (list[i].pTextureFilename && modelOf(c).LoadTextures)
            g.Texture = textureNamed(list[i].pTextureFilename, c);
    }
    for (int32_t i = 0; i < mc.GroupCount; ++i) {
        mc.Groups[i].GroupIndex = modelOf(c).MeshGroups.Size();
        if (!modelOf(c).MeshGroups.Push(&mc.Groups[i]))
            return refuse(c, kOutOfMemory);
    }
    return true;
}

bool addGroupDefaults(ActorModelX& model) {
    const int32_t count = model.MeshGroups.Size();
    if (count <= model.GroupDefaultCount)
        return true;
    auto* grown = allocate<EntityGroup>(size_t(count));
    if (!grown)
        return false;
    if (model.GroupDefaultCount > 0)
        std::memcpy(grown, model.GroupDefaults,
                    size_t(model.GroupDefaultCount) * sizeof(EntityGroup));
    std::free(model.GroupDefaults);
    model.GroupDefaults = grown;
    for (int32_t i = model.GroupDefaultCount; i < count; ++i) {
        grown[i] = EntityGroup{};
        grown[i].Material = model.MeshGroups[i]->Material;
        grown[i].Texture = model.LoadTextures ? model.MeshGroups[i]->Texture : 0;
    }
    model.GroupDefaultCount = count;
    return true;
}

} // namespace qx::xload
