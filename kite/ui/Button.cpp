/*
 * Implements a button widget made of a normal-image renderer and a title. The renderer is a plain
 * Sprite or a nine-slice Scale9Sprite, and the title is a Label or a custom node, both centred in
 * the button. Press-state changes take one of two routes. With pressed actions on, they swap the
 * renderer's shader program for a grey (disabled) or bright (pressed) one, built lazily and cached
 * per renderer kind. With zoom on, they rescale the renderer instead. Size changes only set a
 * dirty flag, and adaptRenderers does the rescaling later.
 */
#include "kite/ui/Button.h"

#include "kite/2d/Sprite.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/2d/labels/Label.h"
#include "kite/renderer/BuiltinShaders.h"
#include "kite/renderer/GLProgram.h"
#include "kite/ui/Helper.h"
#include "kite/ui/Scale9Sprite.h"

namespace kite::ui {

namespace {
// Negative z orders keep the image (-2) beneath the title (-1). Every protected child here shares
// tag -1.
constexpr int kButtonRendererZ = -2;
constexpr int kTitleRendererZ = -1;
constexpr int kButtonRendererTag = -1;
// Zoom timing and growth: with a normal scale of 1.0, pressing sets 1.1 at once, and releasing a
// nine-slice button animates back to 1.0 over 0.05 seconds.
constexpr float kZoomActionTime = 0.05f;
constexpr float kZoomScaleOffset = 0.1f;
const Color3B kScale9PressedColor(166, 166, 166);

// Grey look: uses the usual luma weights, so a pure red texel becomes 0.299 grey with its alpha
// kept. The vertex colour is not applied.
constexpr const char* kButtonGreyFragment = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
  vec4 texel = texture2D(u_texture, v_texCoord);
  float grey = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
  gl_FragColor = vec4(grey, grey, grey, texel.a);
}
)";

// Bright look: adds 0.2 times alpha to each channel, clamped at 1. An opaque 0.5 grey becomes 0.7,
// and fully transparent texels keep their colour.
constexpr const char* kButtonBrightFragment = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
  vec4 texel = texture2D(u_texture, v_texCoord);
  float plus = 0.2 * texel.a;
  gl_FragColor = vec4(min(texel.r + plus, 1.0), min(texel.g + plus, 1.0),
                      min(texel.b + plus, 1.0), texel.a);
}
)";

// The grey (state 2) or bright (state 3) program for a plain or nine-slice renderer; null
// when it does not build.
GLProgram* buildButtonLookProgram(bool scale9, int state) {
  // The nine-slice renderer takes the MVP vertex variant and the plain sprite the no-MVP one. A
  // null source means no program.
  const char* vertex =
      builtinVertexSource(scale9 ? GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR
                                 : GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
  if (!vertex) return nullptr;
  auto* program = new GLProgram();
  if (!program->initWithByteArrays(vertex,
                                   state == 2 ? kButtonGreyFragment : kButtonBrightFragment)) {
    // A failed compile releases the program and returns null; setShaderState then leaves the
    // current look unchanged.
    program->release();
    return nullptr;
  }
  // Attribute locations must be bound before link() to take effect. Position is bound only for the
  // plain renderer.
  if (!scale9) program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_POSITION, 0);
  program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_COLOR, 1);
  program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_TEX_COORD, 2);
  if (!program->link()) {
    program->release();
    return nullptr;
  }
  // Refreshes uniform locations, which are only known once the link has succeeded.
  program->updateUniforms();
  return program;
}
}  // namespace

Button* Button::create() {
  auto* button = new Button();
  return autoreleasedOrNull(button, button->init());
}

Button* Button::create(const std::string& normalImage, const std::string& selectedImage,
                       const std::string& disableImage, int resourceType) {
  auto* button = new Button();
  return autoreleasedOrNull(button,
                            button->init(normalImage, selectedImage, disableImage, resourceType));
}

Ref* Button::createInstance() { return create(); }

Button::Button() = default;

// The title label and title node are retained on their own so they survive being detached from the
// tree; this releases them along with the saved and cached programs.
Button::~Button() {
  if (_savedProgram) _savedProgram->release();
  for (auto& kind : _lookPrograms) {
    for (GLProgram* program : kind) {
      if (program) program->release();
    }
  }
  if (_titleNode) _titleNode->release();
  if (_titleRenderer) _titleRenderer->release();
}

std::string Button::getDescription() const { return "Button"; }

