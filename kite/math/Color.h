/*
 * Color3B and Color4B convert both ways by dropping the alpha or setting it to 255, and Color4F
 * reaches Color4B only through the clamping constructor in Color.cpp. The Color3B members that
 * take a Color4B are defined after both structs, because Color3B comes first and sees Color4B only
 * as a declaration. The named constants are inline constexpr, so each has one definition shared by
 * every file that includes this header.
 */
#pragma once

#include <cstdint>

// Colour values: Color3B and Color4B with 8-bit channels, Color4F with float channels from
// 0 to 1. Plain values, any thread.

namespace kite {

struct Color4B;
struct Color4F;

struct Color3B {
  // Channels default to 0, so Color3B() is black.
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  constexpr Color3B() = default;
  constexpr Color3B(uint8_t rr, uint8_t gg, uint8_t bb) : r(rr), g(gg), b(bb) {}
  // Drops the alpha.
  explicit constexpr Color3B(const Color4B& color);

  constexpr bool operator==(const Color3B& other) const = default;
  // Equal when r, g and b match and the Color4B is opaque.
  constexpr bool operator==(const Color4B& other) const;

  // Declared here and defined below, once the type is complete.
  static const Color3B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

struct Color4B {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  // A default Color4B is transparent black with alpha 0, unlike BLACK, whose alpha is 255.
  uint8_t a = 0;

  constexpr Color4B() = default;
  constexpr Color4B(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}
  // Opaque.
  explicit constexpr Color4B(const Color3B& color) : r(color.r), g(color.g), b(color.b), a(255) {}
  // Each channel is 255 x the float channel, truncated; channels outside 0 to 1 are clamped.
  explicit Color4B(const Color4F& color);

  constexpr bool operator==(const Color4B& other) const = default;

  static const Color4B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

struct Color4F {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  constexpr Color4F() = default;
  constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}

  constexpr bool operator==(const Color4F& other) const = default;

  static const Color4F WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

constexpr Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

// Example: Color3B::RED equals Color4B(255, 0, 0, 255) but not Color4B(255, 0, 0, 128).
constexpr bool Color3B::operator==(const Color4B& other) const {
  return r == other.r && g == other.g && b == other.b && other.a == 255;
}

inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::MAGENTA{255, 0, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
// Color4B(Color4F::ORANGE) gives green 0.5 x 255 = 127.5, truncated to 127, matching this byte
// value.
inline constexpr Color3B Color3B::ORANGE{255, 127, 0};
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};
inline constexpr Color4B Color4B::YELLOW{255, 255, 0, 255};
inline constexpr Color4B Color4B::GREEN{0, 255, 0, 255};
inline constexpr Color4B Color4B::BLUE{0, 0, 255, 255};
inline constexpr Color4B Color4B::RED{255, 0, 0, 255};
inline constexpr Color4B Color4B::MAGENTA{255, 0, 255, 255};
inline constexpr Color4B Color4B::BLACK{0, 0, 0, 255};
inline constexpr Color4B Color4B::ORANGE{255, 127, 0, 255};
inline constexpr Color4B Color4B::GRAY{166, 166, 166, 255};

// Color4B(Color4F::GRAY) gives 165 per channel, since 0.65 x 255 is about 165.75 and truncates, so
// it differs from Color4B::GRAY by one.
inline constexpr Color4F Color4F::WHITE{1, 1, 1, 1};
inline constexpr Color4F Color4F::YELLOW{1, 1, 0, 1};
inline constexpr Color4F Color4F::GREEN{0, 1, 0, 1};
inline constexpr Color4F Color4F::BLUE{0, 0, 1, 1};
inline constexpr Color4F Color4F::RED{1, 0, 0, 1};
inline constexpr Color4F Color4F::MAGENTA{1, 0, 1, 1};
inline constexpr Color4F Color4F::BLACK{0, 0, 0, 1};
inline constexpr Color4F Color4F::ORANGE{1, 0.5f, 0, 1};
inline constexpr Color4F Color4F::GRAY{0.65f, 0.65f, 0.65f, 1};

}  // namespace kite
