/*
 * Supplies the quad positions and text lines that both sides of the comparison share, and draws
 * the plain OpenGL side. The constructor uploads a white texture and builds one triangle list for
 * quads and text, so a frame only sets state, draws that list in a single call and reads the
 * picture back. All OpenGL work happens between the target's Enter and Leave. A frame may be drawn
 * only after ready() has returned true.
 */
#include "Overlay.h"

#include "RawGLTarget.h"

#include <GL/gl.h>

#include <cstdio>

// Subtracting 8 from the screen size keeps each quad wholly on screen. Quad 20, for example, lands
// at 740 % 632 = 108 and 1060 % 472 = 116. The pair of remainders repeats only after 37,288 steps,
// so no two of the 2,000 quads share a corner.
std::vector<OverlayQuad> overlayQuads() {
    std::vector<OverlayQuad> quads;
    for (int i = 0; i < kOverlayQuads; ++i)
        quads.push_back({float((i * 37) % (kOverlayWidth - 8)), float((i * 53) % (kOverlayHeight - 8))});
    return quads;
}

// Each line has its own static row, so returned pointers stay valid and do not overwrite one
// another. The index is not checked: it must be from 0 to kOverlayTextLines - 1.
const char* overlayLine(int line) {
    static char lines[kOverlayTextLines][kOverlayLineCharacters + 1];
    std::snprintf(lines[line], sizeof lines[line], "Overlay line %02d: gold 1234 wood", line);
    return lines[line];
}

namespace {

struct Vertex {
    float x, y, u, v;
    uint32_t colour;
};

// Two triangles share the edge b-c, giving six vertices per quad without an index array.
void addQuad(std::vector<Vertex>& out, float x, float y, float w, float h) {
    Vertex a{x, y, 0, 0, ~0u}, b{x + w, y, 1, 0, ~0u}, c{x, y + h, 0, 1, ~0u},
        d{x + w, y + h, 1, 1, ~0u};
    out.insert(out.end(), {a, b, c, b, c, d});
}

} // namespace

struct RawGLOverlay::State {
    bench::RawGLTarget target{kOverlayWidth, kOverlayHeight};
    GLuint texture = 0;
    std::vector<Vertex> vertices;
};

RawGLOverlay::RawGLOverlay() : state_(new State) {
    // Returning here leaves ready_ false and makes no OpenGL call; the destructor still frees the
    // state.
    if (!state_->target.Ready())
        return;
    state_->target.Enter();
    std::vector<uint32_t> texels(16 * 16, 0xFFFFFFFFu);
    glGenTextures(1, &state_->texture);
    glBindTexture(GL_TEXTURE_2D, state_->texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    // The default minifying filter expects mipmaps. With only level 0 uploaded, the texture would
    // be incomplete and not applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (OverlayQuad q : overlayQuads())
        addQuad(state_->vertices, q.x, q.y, 8, 8);
    // Text adds 50 * 32 = 1,600 cells of 7 x 9 pixels to the 2,000 quads: 3,600 quads, or 21,600
    // vertices, per frame.
    for (int line = 0; line < kOverlayTextLines; ++line)
        for (int c = 0; c < kOverlayLineCharacters; ++c)
            addQuad(state_->vertices, 4.0f + c * 7, 4.0f + line * 9, 7, 9);
    ready_ = true;
    state_->target.Leave();
}

RawGLOverlay::~RawGLOverlay() {
    delete state_;
}

void RawGLOverlay::drawFrame(std::vector<uint32_t>& pixels) {
    state_->target.Enter();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the height and top is 0, so y runs downwards in pixels, as the quad positions
    // expect.
    glOrtho(0, kOverlayWidth, kOverlayHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, state_->texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const Vertex* v = state_->vertices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // These pointers lead straight into the vertex vector, which is read at the draw call, so it
    // must not be resized in between.
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &v->x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &v->u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &v->colour);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(state_->vertices.size()));
    // The buffer must hold the full picture, four bytes a pixel, before the read. Reading back
    // also waits for the drawing to finish, so its cost counts in the frame.
    pixels.resize(size_t(kOverlayWidth) * kOverlayHeight);
    glReadPixels(0, 0, kOverlayWidth, kOverlayHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    state_->target.Leave();
}
