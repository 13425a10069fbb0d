/*
 * Holds the GLSL source of the built-in programs and a table that pairs each program name with a
 * vertex stage, a fragment stage and the vertex attribute flags it reads. The two
 * textured-and-coloured vertex stages share one body and differ only in the POSITION_MATRIX macro,
 * which is prefixed at compile time. builtinShaders builds the table on its first call and answers
 * a view over it, and builtinVertexSource searches that same table by key. The GL_ES blocks add
 * precision qualifiers only when compiled for OpenGL ES.
 */
#include "kite/renderer/BuiltinShaders.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"

namespace kite {

namespace {

// Vertex stages.

// `prefix` and then `source`, as one string made at compile time.
template <size_t P, size_t S>
constexpr std::array<char, P + S - 1> prefixed(const char (&prefix)[P], const char (&source)[S]) {
  std::array<char, P + S - 1> joined{};
  // Copies P - 1 characters, leaving out the prefix's terminating NUL so the source follows it
  // directly.
  for (size_t i = 0; i + 1 < P; ++i) joined[i] = prefix[i];
  // Copies all S characters including the source's NUL, so the result is itself a NUL-terminated
  // string; for prefix "ab" (P = 3) and source "cd" (S = 3) the 5 slots hold a, b, c, d, NUL.
  for (size_t i = 0; i < S; ++i) joined[P - 1 + i] = source[i];
  return joined;
}

// Textured and coloured vertices, placed by the matrix POSITION_MATRIX.
constexpr char kPositionTextureColor[] = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif
void main() {
  gl_Position = POSITION_MATRIX * a_position;
  v_fragmentColor = a_color;
  v_texCoord = a_texCoord;
}
)";

// CC_MVPMatrix places vertices through model-view and projection at once; the array is a named
// constant so the pointer below points into storage that lasts for the whole program.
constexpr auto kPositionTextureColorMVPSource =
    prefixed("#define POSITION_MATRIX CC_MVPMatrix\n", kPositionTextureColor);
constexpr const char* kPositionTextureColorMVP = kPositionTextureColorMVPSource.data();

// For vertices already in world space.
constexpr auto kPositionTextureColorPSource =
    prefixed("#define POSITION_MATRIX CC_PMatrix\n", kPositionTextureColor);
// Same body with CC_PMatrix, projection only, and the pointer again refers to the named static
// array.
constexpr const char* kPositionTextureColorP = kPositionTextureColorPSource.data();

// Coloured vertices without texture coordinates, placed by CC_MVPMatrix.
constexpr const char* kPositionColorMVP = R"(
attribute vec4 a_position;
attribute vec4 a_color;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif
void main() {
  gl_Position = CC_MVPMatrix * a_position;
  v_fragmentColor = a_color;
}
)";

// Textured vertices without a colour attribute.
constexpr const char* kPositionTextureMVP = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif
void main() {
  gl_Position = CC_MVPMatrix * a_position;
  v_texCoord = a_texCoord;
}
)";

// Every vertex gets the same colour and point size, taken from the uniforms u_color and
// u_pointSize rather than from attributes.
constexpr const char* kPositionUColor = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif
void main() {
  gl_Position = CC_MVPMatrix * a_position;
  gl_PointSize = u_pointSize;
  v_fragmentColor = u_color;
}
)";

// Premultiplies the vertex colour by its alpha before passing it on, with the texture coordinate
// that kLength measures.
constexpr const char* kPositionLengthTextureColor = R"(
#ifdef GL_ES
attribute mediump vec4 a_position;
attribute mediump vec2 a_texCoord;
attribute mediump vec4 a_color;
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec4 v_color;
varying vec2 v_texcoord;
#endif
void main() {
  v_color = vec4(a_color.rgb * a_color.a, a_color.a);
  v_texcoord = a_texCoord;
  gl_Position = CC_MVPMatrix * a_position;
}
)";

// Fragment stages.

constexpr const char* kModulate = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
  gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";

// Discards each texel whose alpha is at or below CC_alpha_value; with a value of 0.5, a texel of
// alpha 0.5 is dropped and one of 0.51 is drawn, tinted by the vertex colour.
constexpr const char* kAlphaTest = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform float CC_alpha_value;
void main() {
  vec4 texColor = texture2D(CC_Texture0, v_texCoord);
  if (texColor.a <= CC_alpha_value) discard;
  gl_FragColor = texColor * v_fragmentColor;
}
)";

// Vertex colour only; the uniform-colour program also uses it, its vertex stage having filled
// v_fragmentColor from u_color.
constexpr const char* kColour = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
void main() {
  gl_FragColor = v_fragmentColor;
}
)";

// The sampled texel as it is, with no vertex colour.
constexpr const char* kTexture = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
  gl_FragColor = texture2D(CC_Texture0, v_texCoord);
}
)";

// The sampled texel tinted by the u_color uniform.
constexpr const char* kTextureUColor = R"(
#ifdef GL_ES
precision lowp float;
#endif
uniform vec4 u_color;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
  gl_FragColor = texture2D(CC_Texture0, v_texCoord) * u_color;
}
)";

// The colour from the vertices, the alpha from the texture (alpha-only textures).
constexpr const char* kA8 = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
  gl_FragColor = vec4(v_fragmentColor.rgb,
                      v_fragmentColor.a * texture2D(CC_Texture0, v_texCoord).a);
}
)";