bool Button::init() {
  if (!Widget::init()) return false;
  setTouchEnabled(true);
  return true;
}

bool Button::init(const std::string& normalImage, const std::string&, const std::string&,
                  int resourceType) {
  if (!Widget::init()) return false;
  setTouchEnabled(true);
  loadTextureNormal(normalImage, resourceType);
  return true;
}

void Button::initRenderer() {
  _buttonNormalRenderer = Sprite::create();
  _titleRenderer = Label::create();
  _titleRenderer->setAnchorPoint(Point(0.5f, 0.5f));
  // The extra retain lets setTilteNode detach the label and removeTitleNode add it back later.
  _titleRenderer->retain();
  addProtectedChild(_buttonNormalRenderer, kButtonRendererZ, kButtonRendererTag);
  addProtectedChild(_titleRenderer, kTitleRendererZ, kButtonRendererTag);
}

// An empty or unavailable file changes nothing. File and type are stored so that setScale9Enabled
// and copySpecialProperties can reload them. Cap insets are reapplied because the texture was
// replaced, and the dirty flag makes the next adaptRenderers rescale.
void Button::loadTextureNormal(const std::string& file, int resourceType) {
  if (file.empty()) return;
  if (!widgetImageAvailable(file, resourceType)) return;
  _normalFileName = file;
  _normalTexType = resourceType;
  loadRendererImage(_buttonNormalRenderer, _scale9Enabled, file, resourceType);
  if (_scale9Enabled) {
    static_cast<extension::Scale9Sprite*>(_buttonNormalRenderer)->setCapInsets(_capInsets);
  }
  _normalTextureSize = _buttonNormalRenderer->getContentSize();
  updateFlippedX();
  updateFlippedY();
  applyColorAndOpacityToRenderer(_buttonNormalRenderer);
  adaptSizeToRenderer(_normalTextureSize);
  _normalTextureAdaptDirty = true;
}

void Button::loadTextures(const std::string& normal, const std::string&, const std::string&,
                          int resourceType) {
  loadTextureNormal(normal, resourceType);
}

void Button::setCapInsetsNormalRenderer(const Rect& capInsets) {
  _capInsets = capInsets;
  if (_scale9Enabled) {
    static_cast<extension::Scale9Sprite*>(_buttonNormalRenderer)->setCapInsets(capInsets);
  }
}

// Order matters here. The new renderer is loaded and attached first; then shader state is reset to
// 1 and the saved program dropped, since that program came from the old renderer. Finally the look
// for the current bright state is reapplied.
void Button::setScale9Enabled(bool enabled) {
  if (_scale9Enabled == enabled) return;
  _brightStyle = BRIGHT_NONE;
  _scale9Enabled = enabled;
  _buttonNormalRenderer = replaceScale9Renderer(this, _buttonNormalRenderer, enabled);
  const std::string file = _normalFileName;
  loadTextureNormal(file, _normalTexType);
  addProtectedChild(_buttonNormalRenderer, kButtonRendererZ, kButtonRendererTag);
  followScale9IgnoreSize(this, enabled, _prevIgnoreSize);
  setCapInsetsNormalRenderer(_capInsets);
  // The new renderer has its own program.
  _shaderState = 1;
  if (_savedProgram) {
    _savedProgram->release();
    _savedProgram = nullptr;
  }
  if (_bright) {
    _brightStyle = BRIGHT_NORMAL;
    onPressStateChangedToNormal();
  } else {
    onPressStateChangedToDisabled();
  }
}

// A nine-slice button refuses to ignore its size. _prevIgnoreSize records the last accepted value
// for followScale9IgnoreSize.
void Button::ignoreContentAdaptWithSize(bool ignore) {
  if (_scale9Enabled && ignore) return;
  Widget::ignoreContentAdaptWithSize(ignore);
  _prevIgnoreSize = ignore;
}

Node* Button::getVirtualRenderer() {
  // Returns null while bright with a style other than normal or highlight.
  if (_bright && _brightStyle != BRIGHT_NORMAL && _brightStyle != BRIGHT_HIGHLIGHT) {
    return nullptr;
  }
  return _buttonNormalRenderer;
}

// --- Title ---

