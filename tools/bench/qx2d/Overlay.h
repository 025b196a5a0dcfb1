#pragma once

// The benchmark's heads-up picture: 2,000 small textured quads and 50 lines of text, the same
// for the library's 2D pass and for plain OpenGL.
#include <cstdint>
#include <vector>

constexpr int kOverlayWidth = 640;
constexpr int kOverlayHeight = 480;
constexpr int kOverlayQuads = 2000;
constexpr int kOverlayTextLines = 50;
constexpr int kOverlayLineCharacters = 32; // each line's text, as written below

// Top-left corners of the quads (8 x 8 pixels), spread over the screen.
struct OverlayQuad {
    float x, y;
};
std::vector<OverlayQuad> overlayQuads();
const char* overlayLine(int line); // 32 characters

// Plain OpenGL drawing the same quads, and a glyph quad for every character of the text
// lines, from client arrays in its own framebuffer, then reading the picture back.
class RawGLOverlay {
public:
    RawGLOverlay();
    ~RawGLOverlay();
    bool ready() const { return ready_; }
    void drawFrame(std::vector<uint32_t>& pixels);

private:
    struct State;
    State* state_ = nullptr;
    bool ready_ = false;
};
