#include "SafeArray.h"

#include <gtest/gtest.h>

TEST(SafeArray, VectorKeepsShapeBoundsAndZeroedData) {
    SAFEARRAY* array = SafeArrayCreateVectorEx(28, 1, 5);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 28u);
    int32_t lower = 0, upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), SA_S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), SA_S_OK);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 5);
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &lower), SA_DISP_E_BADINDEX);
    EXPECT_EQ(safeArrayVectorCount(array), 5u);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), SA_S_OK);
    for (int i = 0; i < 28 * 5; ++i)
        EXPECT_EQ(static_cast<unsigned char*>(data)[i], 0);
    EXPECT_EQ(SafeArrayDestroy(array), SA_DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), SA_S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(array), SA_E_INVALIDARG);
    EXPECT_EQ(SafeArrayDestroy(array), SA_S_OK);
}

TEST(SafeArray, TwoDimensionsListTheFirstDimensionLast) {
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {4, 10}}; // as OLE keeps them: last dimension first
    SAFEARRAY* array = SafeArrayCreate(VT_R4, 2, bounds);
    ASSERT_NE(array, nullptr);
    int32_t lower = 0;
    SafeArrayGetLBound(array, 1, &lower);
    EXPECT_EQ(lower, 10);
    EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
    EXPECT_EQ(safeArrayVectorCount(array), 0u);
    SafeArrayDestroy(array);
}

TEST(SafeArray, RefusesUnknownTypesAndHugeSizes) {
    SAFEARRAYBOUND bound{4, 0};
    EXPECT_EQ(SafeArrayCreate(VT_RECORD, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreateVectorEx(16, 0, 0x7FFFFFFF), nullptr);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
}
