// The studio-model reader on arbitrary bytes, then the whole loader and an entity on what it
// accepts, on the headless device by both paths (one vertex buffer for the shader, and the
// CPU's skinning): its skins uploaded, every sequence set, played, posed and drawn, and the
// bounds and rays over the pose.
#include "device/QxDevice.h"
#include "models/Entities.h"
#include "models/MDLModels.h"
#include "models/MdlFile.h"

#include "HeadlessDevice.h"
#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void playEverySequence(int32_t id) {
    const ActorModel& m = qx::TheMDLModels.Records[qx::TheEntities.Records[id].MDLModel];
    Entity_EnableFrustumCulling(id, 0);
    for (int32_t s = 0; s < m.SequenceCount && s < 8; ++s) {
        QXUtils_SetSequence(id, s);
        Entity_SetSpeed(id, 37);
        for (float t : {0.0f, 333.0f, 1000.0f})
            QXUtils_MDLUpdate(id, t);
        fuzz::DrawFrame([id] { Scene_RenderEntity(id, nullptr, nullptr); });
    }
    MDLSystem_ComputeBoundingVolumes(id);
    D3DXVECTOR3 a(-500, 1, 2), b(500, -1, -2);
    EntityHitResult hit{};
    for (int32_t mode : {0, 1, 2})
        Entity_AdvancedCollision(id, &a, &b, &hit, mode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::MdlFileData file;
    std::string detail;
    std::vector<qx::MdlTextureInfo> textures;
    qx::ReadMdlTextures({data, size}, textures);
    if (qx::ReadMdlFile({data, size}, file, detail) != qx::MdlRefusal::None)
        return 0;
    // What the reader lets through is paid for by the file's bytes: 20 a mesh, and 8 for each
    // triangle command entry, which makes at most 3 corners. The seeds that share one mesh
    // or fan among many parts and meshes spend far more: a reader that no longer refuses them
    // ends the run here, before they are loaded.
    if (60 * uint64_t(file.Meshes.size()) + 8 * uint64_t(file.Corners.size()) >
        3 * uint64_t(size)) {
        std::fprintf(stderr,
                     "fuzz_mdl: the reader accepted %zu meshes of %zu corners in %zu bytes\n",
                     file.Meshes.size(), file.Corners.size(), size);
        std::abort();
    }
    // Per triangle corner at the peak of a CPU-path load: the corner as read here and by the
    // loader (whose list grows by doubling), the vertex listed, the buffer's vertex, the skinned
    // and source vertices and the bone record.
    constexpr size_t kBytesPerCorner =
        3 * sizeof(qx::MdlCorner) + sizeof(MDLVertex) + 3 * sizeof(qx::ActorVertex) + 16;
    if (file.Corners.size() * kBytesPerCorner > fuzz::kLoadBudget)
        return 0;
    fuzz::HeadlessDevice();
    const std::string path = fuzz::WriteScratchInput(data, size, ".mdl");
    for (int32_t cpuPath : {0, 1}) {
        Engine_SetShaderMode(cpuPath);
        int32_t id = 0;
        // The embedded skins on one pass: converted and uploaded once is enough.
        if (!path.empty() && CreateEntity(path.c_str(), "fuzz", &id, cpuPath == 0)) {
            playEverySequence(id);
            Entity_Destroy(id);
        }
    }
    Engine_SetShaderMode(0);
    return 0;
}
