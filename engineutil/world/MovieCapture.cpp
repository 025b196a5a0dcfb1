#include "MovieCapture.h"

#include "device/QxDevice.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace qx {
namespace {

constexpr uint32_t kKeyFrameFlag = 0x10; // AVIIF_KEYFRAME
constexpr uint32_t kHasIndexFlag = 0x10; // AVIF_HASINDEX
constexpr int kKeyFrameEvery = 30;

// Byte positions of the fields patched when the movie closes.
constexpr long kRiffSizeAt = 4;
constexpr long kTotalFramesAt = 48;
constexpr long kStreamLengthAt = 140;
constexpr long kMoviSizeAt = 216;
constexpr long kMoviDataAt = 220; // the "movi" identifier; index offsets count from here

struct IndexEntry {
    uint32_t Flags;
    uint32_t Offset;
    uint32_t Size;
};

struct Movie {
    FILE* File = nullptr;
    int32_t Width = 0, Height = 0, Bits = 0;
    uint32_t FrameCounter = 0;
    uint32_t FrameSize = 0;
    std::vector<IndexEntry> Index;
    FILE* RawDump = nullptr;
    ~Movie();
};

Movie& movie() {
    static Movie state;
    return state;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

uint32_t rowBytes(int32_t width) {
    return (uint32_t(width) * 3 + 3) & ~3u;
}

// RIFF "AVI " with its header list and the start of the "movi" list; the sizes and counts
// that only the close knows are written as 0 and patched then.
std::vector<uint8_t> aviHeader(int32_t w, int32_t h, int32_t rate, uint32_t frameSize) {
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    put32(out, 0);
    putTag(out, "AVI ");
    putTag(out, "LIST");
    put32(out, 4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 40);
    putTag(out, "hdrl");
    putTag(out, "avih");
    put32(out, 56);
    put32(out, uint32_t(1000000 / rate));
    put32(out, frameSize * uint32_t(rate));
    put32(out, 0);
    put32(out, kHasIndexFlag);
    put32(out, 0); // total frames
    put32(out, 0);
    put32(out, 1);
    put32(out, frameSize);
    put32(out, uint32_t(w));
    put32(out, uint32_t(h));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    putTag(out, "LIST");
    put32(out, 4 + 8 + 56 + 8 + 40);
    putTag(out, "strl");
    putTag(out, "strh");
    put32(out, 56);
    putTag(out, "vids");
    putTag(out, "DIB ");
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 1);             // scale
    put32(out, uint32_t(rate)); // rate
    put32(out, 0);
    put32(out, 0); // length in frames
    put32(out, frameSize);
    put32(out, 0xFFFFFFFFu);
    put32(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(w));
    put16(out, uint32_t(h));
    putTag(out, "strf");
    put32(out, 40);
    put32(out, 40);
    put32(out, uint32_t(w));
    put32(out, uint32_t(h));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // uncompressed
    put32(out, frameSize);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    putTag(out, "LIST");
    put32(out, 0); // movi size
    putTag(out, "movi");
    return out;
}

void patch32(FILE* file, long at, uint32_t value) {
    std::vector<uint8_t> bytes;
    put32(bytes, value);
    std::fseek(file, at, SEEK_SET);
    std::fwrite(bytes.data(), 1, 4, file);
}

// Writes the index and the sizes, and closes the file.
void finishMovie() {
    Movie& m = movie();
    if (!m.File)
        return;
    std::fseek(m.File, 0, SEEK_END);
    const long moviEnd = std::ftell(m.File);
    std::vector<uint8_t> index;
    putTag(index, "idx1");
    put32(index, uint32_t(m.Index.size() * 16));
    for (const IndexEntry& e : m.Index) {
        putTag(index, "00db");
        put32(index, e.Flags);
        put32(index, e.Offset);
        put32(index, e.Size);
    }
    std::fwrite(index.data(), 1, index.size(), m.File);
    const long end = std::ftell(m.File);
    patch32(m.File, kRiffSizeAt, uint32_t(end - 8));
    patch32(m.File, kTotalFramesAt, m.FrameCounter);
    patch32(m.File, kStreamLengthAt, m.FrameCounter);
    patch32(m.File, kMoviSizeAt, uint32_t(moviEnd - kMoviDataAt));
    std::fclose(m.File);
    m.File = nullptr;
    m.Index.clear();
}

Movie::~Movie() {
    finishMovie();
    if (RawDump)
        std::fclose(RawDump);
}

// One pixel of the surface as blue, green, red; false for a format with no conversion.
bool pixelToBgr(D3DFORMAT format, const uint8_t* pixel, uint8_t* out) {
    uint32_t v = 0;
    switch (format) {
    case D3DFMT_R5G6B5:
        v = uint32_t(pixel[0] | pixel[1] << 8);
        out[0] = uint8_t((v & 0x1F) << 3);
        out[1] = uint8_t(((v >> 5) & 0x3F) << 2);
        out[2] = uint8_t(((v >> 11) & 0x1F) << 3);
        return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        v = uint32_t(pixel[0] | pixel[1] << 8);
        out[0] = uint8_t((v & 0x1F) << 3);
        out[1] = uint8_t(((v >> 5) & 0x1F) << 3);
        out[2] = uint8_t(((v >> 10) & 0x1F) << 3);
        return true;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
        std::memcpy(out, pixel, 3);
        return true;
    default:
        return false;
    }
}

int bytesPerPixel(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 ? 4 : 2;
}

// The bottom-up 24-bit frame of a locked surface, rows padded to four bytes.
bool convertFrame(const D3DSURFACE_DESC& desc, const D3DLOCKED_RECT& locked,
                  std::vector<uint8_t>& frame) {
    const uint32_t row = rowBytes(int32_t(desc.Width));
    frame.assign(size_t(row) * desc.Height, 0);
    const int step = bytesPerPixel(desc.Format);
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* source = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
        uint8_t* target = frame.data() + size_t(desc.Height - 1 - y) * row;
        for (UINT x = 0; x < desc.Width; ++x)
            if (!pixelToBgr(desc.Format, source + size_t(x) * step, target + size_t(x) * 3))
                return false;
    }
    return true;
}

} // namespace

