#include "models/Culling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct SafeArrayDeleter {
    void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};
using SafeArrayPtr = std::unique_ptr<SAFEARRAY, SafeArrayDeleter>;

SafeArrayPtr renderItems(const std::vector<std::array<float, 3>>& keys) {
    SafeArrayPtr array(SafeArrayCreateVectorEx(sizeof(RenderSortItem), 0, uint32_t(keys.size())));
    auto* items = static_cast<RenderSortItem*>(array->pvData);
    for (size_t i = 0; i < keys.size(); ++i) {
        items[i] = RenderSortItem{keys[i][0], keys[i][1], keys[i][2], {}};
        items[i].Payload[0] = uint8_t(i);
    }
    return array;
}

std::vector<int> payloadOrder(SAFEARRAY* array) {
    std::vector<int> order;
    auto* items = static_cast<RenderSortItem*>(array->pvData);
    for (uint32_t i = 0; i < array->rgsabound[0].cElements; ++i)
        order.push_back(items[i].Payload[0]);
    return order;
}

class Frustum : public ::testing::Test {
protected:
    void SetUp() override {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        ComputeClipPlanes(planes, &identity, &identity);
    }
    void TearDown() override {
        std::fill(std::begin(qx::FrustumPlanes), std::end(qx::FrustumPlanes), D3DXPLANE());
    }

    int visible(D3DXVECTOR3 centre, float radius) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        return CheckVisibilitySphere2(99, &centre, &radius, &identity);
    }
    D3DXPLANE planes[6];
};

} // namespace

TEST(FrustumBeforeAnyPlanes, EverySphereIsVisible) {
    D3DXVECTOR3 far(1e6f, -1e6f, 1e6f);
    float radius = 0;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(CheckVisibilitySphere2(0, &far, &radius, &identity), 1);
}

TEST_F(Frustum, IdentityMatricesGiveTheUnitClipBox) {
    const D3DXPLANE expected[6] = {{0, 0, -1, 1}, {0, 0, 1, 1}, {0, -1, 0, 1},
                                   {0, 1, 0, 1},  {1, 0, 0, 1}, {-1, 0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(planes[i].a, expected[i].a) << i;
        EXPECT_FLOAT_EQ(planes[i].b, expected[i].b) << i;
        EXPECT_FLOAT_EQ(planes[i].c, expected[i].c) << i;
        EXPECT_FLOAT_EQ(planes[i].d, expected[i].d) << i;
        EXPECT_EQ(std::memcmp(&planes[i], &qx::FrustumPlanes[i], sizeof(D3DXPLANE)), 0);
    }
}

TEST_F(Frustum, MarginOfThirtyBeyondTheRadius) {
    // Right plane x <= 1: a centre at x = 1 + 2 + 30 is exactly radius + 30 outside.
    EXPECT_EQ(visible({33, 0, 0}, 2), 1);
    EXPECT_EQ(visible({33.01f, 0, 0}, 2), 0);
    EXPECT_EQ(visible({0, -40, 0}, 2), 0);
    EXPECT_EQ(visible({0, 0, 0}, 0), 1);
}

TEST_F(Frustum, TheWorldMatrixCarriesTheCentre) {
    D3DXVECTOR3 centre(0, 0, 0);
    float radius = 1;
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 0, 0, 100);
    EXPECT_EQ(qx::IsSphereInFrustum(&centre, &radius, &moved), 0);
    D3DXMatrixTranslation(&moved, 0, 0, 20);
    EXPECT_EQ(qx::IsSphereInFrustum(&centre, &radius, &moved), 1);
}

TEST(FrustumFromCamera, SpheresBehindAndBesideTheCameraAreRejected) {
    D3DXMATRIX view, projection;
    D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1, 1, 1000);
    D3DXPLANE planes[6];
    ComputeClipPlanes(planes, &view, &projection);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    float radius = 5;
    struct Case {
        D3DXVECTOR3 centre;
        int visible;
    } cases[] = {{{0, 0, 500}, 1},   {{0, 0, -100}, 0},   {{0, 0, 2000}, 0},
                 {{600, 0, 500}, 0}, {{0, -600, 500}, 0}, {{520, 0, 500}, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CheckVisibilitySphere2(0, &c.centre, &radius, &identity), c.visible)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    std::fill(std::begin(qx::FrustumPlanes), std::end(qx::FrustumPlanes), D3DXPLANE());
}

TEST(ClipPlanesRTS, FarCornersNearAndFarPlanes) {
    SafeArrayPtr array(SafeArrayCreateVectorEx(16, 0, 6));
    SAFEARRAY* raw = array.get();
    D3DXVECTOR3 eye(0, 0, 0), target(0, 0, 1);
    float fov = 2, far = 100;
    D3DXPLANE before = qx::FrustumPlanes[0];
    EXPECT_EQ(ComputeClipPlanesRTS(&raw, &eye, &target, &fov, &far), 0);
    auto* planes = static_cast<D3DXPLANE*>(raw->pvData);
    EXPECT_FLOAT_EQ(planes[0].c, 1.0f);
    EXPECT_FLOAT_EQ(planes[0].d, 0.0f);
    EXPECT_FLOAT_EQ(planes[1].c, -1.0f);
    EXPECT_FLOAT_EQ(planes[1].d, 100.0f);
    float x = 100 * std::tan(0.5f), y = 0.785f * x;
    D3DXVECTOR3 corners[4] = {{x, y, 100}, {x, -y, 100}, {-x, y, 100}, {-x, -y, 100}};
    D3DXVECTOR3 inside(0, 0, 50);
    for (int i = 2; i < 6; ++i) {
        EXPECT_NEAR(std::sqrt(planes[i].a * planes[i].a + planes[i].b * planes[i].b +
                              planes[i].c * planes[i].c),
                    1.0f, 1e-5);
        EXPECT_GT(D3DXPlaneDotCoord(&planes[i], &inside), 0.0f) << i;
        int onPlane = 0;
        for (const D3DXVECTOR3& corner : corners)
            onPlane += std::fabs(D3DXPlaneDotCoord(&planes[i], &corner)) < 1e-3f;
        EXPECT_EQ(onPlane, 2) << i;
    }
    EXPECT_EQ(std::memcmp(&before, &qx::FrustumPlanes[0], sizeof before), 0);
}

