#pragma once

// The building kinds as the view draws them: the scales of their models, and the
// kind an upgrade finds by the lot's name.

#include "EngineVector.h"

#include <cstdint>
#include <optional>
#include <string>

namespace torvane {

class clsLanguage;

namespace scales {
inline constexpr EngineVector Small{0.21f, 0.115f, 0.21f};
inline constexpr EngineVector Bank{0.44f, 0.17f, 0.44f};
inline constexpr EngineVector Flat{0.44f, 0.22f, 0.44f};
inline constexpr EngineVector Tall{0.44f, 0.44f, 0.44f};
inline constexpr EngineVector WideHouse{0.44f, 0.21f, 0.44f};
inline constexpr EngineVector PowerPlant{0.45f, 0.3f, 0.45f};
inline constexpr EngineVector PresetPowerPlant{0.46f, 0.4f, 0.44f};
} // namespace scales

// The kind whose name text in the language equals the lot's name, in the order an
// upgrade looks them up; the import firm is never found (it is not upgraded).
std::optional<uint8_t> KindOfName(const clsLanguage& language, const std::string& name);

// Scales by the moment a model is drawn. Variante matters only for houses;
// nullopt keeps the mesh's scale.
EngineVector BuildScale(uint8_t typ);
std::optional<EngineVector> UpgradeScale(uint8_t typ, uint8_t variante);
std::optional<EngineVector> RefreshScale(uint8_t typ, uint8_t variante, uint8_t level);

} // namespace torvane
