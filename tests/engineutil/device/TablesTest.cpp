#include "device/Tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Record {
    int32_t Used;
    int32_t Value;
    char Name[8];
};

TEST(ResizeBlockTest, GrowingKeepsOldRecordsAndZeroesTheNewOne) {
    void* block = nullptr;
    ASSERT_TRUE(qx::ResizeBlock(&block, 0, 2 * sizeof(Record)));
    auto* records = static_cast<Record*>(block);
    records[0] = {1, 11, "first"};
    records[1] = {1, 22, "second"};
    Record copy[2];
    std::memcpy(copy, records, sizeof copy);

    ASSERT_TRUE(qx::ResizeBlock(&block, 2 * sizeof(Record), 3 * sizeof(Record)));
    records = static_cast<Record*>(block);
    EXPECT_EQ(std::memcmp(records, copy, sizeof copy), 0);
    Record zero{};
    EXPECT_EQ(std::memcmp(&records[2], &zero, sizeof zero), 0);

    ASSERT_TRUE(qx::ResizeBlock(&block, 3 * sizeof(Record), 0));
    EXPECT_EQ(block, nullptr);
}

TEST(ResizeBlockTest, AnEmptyBlockIsAllocatedZeroWhateverTheOldSize) {
    void* block = nullptr;
    ASSERT_TRUE(qx::ResizeBlock(&block, 9999, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(static_cast<unsigned char*>(block)[i], 0);
    void* same = block;
    EXPECT_TRUE(qx::ResizeBlock(&block, 64, 64));
    EXPECT_EQ(block, same);
    std::free(block);
}

TEST(TableTest, TakesTheFirstFreeRecordElseGrowsByOne) {
    qx::Table<Record> table;
    EXPECT_EQ(table.Take(), 0);
    table.Records[0].Used = 1;
    EXPECT_EQ(table.Take(), 1);
    table.Records[1].Used = 1;
    table.Records[0].Used = 0;
    table.Freed(0);
    EXPECT_EQ(table.Take(), 0);
    EXPECT_EQ(table.Take(1), 2);
    EXPECT_EQ(table.Count, 3);

    EXPECT_EQ(table.InUse(1), &table.Records[1]);
    EXPECT_EQ(table.InUse(0), nullptr);
    EXPECT_EQ(table.InUse(-1), nullptr);
    EXPECT_EQ(table.InUse(3), nullptr);
    table.Free();
    EXPECT_EQ(table.Count, 0);
    EXPECT_EQ(table.Records, nullptr);
}

} // namespace
