#include "Screen2D.h"

#include "Fonts.h"
#include "Lights.h"
#include "Textures.h"
#include "device/DeviceState.h"
#include "device/Tables.h"

#include "D3DXMath.h"

#include <algorithm>
#include <cmath>

namespace qx {

Screen2DPass TheScreen2D;

void ResendSpecularAndFog() {
    // The atmosphere's fog joins here once that family draws fog.
    LightFactory_ApplySpecularLighting();
}

} // namespace qx

using namespace qx;

namespace {

enum Primitive : int32_t {
    kPoints = 1,
    kLines = 2,
    kLineStrip = 3,
    kTriangles = 4,
    kFan = 6,
    kText = -1,
};

constexpr float kDegreesToRadians = 0.017453f;

Screen2DPass& pass() {
    return TheScreen2D;
}

// Makes room for a call that adds vertices (and perhaps a batch): a pass that could not hold
// it is drawn and opened again first.
void makeRoom(int32_t vertices, bool newBatch) {
    if (pass().VertexCount + vertices > kScreen2DMaxVertices ||
        (newBatch && pass().BatchCount >= kScreen2DMaxBatches)) {
        Screen2D_End();
        Screen2D_Start();
    }
}

// The batch the next vertices go to: the last one when it has this type and texture and
// merging is allowed, else a new one.
Screen2DBatch& batchFor(int32_t type, int32_t texture, bool merge) {
    Screen2DBatch& last = pass().Batches[pass().BatchCount];
    if (merge && pass().BatchCount > 0 && last.Type == type && last.Texture == texture)
        return last;
    Screen2DBatch& next = pass().Batches[++pass().BatchCount];
    next = Screen2DBatch{type, texture, 0, pass().VertexCount, 0};
    return next;
}

bool mergesInto(int32_t type, int32_t texture) {
    const Screen2DBatch& last = pass().Batches[pass().BatchCount];
    return pass().BatchCount > 0 && last.Type == type && last.Texture == texture;
}

void append(std::initializer_list<Screen2DVertex> vertices, int32_t type, int32_t texture,
            int32_t primitives, bool merge) {
    makeRoom(int32_t(vertices.size()), !(merge && mergesInto(type, texture)));
    Screen2DBatch& batch = batchFor(type, texture, merge);
    for (const Screen2DVertex& v : vertices)
        pass().Vertices[pass().VertexCount++] = v;
    batch.PrimitiveCount += primitives;
}

// After a drawing call: a pass beyond the flush size is drawn and opened again at once.
int32_t afterDrawing() {
    if (pass().VertexCount > kScreen2DFlushVertices) {
        Screen2D_End();
        Screen2D_Start();
    }
    return 1;
}

Screen2DVertex at(int corner, float x, float y, uint32_t colour) {
    Screen2DVertex v = pass().Template[corner];
    v.X = x, v.Y = y, v.Colour = colour;
    return v;
}

Screen2DVertex textured(int corner, float x, float y, uint32_t colour, float u, float v) {
    Screen2DVertex vertex = at(corner, x, y, colour);
    vertex.U = u, vertex.V = v;
    return vertex;
}

// Two triangles: top-left, top-right, bottom-left, top-right, bottom-left, bottom-right.
void appendQuad(const Screen2DVertex (&c)[4], int32_t texture) {
    append({c[0], c[1], c[2], c[1], c[2], c[3]}, kTriangles, texture, 2, true);
}

void circlePoints(float cx, float cy, float radius, int32_t segments, uint32_t colour,
                  Screen2DVertex* out) {
    for (int32_t i = 0; i <= segments; ++i) {
        float angle = float(i) * (360.0f / float(segments)) * kDegreesToRadians;
        out[i] = at(0, cx + radius * std::cos(angle), cy + radius * std::sin(angle), colour);
    }
}

// Circles share one path: the strip's or fan's vertices go in as one new batch.
void appendCircle(float cx, float cy, float radius, int32_t segments, uint32_t colour, bool fan) {
    // One call must fit the vertex array: more segments than that are drawn as many as fit.
    int32_t extra = fan ? 2 : 1;
    segments = std::clamp(segments, 1, kScreen2DMaxVertices - extra);
    makeRoom(segments + extra, true);
    Screen2DBatch& batch = batchFor(fan ? kFan : kLineStrip, 0, false);
    Screen2DVertex* out = pass().Vertices + pass().VertexCount;
    if (fan)
        *out++ = at(0, cx, cy, colour);
    circlePoints(cx, cy, radius, segments, colour, out);
    pass().VertexCount += segments + extra;
    batch.PrimitiveCount = segments;
}

void setPassStates(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetVertexShader(kScreen2DFvf);
}

void drawBatches(IDirect3DDevice8* device) {
    bool bound = false;
    int32_t lastTexture = 0;
    for (int32_t i = 1; i <= pass().BatchCount; ++i) {
        const Screen2DBatch& batch = pass().Batches[i];
        if (batch.Type == kText) {
            const Screen2DText& text = pass().Texts[batch.Texture];
            Font_Render(text.Font, text.X, text.Y, text.Text, text.Colour, 1);
            // The font drew with its own texture and vertex format: the next shape binds again.
            device->SetVertexShader(kScreen2DFvf);
            bound = false;
            continue;
        }
        if (!bound || batch.Texture != lastTexture) {
            TextureFactory_ApplyTexture(0, batch.Texture);
            lastTexture = batch.Texture;
            bound = true;
        }
        device->DrawPrimitiveUP(D3DPRIMITIVETYPE(batch.Type), UINT(batch.PrimitiveCount),
                                &pass().Vertices[batch.FirstVertex], sizeof(Screen2DVertex));
    }
}

} // namespace