void Button::setTitleText(const std::string& text) { _titleRenderer->setString(text); }
const std::string& Button::getTitleText() const { return _titleRenderer->getString(); }
void Button::setTitleColor(const Color3B& color) { _titleRenderer->updateDisplayedColor(color); }
const Color3B& Button::getTitleColor() const { return _titleRenderer->getColor(); }
void Button::setTitleFontSize(float size) { _titleRenderer->setSystemFontSize(size); }
float Button::getTitleFontSize() const { return _titleRenderer->getSystemFontSize(); }
void Button::setTitleFontName(const std::string& name) { _titleRenderer->setSystemFontName(name); }
const std::string& Button::getTitleFontName() const { return _titleRenderer->getSystemFontName(); }

// Centres both titles: a 200x80 button places them at (100, 40).
void Button::placeTitle() {
  const Point centre(_contentSize.width * 0.5f, _contentSize.height * 0.5f);
  _titleRenderer->setPosition(centre);
  if (_titleNode) _titleNode->setPosition(centre);
}

// Clears any earlier title node first, which also re-attaches the label. A null node therefore
// restores the label title; otherwise the label is detached so only one title shows.
void Button::setTilteNode(Node* node) {
  removeTitleNode();
  if (!node) return;
  _titleNode = node;
  _titleNode->retain();
  addProtectedChild(_titleNode, kTitleRendererZ, kButtonRendererTag);
  placeTitle();
  if (_titleRenderer->getParent()) removeProtectedChild(_titleRenderer, true);
}

void Button::removeTitleNode() {
  if (_titleNode) {
    removeProtectedChild(_titleNode, true);
    _titleNode->release();
    _titleNode = nullptr;
  }
  if (!_titleRenderer->getParent()) {
    addProtectedChild(_titleRenderer, kTitleRendererZ, kButtonRendererTag);
  }
}

// Zoom and shader looks exclude each other. The press handlers test _pressedActionEnabled first,
// so it is cleared here.
void Button::setZoomActionEnabled(bool enabled) {
  _pressedActionEnabled = false;
  _zoomActionEnabled = enabled;
}

// --- Press looks ---

void Button::setShaderState(int state) {
  // State 1 is the renderer's own program, 2 is grey and 3 is bright; any other value is recorded
  // but has no effect. The own program is saved and retained once, on the first switch away from
  // 1, and restored on return to 1. The cache index is [nine-slice ? 1 : 0][state - 2], so a
  // pressed plain sprite uses [0][1].
  if (state == _shaderState) return;
  _shaderState = state;
  if (state == 1) {
    if (_savedProgram) {
      _buttonNormalRenderer->setShaderProgram(_savedProgram);
      _savedProgram->release();
      _savedProgram = nullptr;
    }
    return;
  }
  if (state != 2 && state != 3) return;
  GLProgram*& program = _lookPrograms[_scale9Enabled ? 1 : 0][state - 2];
  if (!program) program = buildButtonLookProgram(_scale9Enabled, state);
  if (!program) return;
  if (!_savedProgram) {
    _savedProgram = _buttonNormalRenderer->getShaderProgram();
    if (_savedProgram) _savedProgram->retain();
  }
  _buttonNormalRenderer->setShaderProgram(program);
}

// A nine-slice renderer animates back and reapplies colour and opacity, undoing the grey tint set
// when pressed; a plain sprite snaps back at once.
void Button::onPressStateChangedToNormal() {
  if (_pressedActionEnabled) {
    setShaderState(1);
  } else if (_zoomActionEnabled) {
    _buttonNormalRenderer->stopAllActions();
    if (_scale9Enabled) {
      _buttonNormalRenderer->runAction(
          ScaleTo::create(kZoomActionTime, _normalScaleValueX, _normalScaleValueY));
      updateTextureRGBA();
    } else {
      _buttonNormalRenderer->setScaleX(_normalScaleValueX);
      _buttonNormalRenderer->setScaleY(_normalScaleValueY);
    }
  }
}

// The nine-slice renderer grows from the pressed scale values and is tinted; the plain sprite
// grows from its normal scale.
void Button::onPressStateChangedToPressed() {
  if (_pressedActionEnabled) {
    setShaderState(3);
  } else if (_zoomActionEnabled) {
    _buttonNormalRenderer->stopAllActions();
    if (_scale9Enabled) {
      _buttonNormalRenderer->setScaleX(_pressedScaleValueX + kZoomScaleOffset);
      _buttonNormalRenderer->setScaleY(_pressedScaleValueY + kZoomScaleOffset);
      _buttonNormalRenderer->setColor(kScale9PressedColor);
    } else {
      _buttonNormalRenderer->setScaleX(_normalScaleValueX + kZoomScaleOffset);
      _buttonNormalRenderer->setScaleY(_normalScaleValueY + kZoomScaleOffset);
    }
  }
}