// Inside the unit circle of the texture coordinates the colour, outside transparent: the
// round ends and dots of drawn lines.
constexpr const char* kLength = R"(
#ifdef GL_ES
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
varying vec4 v_color;
varying vec2 v_texcoord;
#endif
void main() {
  gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// The texture's alpha holds a distance; coverage ramps from 0 at 0.46 to 1 at 0.54, so the glyph
// edge sits at 0.5 with an antialiased band 0.08 wide, and is then scaled by the alpha of
// v_textColor.
constexpr const char* kDistanceFieldNormal = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform vec4 v_textColor;
void main() {
  float dist = texture2D(CC_Texture0, v_texCoord).a;
  float width = 0.04;
  float alpha = smoothstep(0.5 - width, 0.5 + width, dist) * v_textColor.a;
  gl_FragColor = v_fragmentColor * vec4(v_textColor.rgb, alpha);
}
)";

// The colour blends from v_effectColor outside the edge to v_textColor inside; mu rises from 0 at
// a distance of 0.25 (square root 0.5) to 1 at 1, so between 0.25 and 0.46, where alpha is still
// 0, the glow colour shows with coverage mu.
constexpr const char* kDistanceFieldGlow = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform vec4 v_effectColor;
uniform vec4 v_textColor;
void main() {
  float dist = texture2D(CC_Texture0, v_texCoord).a;
  float width = 0.04;
  float alpha = smoothstep(0.5 - width, 0.5 + width, dist);
  float mu = smoothstep(0.5, 1.0, sqrt(dist));
  vec4 color = v_effectColor * (1.0 - alpha) + v_textColor * alpha;
  gl_FragColor = v_fragmentColor * vec4(color.rgb, max(alpha, mu) * color.a);
}
)";

// Text colour, with coverage from the texture's alpha times the alpha of v_textColor.
constexpr const char* kLabelNormal = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform vec4 v_textColor;
void main() {
  gl_FragColor = v_fragmentColor *
                 vec4(v_textColor.rgb, v_textColor.a * texture2D(CC_Texture0, v_texCoord).a);
}
)";

// The glyph's alpha is in the texture's alpha, the outline's in its red channel.
constexpr const char* kLabelOutline = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform vec4 v_effectColor;
uniform vec4 v_textColor;
void main() {
  vec4 texel = texture2D(CC_Texture0, v_texCoord);
  float fontAlpha = texel.a;
  float outlineAlpha = texel.r;
  if (outlineAlpha > 0.0) {
    vec4 color = v_textColor * fontAlpha + v_effectColor * (1.0 - fontAlpha);
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(fontAlpha, outlineAlpha) * color.a);
  } else {
    discard;
  }
}
)";

// Attribute flags per table entry, naming which vertex attributes each program reads.
constexpr uint32_t kPosColorTex = GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX;
constexpr uint32_t kPosColor = GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_COLOR;
constexpr uint32_t kPosTex = GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_TEX_COORDS;
// Position only, for the uniform-colour program.
constexpr uint32_t kPos = GL::VERTEX_ATTRIB_FLAG_POSITION;

}  // namespace

// The array is initialised once, on the first call, and the span answered refers to it for the
// rest of the program run.
std::span<const BuiltinShader> builtinShaders() {
  // Each entry is name, vertex source, fragment source and attribute flags; the ALPHA_TEST entries
  // differ from the plain textured ones only in the fragment stage, and the NO_MVP and NO_MV
  // entries use the CC_PMatrix vertex stage for vertices already in world space.
  static const BuiltinShader shaders[] = {
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, kPositionTextureColorMVP, kModulate,
       kPosColorTex},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, kPositionTextureColorP, kModulate,
       kPosColorTex},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, kPositionTextureColorMVP, kAlphaTest,
       kPosColorTex},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV, kPositionTextureColorP, kAlphaTest,
       kPosColorTex},
      {GLProgram::SHADER_NAME_POSITION_COLOR, kPositionColorMVP, kColour, kPosColor},
      {GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, kPositionTextureColorP, kColour, kPosColor},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE, kPositionTextureMVP, kTexture, kPosTex},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR, kPositionTextureMVP, kTextureUColor,
       kPosTex},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR, kPositionTextureColorMVP, kA8,
       kPosColorTex},
      {GLProgram::SHADER_NAME_POSITION_U_COLOR, kPositionUColor, kColour, kPos},
      {GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, kPositionLengthTextureColor, kLength,
       kPosColorTex},
      {GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL, kPositionTextureColorMVP,
       kDistanceFieldNormal, kPosColorTex},
      {GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW, kPositionTextureColorMVP,
       kDistanceFieldGlow, kPosColorTex},
      {GLProgram::SHADER_NAME_LABEL_NORMAL, kPositionTextureColorMVP, kLabelNormal, kPosColorTex},
      {GLProgram::SHADER_NAME_LABEL_OUTLINE, kPositionTextureColorMVP, kLabelOutline, kPosColorTex},
  };
  return shaders;
}

// Searches the table in order and answers the first entry whose key matches, or nullptr for an
// unknown key; key must be a non-null C string, since it is compared as a string_view.
const char* builtinVertexSource(const char* key) {
  for (const BuiltinShader& shader : builtinShaders()) {
    if (std::string_view(shader.key) == key) return shader.vertexSource;
  }
  return nullptr;
}

}  // namespace kite
