#include "world/ChunkFile.h"

#include "resources/LibraryFixture.h"

#include <string>
#include <vector>

namespace {

struct Chunk {
    uint32_t Kind;
    std::string Data;
};

std::string u32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A chunk file: header, the chunks' data, then the directory.
std::string chunkFile(const std::vector<Chunk>& chunks, uint32_t magic = qx::kChunkFileMagic) {
    std::string data;
    std::string directory;
    for (const Chunk& c : chunks) {
        directory += u32(c.Kind) + u32(uint32_t(12 + data.size())) + u32(0);
        data += c.Data;
    }
    return u32(magic) + u32(uint32_t(chunks.size())) + u32(uint32_t(12 + data.size())) + data +
           directory;
}

const std::vector<Chunk> kModel = {
    {0x1001, u32(2) + std::string(48, 'v')},
    {0x2000, u32(7)},
    {0x3001, u32(3) + u32(1) + std::string(36, 'i')},
    {0x4001, u32(1) + std::string(284, 'm')},
    {0x7777, "unknown kinds are skipped"},
};

using ChunkFiles = LibraryTest;

TEST_F(ChunkFiles, ChunksComeInDirectoryOrderThenError2) {
    folder.write("three.qxm", chunkFile({{1, "a"}, {2, "b"}, {3, "c"}}));
    qx::ChunkFile* file = qx::OpenChunkFileForReading((folder / "three.qxm").string().c_str());
    ASSERT_NE(file, nullptr);
    for (uint32_t kind : {1u, 2u, 3u}) {
        const qx::ChunkEntry* entry = qx::NextChunk();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Kind, kind);
        uint8_t byte = 0;
        ASSERT_TRUE(qx::ReadChunkByte(byte));
        EXPECT_EQ(byte, 'a' + kind - 1);
    }
    EXPECT_EQ(qx::NextChunk(), nullptr);
    EXPECT_EQ(qx::ChunkFileErrorCode(), qx::kChunkNoFurtherChunk);
    ASSERT_NE(qx::SeekChunk(1), nullptr);
    ASSERT_NE(qx::SeekChunk(2), nullptr);
    std::vector<char> past(100);
    EXPECT_FALSE(qx::ReadChunkBytes(past.data(), past.size())); // the file ends before
    qx::FreeChunkFile(file);
}

TEST_F(ChunkFiles, WrittenValuesReadBack) {
    const std::string path = (folder / "w.bin").string();
    qx::ChunkFile* out = qx::OpenChunkFileForWriting(path.c_str());
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(qx::WriteChunk32(qx::kChunkFileMagic) && qx::WriteChunk32(0) &&
                qx::WriteChunk32(12) && qx::WriteChunk16(0xBEEF) && qx::WriteChunkSingle(3.75f));
    qx::FreeChunkFile(out);
    qx::ChunkFile* in = qx::OpenChunkFileForReading(path.c_str());
    ASSERT_NE(in, nullptr);
    uint16_t word = 0;
    float single = 0;
    EXPECT_TRUE(qx::ReadChunk16(word) && qx::ReadChunkSingle(single));
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_EQ(single, 3.75f);
    qx::FreeChunkFile(in);
}

TEST_F(ChunkFiles, ModelLoaderCountsAndRefusesWhatDoesNotFit) {
    folder.write("model.qxm", chunkFile(kModel));
    qx::ChunkModelCounts* counts =
        qx::LoadChunkModelCounts((folder / "model.qxm").string().c_str());
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->Elements24, 2);
    EXPECT_EQ(counts->Triangles, 3);
    EXPECT_EQ(counts->Elements284, 1);
    EXPECT_EQ(counts->Flags, 1);
    qx::FreeChunkModelCounts(counts);

    struct Case {
        const char* what;
        std::string bytes;
        int32_t error;
    };
    std::string bigDirectory = chunkFile(kModel);
    bigDirectory.replace(4, 4, u32(0x20000000));
    const Case cases[] = {
        {"foreign magic", chunkFile(kModel, 0x12345678), qx::kChunkWrongMagic},
        {"count past the end", chunkFile({{0x1001, u32(0x0AAAAAAB) + std::string(24, 'v')}}), -99},
        {"16-bit triangles past the end", chunkFile({{0x3001, u32(5) + u32(0) + "ab"}}), -99},
        {"directory past the end", bigDirectory, -99},
        {"truncated header", "OMX", -99},
    };
    for (const Case& c : cases) {
        folder.write("bad.qxm", c.bytes);
        EXPECT_EQ(qx::LoadChunkModelCounts((folder / "bad.qxm").string().c_str()), nullptr)
            << c.what;
        if (c.error != -99) {
            EXPECT_EQ(qx::ChunkFileErrorCode(), c.error) << c.what;
        }
    }
    EXPECT_EQ(qx::LoadChunkModelCounts(nullptr), nullptr);
    EXPECT_EQ(qx::LoadChunkModelCounts((folder / "none.qxm").string().c_str()), nullptr);
}

TEST(ArrayLists, GrowByDoublingFromSixteen) {
    qx::ArrayList list;
    qx::InitialiseArrayList(list, false, sizeof(int32_t));
    for (int32_t i = 0; i < 16; ++i)
        ASSERT_EQ(qx::AppendToArrayList(list, &i), S_OK);
    EXPECT_EQ(list.Capacity, 16);
    int32_t next = 16;
    qx::AppendToArrayList(list, &next);
    EXPECT_EQ(list.Capacity, 32);
    EXPECT_EQ(*static_cast<int32_t*>(qx::ArrayListElement(list, 16)), 16);
    EXPECT_EQ(qx::ArrayListElement(list, 17), nullptr);
    qx::FreeArrayList(list);

    qx::ArrayList empty;
    qx::InitialiseArrayList(empty, false, 0);
    EXPECT_EQ(qx::AppendToArrayList(empty, &next), E_FAIL);
    EXPECT_EQ(empty.Count, 0);
}

TEST(ArrayLists, ContainsByValueComparesBytesByReferenceAddresses) {
    struct Pair {
        int32_t a, b;
    };
    Pair first{1, 2}, copy{1, 2}, other{1, 3};
    qx::ArrayList values, references;
    qx::InitialiseArrayList(values, false, sizeof(Pair));
    qx::InitialiseArrayList(references, true, 123);
    EXPECT_EQ(references.ElementSize, int32_t(sizeof(void*)));
    qx::AppendToArrayList(values, &first);
    qx::AppendToArrayList(references, &first);
    EXPECT_TRUE(qx::ArrayListContains(values, &copy));
    EXPECT_FALSE(qx::ArrayListContains(values, &other));
    EXPECT_TRUE(qx::ArrayListContains(references, &first));
    EXPECT_FALSE(qx::ArrayListContains(references, &copy));
    EXPECT_EQ(qx::ArrayListElement(references, 0), &first);
    qx::FreeArrayList(values);
    qx::FreeArrayList(references);
}

} // namespace
