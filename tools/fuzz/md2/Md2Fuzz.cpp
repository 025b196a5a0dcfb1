// The MD2 reader on arbitrary bytes, then the whole loader and an entity on what it accepts:
// every triangle corner of every frame is decoded and every key frame drawn from stays inside.
#include "models/MD2Models.h"
#include "models/Md2File.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::Md2FileData file;
    std::string refusal;
    if (!qx::ReadMd2File({data, size}, file, refusal))
        return 0;
    float sum = 0, position[3];
    for (const qx::Md2FrameData& frame : file.Frames)
        for (const qx::Md2Triangle& t : file.Triangles)
            for (uint16_t v : t.Vertex) {
                qx::DecodeMd2Vertex(frame, v, position);
                sum += position[0];
            }
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz_md2_" + std::to_string(getpid()) + ".md2")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    int32_t id = 0;
    if (CreateEntityMD2(path.c_str(), "fuzz", &id, 0)) {
        const EntitySlot& e = qx::TheEntities.Records[id];
        const ActorModel2& m = qx::TheMD2Models.Records[e.MD2Model];
        for (float key : {-1.0f, 0.5f, 1e6f}) {
            Entity_SetAnimation(id, m.AnimationCount - 1);
            Entity_SetKeyFrame(id, key);
            Scene_SetTimeElapsed(700);
            Entity_SetSpeed(id, 33);
            Scene_UpdateEntity(id, 0);
            qx::MD2Blend b = qx::MD2BlendAt(m, e);
            if (b.Frame < 0 || b.Frame >= m.FrameCount || b.Next < 0 || b.Next >= m.FrameCount)
                __builtin_trap();
            sum += m.Frames[b.Frame].Positions[0] + m.Frames[b.Next].Positions[m.TriangleCount * 9 - 1];
        }
        Entity_Destroy(id);
    }
    std::filesystem::remove(path);
    return sum == 12345.678f;
}
