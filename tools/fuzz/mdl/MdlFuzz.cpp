// The studio-model reader on arbitrary bytes, then the whole loader, an entity on what it
// accepts, every sequence set, played and posed, and the bounds and rays over the pose.
#include "models/MDLModels.h"
#include "models/MdlFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::MdlFileData file;
    std::string detail;
    std::vector<qx::MdlTextureInfo> textures;
    qx::ReadMdlTextures({data, size}, textures);
    if (qx::ReadMdlFile({data, size}, file, detail) != qx::MdlRefusal::None)
        return 0;
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz_mdl_" + std::to_string(getpid()) + ".mdl")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    int32_t id = 0;
    if (CreateEntity(path.c_str(), "fuzz", &id, 0)) {
        const ActorModel& m = qx::TheMDLModels.Records[qx::TheEntities.Records[id].MDLModel];
        for (int32_t s = 0; s < m.SequenceCount && s < 8; ++s) {
            QXUtils_SetSequence(id, s);
            Entity_SetSpeed(id, 37);
            for (float t : {0.0f, 333.0f, 1000.0f})
                QXUtils_MDLUpdate(id, t);
        }
        MDLSystem_ComputeBoundingVolumes(id);
        D3DXVECTOR3 a(-500, 1, 2), b(500, -1, -2);
        EntityHitResult hit{};
        for (int32_t mode : {0, 1, 2})
            Entity_AdvancedCollision(id, &a, &b, &hit, mode);
        Entity_Destroy(id);
    }
    std::filesystem::remove(path);
    return 0;
}
