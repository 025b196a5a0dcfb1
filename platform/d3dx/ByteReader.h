#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace d3dx {

// Little-endian reads from a byte block. A read past the end yields zero and
// sets a sticky failure flag, so a parser reads a whole header and checks ok() once.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    bool ok() const { return ok_; }
    size_t size() const { return data_.size(); }
    size_t position() const { return pos_; }
    size_t remaining() const { return data_.size() - pos_; }

    bool seek(uint64_t offset) {
        if (offset > data_.size())
            return fail();
        pos_ = static_cast<size_t>(offset);
        return true;
    }
    bool skip(uint64_t count) { return seek(uint64_t(pos_) + count); }

    uint8_t u8() { return static_cast<uint8_t>(read(1)); }
    uint16_t u16() { return static_cast<uint16_t>(read(2)); }
    uint32_t u32() { return static_cast<uint32_t>(read(4)); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }

    // A view of the next count bytes (empty and failed when they are not all there).
    std::span<const uint8_t> bytes(uint64_t count) {
        if (count > remaining()) {
            fail();
            return {};
        }
        auto view = data_.subspan(pos_, static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
        return view;
    }

private:
    uint64_t read(size_t width) {
        if (width > remaining()) {
            fail();
            pos_ = data_.size();
            return 0;
        }
        uint64_t value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // One load instead of a byte at a time: mesh data is read value by value.
            std::memcpy(&value, data_.data() + pos_, width);
        } else {
            for (size_t i = 0; i < width; ++i)
                value |= uint64_t(data_[pos_ + i]) << (8 * i);
        }
        pos_ += width;
        return value;
    }
    bool fail() {
        ok_ = false;
        return false;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace d3dx
