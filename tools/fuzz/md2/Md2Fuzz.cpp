// The MD2 reader on arbitrary bytes, then the whole loader and an entity on what it accepts,
// on the headless device by both paths (frames in vertex buffers for the shader, and on the
// CPU): every triangle corner of every frame is decoded, every key frame drawn from stays
// inside, and the entity is drawn.
#include "device/QxDevice.h"
#include "models/Entities.h"
#include "models/MD2Models.h"
#include "models/Md2File.h"

#include "HeadlessDevice.h"
#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

float playEveryAnimation(int32_t id) {
    const EntitySlot& e = qx::TheEntities.Records[id];
    const ActorModel2& m = qx::TheMD2Models.Records[e.MD2Model];
    float sum = 0;
    for (float key : {-1.0f, 0.5f, 1e6f}) {
        Entity_SetAnimation(id, m.AnimationCount - 1);
        Entity_SetKeyFrame(id, key);
        Scene_SetTimeElapsed(700);
        Entity_SetSpeed(id, 33);
        Scene_UpdateEntity(id, 0);
        qx::MD2Blend b = qx::MD2BlendAt(m, e);
        if (b.Frame < 0 || b.Frame >= m.FrameCount || b.Next < 0 || b.Next >= m.FrameCount)
            __builtin_trap();
        if (m.Frames[b.Frame].Positions) // the CPU path's frames
            sum += m.Frames[b.Frame].Positions[0] +
                   m.Frames[b.Next].Positions[m.TriangleCount * 9 - 1];
    }
    Entity_EnableFrustumCulling(id, 0);
    fuzz::DrawFrame([id] { Scene_RenderEntity(id, nullptr, nullptr); });
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::Md2FileData file;
    std::string refusal;
    if (!qx::ReadMd2File({data, size}, file, refusal))
        return 0;
    // What the reader lets through builds at most kMd2CornersPerStoredByte corners a stored
    // byte. The seeds of frames of one vertex build 86 and 203 a byte: a reader that no longer
    // refuses them ends the run here, before their corners are decoded or loaded.
    const uint64_t corners = 3 * uint64_t(file.Frames.size()) * file.Triangles.size();
    if (corners > qx::kMd2CornersPerStoredByte * size) {
        std::fprintf(stderr, "fuzz_md2: the reader accepted frames of %llu corners in %zu bytes\n",
                     static_cast<unsigned long long>(corners), size);
        std::abort();
    }
    float sum = 0, position[3];
    for (const qx::Md2FrameData& frame : file.Frames)
        for (const qx::Md2Triangle& t : file.Triangles)
            for (uint16_t v : t.Vertex) {
                qx::DecodeMd2Vertex(frame, v, position);
                sum += position[0];
            }
    // The vertex-shader path's frame buffers, the most either path builds: past the budget only
    // for files of more than a megabyte.
    if (corners * sizeof(qx::ActorVertex) > fuzz::kLoadBudget)
        return sum == 12345.678f;
    fuzz::HeadlessDevice();
    const std::string path = fuzz::WriteScratchInput(data, size, ".md2");
    for (int32_t cpuPath : {0, 1}) {
        Engine_SetShaderMode(cpuPath);
        int32_t id = 0;
        if (!path.empty() && CreateEntityMD2(path.c_str(), "fuzz", &id, 0)) {
            sum += playEveryAnimation(id);
            Entity_Destroy(id);
        }
    }
    Engine_SetShaderMode(0);
    return sum == 12345.678f;
}