TEST(ClipPlanesRTS, RefusesArraysOfTheWrongShape) {
    D3DXVECTOR3 eye(0, 0, 0), target(0, 0, 1);
    float fov = 2, far = 100;
    SafeArrayPtr tooShort(SafeArrayCreateVectorEx(16, 0, 5));
    SafeArrayPtr wrongSize(SafeArrayCreateVectorEx(12, 0, 8));
    SAFEARRAYBOUND bounds[2] = {{6, 0}, {6, 0}};
    SafeArrayPtr twoDims(SafeArrayCreate(VT_R4, 2, bounds));
    SafeArrayPtr records(SafeArrayCreateVectorEx(28, 0, 6));
    for (SAFEARRAY* bad : {tooShort.get(), wrongSize.get(), twoDims.get()}) {
        SAFEARRAY* raw = bad;
        EXPECT_EQ(ComputeClipPlanesRTS(&raw, &eye, &target, &fov, &far), 0);
        EXPECT_EQ(static_cast<float*>(bad->pvData)[2], 0.0f);
    }
    SAFEARRAY* raw = records.get();
    ComputeClipPlanesRTS(&raw, &eye, &target, &fov, &far);
    EXPECT_FLOAT_EQ(static_cast<float*>(raw->pvData)[2], 1.0f);
    SAFEARRAY* none = nullptr;
    EXPECT_EQ(ComputeClipPlanesRTS(&none, &eye, &target, &fov, &far), 0);
    EXPECT_EQ(ComputeClipPlanesRTS(nullptr, &eye, &target, &fov, &far), 0);
}

TEST(RenderSorts, AllButTheLastItemByTheirKeys) {
    // Keys as (Key1, Key2, Key3); Key3 first.
    std::vector<std::array<float, 3>> keys = {
        {1, 0, 5}, {2, 0, 5}, {0, 0, 1}, {2, 9, 5}, {0, 0, -100}};
    SafeArrayPtr array = renderItems(keys);
    SAFEARRAY* raw = array.get();
    EXPECT_EQ(SortOpaque(&raw), 0);
    EXPECT_EQ(payloadOrder(raw), (std::vector<int>{2, 3, 1, 0, 4}));
    EXPECT_EQ(SortTransparent(&raw), 0);
    EXPECT_EQ(payloadOrder(raw), (std::vector<int>{0, 1, 3, 2, 4}));
    EXPECT_EQ(raw->cLocks, 0u);
}

TEST(RenderSorts, TinyOddAndWrongArraysAreLeftAlone) {
    SafeArrayPtr one = renderItems({{1, 2, 3}});
    SAFEARRAY* raw = one.get();
    EXPECT_EQ(SortOpaque(&raw), 0);
    SafeArrayPtr wrongSize(SafeArrayCreateVectorEx(20, 0, 4));
    raw = wrongSize.get();
    EXPECT_EQ(SortOpaque(&raw), 0);
    SAFEARRAY* none = nullptr;
    EXPECT_EQ(SortTransparent(&none), 0);
    EXPECT_EQ(SortTransparent(nullptr), 0);
    SafeArrayPtr withNan = renderItems({{0, 0, NAN}, {0, 0, 1}, {0, 0, NAN}, {0, 0, 0}, {0, 0, 0}});
    raw = withNan.get();
    SortOpaque(&raw);
    EXPECT_EQ(payloadOrder(raw)[0], 3);
}

TEST(DistanceSort, FarthestFirstRelativeToThePoint) {
    std::vector<DistanceSortItem> items = {
        {0, 1, 0, 0, {0}}, {0, 0, 3, 0, {1}}, {0, 0, 0, -2, {2}}};
    D3DXVECTOR3 origin(0, 0, 0);
    EXPECT_EQ(NewSort(items.data(), 3, &origin), 1);
    EXPECT_EQ(items[0].Payload[0], 1);
    EXPECT_EQ(items[1].Payload[0], 2);
    EXPECT_EQ(items[2].Payload[0], 0);
    EXPECT_EQ(items[0].Y, 3.0f);
    EXPECT_EQ(items[0].Distance, 9.0f);

    D3DXVECTOR3 point(1, 0, 0);
    NewSort(items.data(), 3, &point);
    EXPECT_EQ(items[2].Payload[0], 0);
    EXPECT_EQ(items[2].X, 0.0f);
    EXPECT_EQ(items[2].Distance, 0.0f);
    EXPECT_EQ(items[0].X, -1.0f);
    EXPECT_EQ(items[0].Distance, 10.0f);
    EXPECT_EQ(NewSort(items.data(), 0, &point), 1);
}
