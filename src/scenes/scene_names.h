// The scenes' names in the order the ActiveScene tracks number them, for code that must name a
// scene without building one (the sync editor's status line).
#pragma once

#include <array>

constexpr std::array<const char*, 9> SCENE_NAMES = {
    "Ssaotest", "IceCubes", "AttractorFun", "RadialFun", "TextBillboards", "StageLights", "Ribbons", "ReflectionCubes", "Modulators",
};
