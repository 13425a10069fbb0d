#pragma once

#include <GLES2/gl2.h>

namespace kite {

// A pair of GL blend factors, as given to glBlendFunc.
struct BlendFunc {
  GLenum src;
  GLenum dst;

  constexpr bool operator==(const BlendFunc& other) const = default;

  // No blending: the source replaces the destination.
  static const BlendFunc DISABLE;
  // For colours already multiplied by their alpha; the default of textured nodes.
  static const BlendFunc ALPHA_PREMULTIPLIED;
  // For textures whose colours are not multiplied by their alpha.
  static const BlendFunc ALPHA_NON_PREMULTIPLIED;
  static const BlendFunc ADDITIVE;
};

inline constexpr BlendFunc BlendFunc::DISABLE{GL_ONE, GL_ZERO};
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
inline constexpr BlendFunc BlendFunc::ADDITIVE{GL_SRC_ALPHA, GL_ONE};

}  // namespace kite