int32_t Screen2D_Init() {
    for (Screen2DVertex& v : pass().Template)
        v = Screen2DVertex{0, 0, 0.001f, 0.001f, 0, 0, 0};
    return 1;
}

int32_t Screen2D_Start() {
    pass().BatchCount = 0;
    pass().VertexCount = 0;
    pass().TextCount = 0;
    pass().Open = true;
    return 1;
}

int32_t Screen2D_End() {
    pass().Open = false;
    IDirect3DDevice8* device = CurrentDevice();
    if (pass().BatchCount == 0 || !device)
        return 1;
    setPassStates(device);
    drawBatches(device);
    pass().TextCount = 0;
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    ResendSpecularAndFog();
    return 1;
}

int32_t Screen2D_OnLost() {
    return 1;
}

int32_t Screen2D_DrawTexture(float x1, float y1, float x2, float y2, uint32_t topLeft,
                             uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight,
                             float u1, float v1, float u2, float v2, int32_t texture) {
    x1 -= 0.5f, y1 -= 0.5f, x2 -= 0.5f, y2 -= 0.5f;
    appendQuad({textured(0, x1, y1, topLeft, u1, v1), textured(1, x2, y1, topRight, u2, v1),
                textured(2, x1, y2, bottomLeft, u1, v2), textured(3, x2, y2, bottomRight, u2, v2)},
               texture);
    return afterDrawing();
}

int32_t Screen2D_DrawRotatedTexture(float centreX, float centreY, float width, float height,
                                    uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                                    uint32_t bottomRight, float u1, float v1, float u2, float v2,
                                    float angle, int32_t texture) {
    D3DXMATRIX rotation;
    D3DXMatrixRotationZ(&rotation, angle);
    auto corner = [&](float x, float y) {
        D3DXVECTOR3 in{x, y, 0}, out;
        D3DXVec3TransformCoord(&out, &in, &rotation);
        return D3DXVECTOR3{out.x + centreX, out.y + centreY, 0};
    };
    float w = width / 2, h = height / 2;
    D3DXVECTOR3 a = corner(-w, -h), b = corner(w, -h), c = corner(-w, h), d = corner(w, h);
    appendQuad({textured(0, a.x, a.y, topLeft, u1, v1), textured(1, b.x, b.y, topRight, u2, v1),
                textured(2, c.x, c.y, bottomLeft, u1, v2), textured(3, d.x, d.y, bottomRight, u2, v2)},
               texture);
    return afterDrawing();
}

int32_t Screen2D_DrawFilledBox(float x1, float y1, float x2, float y2, uint32_t topLeft,
                               uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight) {
    appendQuad({at(0, x1, y1, topLeft), at(1, x2, y1, topRight), at(2, x1, y2, bottomLeft),
                at(3, x2, y2, bottomRight)},
               0);
    return afterDrawing();
}

int32_t Screen2D_DrawBox(float x1, float y1, float x2, float y2, uint32_t colour) {
    return Screen2D_DrawBox2(x1, y1, x2, y2, colour, colour, colour, colour);
}

int32_t Screen2D_DrawBox2(float x1, float y1, float x2, float y2, uint32_t topLeft,
                          uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight) {
    append({at(0, x1, y1, topLeft), at(1, x2, y1, topRight), at(3, x2, y2, bottomRight),
            at(2, x1, y2, bottomLeft), at(0, x1, y1, topLeft)},
           kLineStrip, 0, 4, false);
    return afterDrawing();
}

int32_t Screen2D_DrawLine(float x1, float y1, float x2, float y2, uint32_t colour1,
                          uint32_t colour2) {
    append({at(0, x1, y1, colour1), at(1, x2, y2, colour2)}, kLines, 0, 1, true);
    return afterDrawing();
}

int32_t Screen2D_DrawPoint(float x, float y, uint32_t colour) {
    append({at(0, x, y, colour)}, kPoints, 0, 1, true);
    return afterDrawing();
}

int32_t Screen2D_DrawCircle(float centreX, float centreY, float radius, int32_t segments,
                            uint32_t colour) {
    appendCircle(centreX, centreY, radius, segments, colour, false);
    return afterDrawing();
}

int32_t Screen2D_DrawFilledCircle(float centreX, float centreY, float radius, int32_t segments,
                                  uint32_t colour) {
    appendCircle(centreX, centreY, radius, segments, colour, true);
    return afterDrawing();
}

int32_t Screen2D_AddInnerText(int32_t font, float x, float y, const char* text, uint32_t colour) {
    makeRoom(0, true);
    Screen2DPass& p = pass();
    if (p.TextCount == p.TextCapacity) {
        int32_t grown = p.TextCapacity ? p.TextCapacity * 2 : 2;
        void* block = p.Texts;
        if (!ResizeBlock(&block, size_t(p.TextCapacity) * sizeof(Screen2DText),
                         size_t(grown) * sizeof(Screen2DText)))
            return 0;
        p.Texts = static_cast<Screen2DText*>(block);
        p.TextCapacity = grown;
    }
    Screen2DText& entry = p.Texts[p.TextCount];
    CopyText(entry.Text, text);
    entry.Colour = colour;
    entry.X = x, entry.Y = y;
    entry.Font = font;
    Screen2DBatch& batch = p.Batches[++p.BatchCount];
    batch = Screen2DBatch{kText, p.TextCount, 0, p.VertexCount, 0};
    ++p.TextCount;
    return 0;
}
