#pragma once

// 2D drawing: between Screen2D_Start and Screen2D_End every call appends vertices and a batch
// (merged into the last one where it can), texts of the fonts join the same list, and the
// end draws the whole list in order with one set of 2D states.
//   Screen2D.cpp  the exports and the pass
#include "ScreenVertex.h"
#include "device/Export.h"

#include <cstdint>

// One batch: primitive type (1 points, 2 lines, 3 line strip, 4 triangles, 6 fan; -1 a queued
// text), texture id (a text's index in the text queue), first vertex, primitive count.
struct Screen2DBatch {
    int32_t Type;
    int32_t Texture;
    int32_t Reserved;
    int32_t FirstVertex;
    int32_t PrimitiveCount;
};

struct Screen2DText {
    char Text[1024]; // 1023 characters and the terminator; longer texts are cut
    uint32_t Colour;
    float X, Y;
    int32_t Font;
};

QX_EXPORT int32_t Screen2D_Init();
QX_EXPORT int32_t Screen2D_Start();
QX_EXPORT int32_t Screen2D_End();
QX_EXPORT int32_t Screen2D_OnLost();
QX_EXPORT int32_t Screen2D_DrawTexture(float x1, float y1, float x2, float y2, uint32_t topLeft,
                                       uint32_t topRight, uint32_t bottomLeft,
                                       uint32_t bottomRight, float u1, float v1, float u2,
                                       float v2, int32_t texture);
QX_EXPORT int32_t Screen2D_DrawRotatedTexture(float centreX, float centreY, float width,
                                              float height, uint32_t topLeft, uint32_t topRight,
                                              uint32_t bottomLeft, uint32_t bottomRight, float u1,
                                              float v1, float u2, float v2, float angle,
                                              int32_t texture);
QX_EXPORT int32_t Screen2D_DrawFilledBox(float x1, float y1, float x2, float y2, uint32_t topLeft,
                                         uint32_t topRight, uint32_t bottomLeft,
                                         uint32_t bottomRight);
QX_EXPORT int32_t Screen2D_DrawBox(float x1, float y1, float x2, float y2, uint32_t colour);
QX_EXPORT int32_t Screen2D_DrawBox2(float x1, float y1, float x2, float y2, uint32_t topLeft,
                                    uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight);
QX_EXPORT int32_t Screen2D_DrawLine(float x1, float y1, float x2, float y2, uint32_t colour1,
                                    uint32_t colour2);
QX_EXPORT int32_t Screen2D_DrawPoint(float x, float y, uint32_t colour);
QX_EXPORT int32_t Screen2D_DrawCircle(float centreX, float centreY, float radius, int32_t segments,
                                      uint32_t colour);
QX_EXPORT int32_t Screen2D_DrawFilledCircle(float centreX, float centreY, float radius,
                                            int32_t segments, uint32_t colour);
QX_EXPORT int32_t Screen2D_AddInnerText(int32_t font, float x, float y, const char* text,
                                        uint32_t colour);

namespace qx {

constexpr int32_t kScreen2DMaxBatches = 10000;
constexpr int32_t kScreen2DMaxVertices = 10000;
// A pass that grows beyond this many vertices is drawn and opened again.
constexpr int32_t kScreen2DFlushVertices = 900;

struct Screen2DPass {
    bool Open = false;
    // Batches[0] is the empty entry before the first real batch; it never draws.
    Screen2DBatch Batches[kScreen2DMaxBatches + 1]{};
    int32_t BatchCount = 0; // real batches, Batches[1 .. BatchCount]
    Screen2DVertex Vertices[kScreen2DMaxVertices]{};
    int32_t VertexCount = 0;
    Screen2DText* Texts = nullptr;
    int32_t TextCount = 0;
    int32_t TextCapacity = 0;
    // Top-left, top-right, bottom-left, bottom-right; calls change positions, colours and u, v.
    Screen2DVertex Template[4] = {{0, 0, 0.001f, 0.001f, 0, 0, 0},
                                  {0, 0, 0.001f, 0.001f, 0, 0, 0},
                                  {0, 0, 0.001f, 0.001f, 0, 0, 0},
                                  {0, 0, 0.001f, 0.001f, 0, 0, 0}};
};
extern Screen2DPass TheScreen2D;

// While a pass is open the fonts queue their 2D texts instead of drawing them.
inline bool Screen2DPassOpen() {
    return TheScreen2D.Open;
}

// Sends the specular setting and the fog again after drawing that switched them off.
void ResendSpecularAndFog();

} // namespace qx
