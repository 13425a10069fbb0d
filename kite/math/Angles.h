#pragma once

// Single-precision angle constants shared by nodes, actions and particles.

namespace kite {

constexpr float kPi = 3.14159265358979323846f;
// π/180 and 180/π as the engine has always rounded them to floats.
constexpr float kDegreesToRadians = 0.0174532924f;
constexpr float kRadiansToDegrees = 57.29578f;

}  // namespace kite