void CloseRawFrameDump() {
    if (movie().RawDump)
        std::fclose(movie().RawDump);
    movie().RawDump = nullptr;
}

} // namespace qx

using qx::movie;

HRESULT System_OpenMovie(const char* path, int32_t width, int32_t height, int32_t bits,
                         int32_t rate) {
    qx::finishMovie(); // a movie still open is finished first, never left half-written
    qx::Movie& m = movie();
    if (!path || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF || rate < 1 ||
        (bits != 16 && bits != 32))
        return kAviErrorBadParameter;
    m.Width = width;
    m.Height = height;
    m.Bits = bits;
    m.FrameCounter = 0;
    m.FrameSize = qx::rowBytes(width) * uint32_t(height);
    m.File = std::fopen(path, "wb");
    if (!m.File)
        return kAviErrorFileOpen;
    const std::vector<uint8_t> header = qx::aviHeader(width, height, rate, m.FrameSize);
    if (std::fwrite(header.data(), 1, header.size(), m.File) != header.size()) {
        std::fclose(m.File);
        m.File = nullptr;
        return kAviErrorFileWrite;
    }
    for (HRESULT code : {kAviErrorBadFormat, kAviErrorBadHandle, kAviErrorBadSize,
                         kAviErrorBufferTooSmall})
        AddLog("%d", int(code));
    return 0;
}

HRESULT System_SaveMovieFrame(IDirect3DSurface8** surface) {
    qx::Movie& m = movie();
    if (!m.File || !surface || !*surface) {
        AddLog("MOVIE : System_SaveMovieFrame : no movie is open");
        return kAviErrorBadHandle;
    }
    D3DSURFACE_DESC desc{};
    (*surface)->GetDesc(&desc);
    if (int32_t(desc.Width) != m.Width || int32_t(desc.Height) != m.Height) {
        AddLog("MOVIE : System_SaveMovieFrame : the surface is %ux%u, the movie %dx%d", desc.Width,
               desc.Height, m.Width, m.Height);
        return kAviErrorBadSize;
    }
    if (qx::kMoviDataAt + int64_t(m.Index.size() + 1) * (8 + 16) +
            int64_t(m.FrameCounter + 1) * m.FrameSize >
        qx::kAviSizeLimit) {
        AddLog("MOVIE : System_SaveMovieFrame : the movie would pass 1 GiB, frame refused");
        return kAviErrorFileWrite;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED((*surface)->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return kAviErrorBadHandle;
    std::vector<uint8_t> frame;
    const bool converted = qx::convertFrame(desc, locked, frame);
    (*surface)->UnlockRect();
    if (!converted) {
        AddLog("MOVIE : System_SaveMovieFrame : surface format %d can't be captured",
               int(desc.Format));
        return kAviErrorBadFormat;
    }
    std::fseek(m.File, 0, SEEK_END);
    const long at = std::ftell(m.File);
    std::vector<uint8_t> chunk;
    qx::putTag(chunk, "00db");
    qx::put32(chunk, m.FrameSize);
    if (std::fwrite(chunk.data(), 1, 8, m.File) != 8 ||
        std::fwrite(frame.data(), 1, frame.size(), m.File) != frame.size())
        return kAviErrorFileWrite;
    const uint32_t flags = m.FrameCounter % qx::kKeyFrameEvery == 0 ? qx::kKeyFrameFlag : 0;
    m.Index.push_back({flags, uint32_t(at - qx::kMoviDataAt), m.FrameSize});
    ++m.FrameCounter;
    return 0;
}

void System_CloseMovie() {
    qx::finishMovie();
}

int32_t VideoSystem_Open(const char* path, int32_t a, int32_t b, int32_t c) {
    qx::CloseRawFrameDump();
    movie().RawDump = path ? std::fopen(path, "wb") : nullptr;
    if (!movie().RawDump) {
        AddLog("MOVIE : VideoSystem_Open : can't create '%s'", path ? path : "");
        return 0;
    }
    size_t written = 0;
    for (int32_t value : {c, a, b}) {
        std::vector<uint8_t> bytes;
        qx::put32(bytes, uint32_t(value));
        written = std::fwrite(bytes.data(), 4, 1, movie().RawDump);
    }
    std::fflush(movie().RawDump);
    return int32_t(written);
}

HRESULT VideoSystem_AddFrame(IDirect3DSurface8** surface) {
    if (!movie().RawDump || !surface || !*surface) {
        AddLog("MOVIE : VideoSystem_AddFrame : no frame dump is open");
        return D3DERR_INVALIDCALL;
    }
    D3DSURFACE_DESC desc{};
    (*surface)->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    if (FAILED((*surface)->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    std::fwrite(locked.pBits, 1, size_t(locked.Pitch) * desc.Height, movie().RawDump);
    std::fflush(movie().RawDump);
    return (*surface)->UnlockRect();
}
