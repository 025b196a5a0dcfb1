/*
 * Turns a pixel with arbitrary channel masks into 8-bit channels. The constructor works out each
 * channel's shift and maximum once, so that toArgb only masks, shifts and scales per pixel.
 */
#pragma once

#include <cstdint>

namespace d3dx {

// Reads a pixel stored under red/green/blue/alpha bit masks into 0xAARRGGBB.
// A missing alpha mask gives opaque pixels.
class PixelMask {
public:
    PixelMask() = default;
    PixelMask(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
        : channels_{Channel(red), Channel(green), Channel(blue), Channel(alpha)} {}

    uint32_t toArgb(uint32_t value) const {
        uint32_t r = channels_[0].expand(value, 0);
        uint32_t g = channels_[1].expand(value, 0);
        uint32_t b = channels_[2].expand(value, 0);
        uint32_t a = channels_[3].expand(value, 255);
        return a << 24 | r << 16 | g << 8 | b;
    }

private:
    struct Channel {
        uint32_t mask = 0;
        uint32_t shift = 0;
        uint32_t max = 0;
        Channel() = default;
        explicit Channel(uint32_t m) : mask(m) {
            // An absent channel must stop here, since the search for its lowest set bit would not
            // end.
            if (!m)
                return;
            while (!((m >> shift) & 1))
                ++shift;
            max = m >> shift;
        }
        uint32_t expand(uint32_t value, uint32_t missing) const {
            if (!mask)
                return missing;
            // Held in 64 bits because a wide mask times 255 would overflow 32. With a 5-bit
            // channel, 16 becomes (4080 + 15) / 31 = 132; adding half the maximum rounds to
            // nearest.
            uint64_t v = (value & mask) >> shift;
            return uint32_t((v * 255 + max / 2) / max);
        }
    };
    Channel channels_[4];
};

} // namespace d3dx
