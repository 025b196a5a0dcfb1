/*
 * Scales, colour-keys and halves 32-bit images held in memory. A caller turns a D3DX filter
 * argument into a Filter with filterKind and hands that to resize, which copies, picks or blends
 * source pixels for each output pixel. Blending goes through sampleLinear, which mixes four
 * neighbours by three calls of lerpColour. Channels are handled as four separate bytes, so alpha
 * is filtered just like the colours.
 */
#include "ImageFilter.h"

#include <algorithm>
#include <cmath>

namespace d3dx {
namespace {

uint32_t lerpColour(uint32_t a, uint32_t b, float t) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float ca = float((a >> shift) & 255), cb = float((b >> shift) & 255);
        // With t from 0 to 1 the result stays between the two inputs, so no channel spills into
        // the next. Channels 10 and 20 at t 0.25 give 12.5, rounded to 13.
        result |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return result;
}

uint32_t sampleLinear(const Image& s, float fx, float fy) {
    // Clamping repeats the edge pixels outside the image. It needs at least one pixel per side,
    // since width - 1 would wrap at 0; resize returns early for empty images.
    fx = std::clamp(fx, 0.0f, float(s.width - 1));
    fy = std::clamp(fy, 0.0f, float(s.height - 1));
    uint32_t x0 = uint32_t(fx), y0 = uint32_t(fy);
    uint32_t x1 = std::min(x0 + 1, s.width - 1), y1 = std::min(y0 + 1, s.height - 1);
    float tx = fx - float(x0), ty = fy - float(y0);
    uint32_t top = lerpColour(s.at(x0, y0), s.at(x1, y0), tx);
    uint32_t bottom = lerpColour(s.at(x0, y1), s.at(x1, y1), tx);
    return lerpColour(top, bottom, ty);
}

} // namespace

Filter filterKind(uint32_t argument) {
    // Flags above the low byte are dropped: 0x80002 gives 2, Point, while 0 falls outside the
    // range and gives Box.
    uint32_t kind = argument == kFilterDefault ? uint32_t(Filter::Box) : (argument & 0xFF);
    if (kind < uint32_t(Filter::None) || kind > uint32_t(Filter::Box))
        return Filter::Box;
    return Filter(kind);
}

Image resize(const Image& source, uint32_t width, uint32_t height, Filter filter) {
    if (source.width == width && source.height == height)
        return source;
    Image out(width, height);
    if (source.empty() || out.empty())
        return out;
    if (filter == Filter::None) {
        for (uint32_t y = 0; y < std::min(height, source.height); ++y)
            for (uint32_t x = 0; x < std::min(width, source.width); ++x)
                out.at(x, y) = source.at(x, y);
        return out;
    }
    float sx = float(source.width) / float(width), sy = float(source.height) / float(height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (filter == Filter::Point) {
                // Samples are taken at pixel centres: shrinking 4 to 2 gives sx = 2, so x = 0 and
                // 1 read columns 1 and 3. The min guards against rounding up to the width.
                uint32_t px = std::min(uint32_t((float(x) + 0.5f) * sx), source.width - 1);
                uint32_t py = std::min(uint32_t((float(y) + 0.5f) * sy), source.height - 1);
                out.at(x, y) = source.at(px, py);
            } else {
                // Linear, Triangle and Box all come here. The final -0.5 turns a centre position
                // into an index: shrinking 4 to 2, x = 0 gives 0.5, an even mix of columns 0 and
                // 1.
                out.at(x, y) = sampleLinear(source, (float(x) + 0.5f) * sx - 0.5f,
                                            (float(y) + 0.5f) * sy - 0.5f);
            }
        }
    return out;
}

void applyColorKey(Image& image, uint32_t key) {
    if (!key)
        return;
    for (uint32_t& p : image.pixels)
        if (p == key)
            p = 0;
}

Image halve(const Image& s) {
    Image out(std::max(1u, s.width / 2), std::max(1u, s.height / 2));
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            // The limits matter for a side of 1, where the same pixel is counted twice. With an
            // odd side such as 5, the output has 2 columns and column 4 is not read.
            uint32_t x0 = std::min(x * 2, s.width - 1), x1 = std::min(x * 2 + 1, s.width - 1);
            uint32_t y0 = std::min(y * 2, s.height - 1), y1 = std::min(y * 2 + 1, s.height - 1);
            uint32_t q[4] = {s.at(x0, y0), s.at(x1, y0), s.at(x0, y1), s.at(x1, y1)};
            uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Starting at 2 rounds the division by 4 to nearest: 1, 2, 2, 2 sum to 9 and give
                // 2, not 1.
                uint32_t sum = 2;
                for (uint32_t c : q)
                    sum += (c >> shift) & 255;
                result |= (sum / 4) << shift;
            }
            out.at(x, y) = result;
        }
    return out;
}

} // namespace d3dx
