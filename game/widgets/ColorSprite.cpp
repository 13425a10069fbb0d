/*
 * Builds one fragment program per filter from a shared source plus a line choosing the output
 * channels, then compiles and links it with the builtin position-texture-colour vertex source and
 * installs it on the sprite. The first filter applied retains the program the sprite already had,
 * and setSpriteNormal puts that program back. The starting filter is stored before initialisation
 * so that initWithTexture can apply it.
 */
#include "game/widgets/ColorSprite.h"

#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/Log.h"
#include "kite/base/Ref.h"
#include "kite/renderer/BuiltinShaders.h"
#include "kite/renderer/GLProgram.h"

namespace {

// The channels each filter writes the luminance into, by filter kind.
constexpr const char* kColorSpriteChannels[] = {
    "",
    "gl_FragColor = vec4(grey, grey, grey, alpha);",
    "gl_FragColor = vec4(grey, 0.0, 0.0, alpha);",
    "gl_FragColor = vec4(0.0, grey, 0.0, alpha);",
    "gl_FragColor = vec4(0.0, 0.0, grey, alpha);",
    "gl_FragColor = vec4(grey, grey, 0.0, alpha);",
    "gl_FragColor = vec4(grey, 0.0, grey, alpha);",
    "gl_FragColor = vec4(0.0, grey, grey, alpha);",
};

// Index 0 of the table is an empty line; setSpriteColor only passes 1 to 7 down to here, so each
// built program writes gl_FragColor.
std::string colorSpriteFragment(int filter) {
  return std::string(R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_texture;
varying vec2 v_texCoord;
varying vec4 v_fragmentColor;
void main() {
  float alpha = texture2D(u_texture, v_texCoord).a;
  float grey = dot(texture2D(u_texture, v_texCoord).rgb, vec3(0.299, 0.587, 0.114));
  )") + kColorSpriteChannels[filter] +
         "\n}\n";
}

// A new program for the filter, or null (logged) when it does not build.
kite::GLProgram* buildColorSpriteProgram(int filter) {
  const char* vertex =
      kite::builtinVertexSource(kite::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
  if (!vertex) return nullptr;
  auto* program = new kite::GLProgram();
  const std::string fragment = colorSpriteFragment(filter);
  if (!program->initWithByteArrays(vertex, fragment.c_str())) {
    kite::log("ColorSprite: the program of filter %d does not compile", filter);
    program->release();
    return nullptr;
  }
  // Attribute locations are bound before linking, since GL applies such bindings only at link
  // time.
  program->bindAttribLocation(kite::GLProgram::ATTRIBUTE_NAME_POSITION, 0);
  program->bindAttribLocation(kite::GLProgram::ATTRIBUTE_NAME_COLOR, 1);
  program->bindAttribLocation(kite::GLProgram::ATTRIBUTE_NAME_TEX_COORD, 2);
  if (!program->link()) {
    kite::log("ColorSprite: the program of filter %d does not link", filter);
    program->release();
    return nullptr;
  }
  program->updateUniforms();
  return program;
}

}  // namespace

ColorSprite* ColorSprite::create(const std::string& fileName, int filter) {
  auto* sprite = new ColorSprite();
  sprite->_filter = filter;
  sprite->_name = fileName;
  // The filter is stored before initialising so that the initWithTexture override applies it when
  // it is reached.
  return kite::autoreleasedOrNull(sprite, sprite->initWithFile(fileName));
}

ColorSprite* ColorSprite::createWithSpriteFrameName(const std::string& frameName, int filter) {
  return createWithSpriteFrame(kite::SpriteFrameCache::getInstance()->getSpriteFrame(frameName),
                               filter, frameName);
}

ColorSprite* ColorSprite::createWithSpriteFrame(kite::SpriteFrame* frame, int filter,
                                                const std::string& name) {
  if (!frame) return nullptr;
  auto* sprite = new ColorSprite();
  sprite->_filter = filter;
  sprite->_name = name;
  return kite::autoreleasedOrNull(sprite, sprite->initWithSpriteFrame(frame));
}

ColorSprite::~ColorSprite() {
  if (_unfilteredProgram) _unfilteredProgram->release();
}

bool ColorSprite::initWithTexture(kite::Texture2D* texture, const kite::Rect& rect) {
  if (!kite::Sprite::initWithTexture(texture, rect, false)) return false;
  setDirtyRecursively(false);
  setSpriteColor(_filter);
  setDirtyRecursively(true);
  setContentSize(rect.size);
  return true;
}

void ColorSprite::setSpriteColor(int filter) {
  if (filter >= kGrey && filter <= kSky) {
    applyFilter(filter);
  } else {
    setSpriteNormal();
  }
}

void ColorSprite::applyFilter(int filter) {
  // When the program fails to build, _filter keeps its previous kind.
  kite::GLProgram* program = buildColorSpriteProgram(filter);
  if (!program) return;  // the sprite keeps its look
  // Only the first filter remembers the program: going normal, then red, then green, then calling
  // setSpriteNormal restores the original program, not the red one.
  if (!_unfilteredProgram && getShaderProgram()) {
    _unfilteredProgram = getShaderProgram();
    _unfilteredProgram->retain();
  }
  setShaderProgram(program);
  program->release();
  _filter = filter;
}

void ColorSprite::setSpriteNormal() {
  // Without a remembered program, as with setSpriteColor(9) before any filter, the sprite's
  // program is left alone and only the kind is reset to 0.
  if (!_unfilteredProgram) {
    _filter = kNormal;  // never filtered: only an unknown kind can be stored
    return;
  }
  if (_filter == kNormal) return;
  // The remembered program stays retained, so a later filter does not remember again, and a second
  // return to normal still finds it.
  setShaderProgram(_unfilteredProgram);
  _filter = kNormal;
}
