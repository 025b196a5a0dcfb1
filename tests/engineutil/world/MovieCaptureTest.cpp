#include "world/MovieCapture.h"

#include "resources/LibraryFixture.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// An independent walk over a RIFF file: every chunk's identifier and data, lists opened.
struct RiffChunk {
    std::string Id;
    size_t Data;
    uint32_t Size;
};

void walk(const std::string& file, size_t from, size_t to, std::vector<RiffChunk>& out) {
    while (from + 8 <= to) {
        RiffChunk chunk{file.substr(from, 4), from + 8, le32(file, from + 4)};
        ASSERT_LE(chunk.Data + chunk.Size, to) << chunk.Id;
        if (chunk.Id == "LIST" || chunk.Id == "RIFF") {
            out.push_back({chunk.Id + ":" + file.substr(chunk.Data, 4), chunk.Data, chunk.Size});
            walk(file, chunk.Data + 4, chunk.Data + chunk.Size, out);
        } else {
            out.push_back(chunk);
        }
        from = chunk.Data + chunk.Size + (chunk.Size & 1);
    }
}

class MovieCapture : public LibraryTest {
protected:
    void TearDown() override {
        System_CloseMovie();
        qx::CloseRawFrameDump();
        if (surface)
            surface->Release();
        LibraryTest::TearDown();
    }
    // A surface whose every pixel is the given 16- or 32-bit value.
    IDirect3DSurface8* filled(UINT w, UINT h, D3DFORMAT format, uint32_t pixel) {
        if (surface)
            surface->Release();
        surface = nullptr;
        qx::CurrentDevice()->CreateImageSurface(w, h, format, &surface);
        D3DLOCKED_RECT locked{};
        if (!surface || FAILED(surface->LockRect(&locked, nullptr, 0)))
            return nullptr;
        const int size = format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 ? 2 : 4;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                std::memcpy(static_cast<char*>(locked.pBits) + y * locked.Pitch + x * size, &pixel,
                            size_t(size));
        surface->UnlockRect();
        return surface;
    }
    IDirect3DSurface8* surface = nullptr;
};

TEST_F(MovieCapture, FramesWalkBackAsAPlayableAvi) {
    REQUIRE_DEVICE();
    const std::string path = (folder / "movie.avi").string();
    ASSERT_EQ(System_OpenMovie(path.c_str(), 5, 3, 16, 25), 0);
    EXPECT_TRUE(Logged(std::to_string(int(0x80044066u))));
    struct Case {
        D3DFORMAT format;
        uint32_t pixel;
        uint8_t blue, green, red;
    };
    const Case cases[] = {{D3DFMT_R5G6B5, 0xFFFF, 248, 252, 248},
                          {D3DFMT_X1R5G5B5, 0x7FFF, 248, 248, 248},
                          {D3DFMT_R5G6B5, 0xF800, 0, 0, 248},
                          {D3DFMT_X8R8G8B8, 0x00123456, 0x56, 0x34, 0x12}};
    for (const Case& c : cases) {
        IDirect3DSurface8* frame = filled(5, 3, c.format, c.pixel);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(System_SaveMovieFrame(&frame), 0);
    }
    for (int i = int(std::size(cases)); i < 31; ++i) // up to the second key frame
        EXPECT_EQ(System_SaveMovieFrame(&surface), 0);
    IDirect3DSurface8* wrongSize = filled(4, 3, D3DFMT_R5G6B5, 0);
    EXPECT_EQ(System_SaveMovieFrame(&wrongSize), kAviErrorBadSize);
    System_CloseMovie();
    System_CloseMovie(); // a second close does nothing
    EXPECT_EQ(System_SaveMovieFrame(&surface), kAviErrorBadHandle);

    const std::string file = folder.read("movie.avi");
    std::vector<RiffChunk> chunks;
    walk(file, 0, file.size(), chunks);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].Id, "RIFF:AVI ");
    EXPECT_EQ(chunks[0].Size, file.size() - 8);
    std::vector<const RiffChunk*> frames;
    std::map<std::string, const RiffChunk*> byId;
    for (const RiffChunk& c : chunks) {
        if (c.Id == "00db")
            frames.push_back(&c);
        byId.emplace(c.Id, &c);
    }
    ASSERT_EQ(frames.size(), 31u);
    ASSERT_TRUE(byId.count("avih") && byId.count("strf") && byId.count("idx1"));
    EXPECT_EQ(le32(file, byId["avih"]->Data + 16), 31u); // total frames
    EXPECT_EQ(le32(file, byId["strf"]->Data + 4), 5u);
    EXPECT_EQ(file[byId["strf"]->Data + 14], 24);
    // Rows of 5 x 3 = 15 bytes padded to 16, the last surface row first.
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(frames[i]->Size, 48u);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data() + frames[i]->Data);
        EXPECT_EQ(p[0], cases[i].blue) << i;
        EXPECT_EQ(p[1], cases[i].green) << i;
        EXPECT_EQ(p[2], cases[i].red) << i;
        EXPECT_EQ(p[15], 0) << i; // padding
    }
    // The index: key frames 0 and 30, offsets from the "movi" identifier.
    const RiffChunk& index = *byId["idx1"];
    ASSERT_EQ(index.Size, 31u * 16);
    const RiffChunk& movi = *byId["LIST:movi"];
    for (uint32_t i = 0; i < 31; ++i) {
        const size_t at = index.Data + i * 16;
        EXPECT_EQ(le32(file, at + 4), i % 30 == 0 ? 0x10u : 0u) << i;
        EXPECT_EQ(movi.Data + le32(file, at + 8) + 8, frames[i]->Data) << i;
    }
}

