#pragma once

// The bitmap behind an HBITMAP, shared by the bitmap and the text functions.
#include <cstdint>
#include <vector>

struct GdiBitmap {
    int32_t Width = 0;
    int32_t Height = 0;
    bool TopDown = false;
    std::vector<uint32_t> Pixels; // 0x00RRGGBB, rows in the order the creator asked for

    // Row r counted from the top, as stored.
    uint32_t* RowFromTop(int32_t row) {
        int32_t stored = TopDown ? row : Height - 1 - row;
        return Pixels.data() + static_cast<std::size_t>(stored) * Width;
    }
    const uint32_t* RowFromTop(int32_t row) const {
        return const_cast<GdiBitmap*>(this)->RowFromTop(row);
    }
};
