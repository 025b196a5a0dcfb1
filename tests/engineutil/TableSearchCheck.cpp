// Every test of the library's families runs with Take checking that no record it passes over
// was freed without a word to its table: such a table would hand out a later record than the
// first free one.
#include "device/Tables.h"

#include <gtest/gtest.h>

namespace {

class TableSearchCheck : public testing::Environment {
public:
    void SetUp() override { qx::CheckTableSearches(true); }
};

const testing::Environment* const kCheck = testing::AddGlobalTestEnvironment(new TableSearchCheck);

} // namespace
