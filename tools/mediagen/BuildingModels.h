#pragma once

// The building models, in world units: base at y 0, centred on the lot, inside
// the lot's field less the roads (LotHalf; the power plants' double lots
// PowerPlantHalfX across). Water buildings stand on legs from the water up.

#include "XMesh.h"

namespace torvane::mediagen {

constexpr float LotHalf = 17.0f;
constexpr float PowerPlantHalfX = 41.0f;
constexpr float HeadquartersHalf = 11.0f;

XMesh houseModel(int variant, int level);
XMesh bankModel(int level);
XMesh exchangeModel(int level);
XMesh solarModel(int level);
XMesh sawmillModel(int level);
XMesh importFirmModel();
XMesh farmModel(int level);
XMesh carDealerModel(int level);
XMesh oilPlatformModel(int level);
XMesh hotelModel(int level);
XMesh docksModel(int level);
XMesh helipadModel(int level);
XMesh powerPlantModel(int level);
XMesh headquartersModel(int stage);

} // namespace torvane::mediagen