// Disabled only restores the normal scale, without any animation.
void Button::onPressStateChangedToDisabled() {
  if (_pressedActionEnabled) {
    setShaderState(2);
  } else if (_zoomActionEnabled) {
    _buttonNormalRenderer->setScaleX(_normalScaleValueX);
    _buttonNormalRenderer->setScaleY(_normalScaleValueY);
  }
}

void Button::updateTextureColor() { applyColorToRenderer(_buttonNormalRenderer); }
void Button::updateTextureOpacity() { applyOpacityToRenderer(_buttonNormalRenderer); }
void Button::updateTextureRGBA() { applyColorAndOpacityToRenderer(_buttonNormalRenderer); }

// A nine-slice renderer mirrors through a scale of -1, a plain sprite through its own flip flag,
// and both titles through scale. The Y version below follows the same rules.
void Button::updateFlippedX() {
  const float scale = _flippedX ? -1.0f : 1.0f;
  _titleRenderer->setScaleX(scale);
  if (_titleNode) _titleNode->setScaleX(scale);
  if (_scale9Enabled) {
    _buttonNormalRenderer->setScaleX(scale);
  } else {
    static_cast<Sprite*>(_buttonNormalRenderer)->setFlippedX(_flippedX);
  }
}

void Button::updateFlippedY() {
  const float scale = _flippedY ? -1.0f : 1.0f;
  _titleRenderer->setScaleY(scale);
  if (_titleNode) _titleNode->setScaleY(scale);
  if (_scale9Enabled) {
    _buttonNormalRenderer->setScaleY(scale);
  } else {
    static_cast<Sprite*>(_buttonNormalRenderer)->setFlippedY(_flippedY);
  }
}

// Scaling is deferred: only the title moves now, and adaptRenderers rescales the image later.
void Button::onSizeChanged() {
  Widget::onSizeChanged();
  placeTitle();
  _normalTextureAdaptDirty = true;
}

void Button::adaptRenderers() {
  if (!_normalTextureAdaptDirty) return;
  normalTextureScaleChangedWithSize();
  _normalTextureAdaptDirty = false;
}

// A 200x80 button over a 100x40 texture gets scales of 2 and 2. A zero texture size resets the
// scale to 1 and returns before repositioning. When size is ignored, a nine-slice renderer is only
// recentred.
void Button::normalTextureScaleChangedWithSize() {
  if (_ignoreSize) {
    if (!_scale9Enabled) {
      _buttonNormalRenderer->setScale(1.0f);
      _normalScaleValueX = _normalScaleValueY = 1.0f;
    }
  } else if (_scale9Enabled) {
    static_cast<extension::Scale9Sprite*>(_buttonNormalRenderer)->setPreferredSize(_size);
    _normalScaleValueX = _normalScaleValueY = 1.0f;
  } else {
    const Size textureSize = _normalTextureSize;
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
      _buttonNormalRenderer->setScale(1.0f);
      return;
    }
    _normalScaleValueX = _size.width / textureSize.width;
    _normalScaleValueY = _size.height / textureSize.height;
    _buttonNormalRenderer->setScaleX(_normalScaleValueX);
    _buttonNormalRenderer->setScaleY(_normalScaleValueY);
  }
  _buttonNormalRenderer->setPosition(Point(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

Widget* Button::createCloneInstance() { return Button::create(); }

// Does nothing unless the model is a Button. _prevIgnoreSize is copied before setScale9Enabled
// because followScale9IgnoreSize reads it there.
void Button::copySpecialProperties(Widget* model) {
  auto* button = dynamic_cast<Button*>(model);
  if (!button) return;
  _prevIgnoreSize = button->_prevIgnoreSize;
  setScale9Enabled(button->_scale9Enabled);
  loadTextureNormal(button->_normalFileName, button->_normalTexType);
  setCapInsetsNormalRenderer(button->_capInsets);
  setTitleText(button->getTitleText());
  setTitleFontName(button->getTitleFontName());
  setTitleFontSize(button->getTitleFontSize());
  setTitleColor(button->getTitleColor());
  setPressedActionEnabled(button->_pressedActionEnabled);
}

}  // namespace kite::ui