TEST_F(MovieCapture, OpeningRefusesWhatCannotBeRecorded) {
    REQUIRE_DEVICE();
    const std::string path = (folder / "m.avi").string();
    EXPECT_EQ(System_OpenMovie(path.c_str(), 0, 3, 16, 25), kAviErrorBadParameter);
    EXPECT_EQ(System_OpenMovie(path.c_str(), 4, 3, 24, 25), kAviErrorBadParameter);
    EXPECT_EQ(System_OpenMovie(path.c_str(), 4, 3, 16, 0), kAviErrorBadParameter);
    EXPECT_EQ(System_OpenMovie((folder / "no/such/m.avi").string().c_str(), 4, 3, 16, 25),
              kAviErrorFileOpen);
    ASSERT_EQ(System_OpenMovie(path.c_str(), 4, 3, 32, 25), 0);
    IDirect3DSurface8* frame = filled(4, 3, D3DFMT_A8R8G8B8, 0xFFFFFFFF);
    EXPECT_EQ(System_SaveMovieFrame(&frame), 0);
    EXPECT_FALSE(std::filesystem::exists("c:\\tempfileavi.dat"));
}

TEST_F(MovieCapture, RawDumpKeepsItsOwnFile) {
    REQUIRE_DEVICE();
    const std::string raw = (folder / "frames.raw").string();
    ASSERT_EQ(VideoSystem_Open(raw.c_str(), 640, 480, 16), 1);
    IDirect3DSurface8* frame = filled(4, 2, D3DFMT_R5G6B5, 0x1234);
    EXPECT_EQ(VideoSystem_AddFrame(&frame), D3D_OK);
    // Opening a movie takes nothing from the dump.
    ASSERT_EQ(System_OpenMovie((folder / "m.avi").string().c_str(), 4, 2, 16, 25), 0);
    EXPECT_EQ(VideoSystem_AddFrame(&frame), D3D_OK);
    const std::string bytes = folder.read("frames.raw");
    EXPECT_EQ(le32(bytes, 0), 16u);
    EXPECT_EQ(le32(bytes, 4), 640u);
    EXPECT_EQ(le32(bytes, 8), 480u);
    ASSERT_GE(bytes.size(), 12u + 2 * 2 * 8);
    EXPECT_EQ(uint8_t(bytes[12]), 0x34);
    ReleaseAll();
    EXPECT_EQ(VideoSystem_AddFrame(&frame), D3DERR_INVALIDCALL);
}

} // namespace
