#include "device/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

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

// Takes a record and marks it used with the value given.
int32_t takeUsed(qx::Table<Record>& table, int32_t value = 0) {
    const int32_t id = table.Take(); // may move the records
    table.Records[id] = {1, value, "r"};
    return id;
}

// The first free record from `from`, else the next new one: what Take answers, found by a scan.
int32_t firstFree(const std::vector<bool>& used, int32_t from) {
    int32_t i = std::min<int32_t>(from, int32_t(used.size()));
    while (i < int32_t(used.size()) && used[size_t(i)])
        ++i;
    return i;
}

TEST(TableTest, FreedRecordsComeBackLowestFirst) {
    const struct {
        const char* what;
        std::vector<int32_t> freed; // out of eight records in use, in this order
        int32_t from;
        std::vector<int32_t> taken;
    } cases[] = {
        {"none freed: the table grows", {}, 0, {8, 9}},
        {"freed high then low", {6, 2}, 0, {2, 6, 8}},
        {"freed low then high", {2, 6}, 0, {2, 6, 8}},
        {"the first record", {0, 7}, 0, {0, 7, 8}},
        {"searches from 1 pass record 0 by", {0, 3}, 1, {3, 8, 9}},
        {"the last record", {7}, 0, {7, 8}},
    };
    for (const auto& c : cases) {
        qx::Table<Record> table;
        for (int32_t i = 0; i < 8; ++i)
            takeUsed(table);
        for (int32_t id : c.freed) {
            table.Records[id].Used = 0;
            table.Freed(id);
        }
        for (int32_t expected : c.taken) {
            const int32_t id = table.Take(c.from);
            EXPECT_EQ(id, expected) << c.what;
            if (id >= 0)
                table.Records[id].Used = 1;
        }
        table.Free();
    }
}

// Creations and frees in a random order, from 0 and from 1, each answered as a scan answers.
TEST(TableTest, TakeAnswersWhatAScanAnswers) {
    std::mt19937 random(43);
    qx::Table<Record> table;
    std::vector<bool> used;
    for (int step = 0; step < 20000; ++step) {
        const int32_t from = int32_t(random() % 2);
        if (random() % 3 != 0 || used.empty()) {
            const int32_t expected = firstFree(used, from);
            const int32_t id = table.Take(from);
            ASSERT_EQ(id, expected) << "step " << step;
            if (size_t(id) == used.size())
                used.push_back(false);
            // Some callers take a record and leave it free, when what they make fails.
            if (random() % 8 != 0) {
                table.Records[id].Used = 1;
                used[size_t(id)] = true;
            }
        } else {
            const int32_t id = int32_t(random() % used.size());
            table.Records[id].Used = 0;
            table.Freed(id);
            used[size_t(id)] = false;
        }
    }
    EXPECT_EQ(table.Count, int32_t(used.size()));
    table.Free();
}

// A thousand creations reallocate the block each time it doubles: a dozen allocations, not one
// a creation (each of which copied the whole table).
TEST(TableTest, CreationsReallocateTheBlockOnlyWhenItIsFull) {
    qx::Table<Record> table;
    qx::InjectAllocationFailure(20);
    for (int32_t i = 0; i < 1000; ++i) {
        const int32_t id = table.Take();
        ASSERT_EQ(id, i) << "allocation failed: more than 19 allocations for 1000 records";
        table.Records[id] = {1, i, "r"};
    }
    EXPECT_TRUE(qx::InjectedAllocationFailurePending());
    qx::InjectAllocationFailure(0);
    EXPECT_EQ(table.Count, 1000);
    EXPECT_GE(table.Capacity, 1000);
    EXPECT_LT(table.Capacity, 2000);
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(table.Records[i].Value, i);
    table.Free();
}

// When the block cannot grow, Take answers -1 and Grow false, and the table is as it was.
TEST(TableTest, OutOfMemoryLeavesTheTableAsItWas) {
    qx::Table<Record> table;
    for (int32_t i = 0; i < 4; ++i)
        takeUsed(table, i);
    ASSERT_EQ(table.Count, table.Capacity) << "the next creation must grow the block";
    const Record* records = table.Records;
    qx::InjectAllocationFailure(1);
    EXPECT_EQ(table.Take(), -1);
    qx::InjectAllocationFailure(1);
    EXPECT_FALSE(table.Grow(3));
    qx::InjectAllocationFailure(0);
    EXPECT_EQ(table.Records, records);
    EXPECT_EQ(table.Count, 4);
    EXPECT_EQ(table.Capacity, 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(table.Records[i].Value, i);
    EXPECT_FALSE(table.Grow(-1));
    EXPECT_EQ(table.Take(), 4);
    EXPECT_EQ(table.Records[4].Used, 0) << "a new record is zero";
    table.Free();
}

// A record freed without a word to its table would be passed over; tests run with Take
// checking for that.
TEST(TableDeathTest, AFreeNobodyToldIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            qx::CheckTableSearches(true);
            qx::Table<Record> table;
            takeUsed(table);
            takeUsed(table);
            table.Records[0].Used = 0;
            table.Take();
        },
        "record 0 was freed without Freed");
}

} // namespace
