/*
 * Lays out text as letter quads drawn from a font atlas (TTF, BMFont or char map), or as one
 * sprite whose texture is rendered from a font definition when only a system font is set. The
 * factory functions build a Label, fetch a counted atlas from FontAtlasCache through the font
 * setters, and autorelease the label on success or delete it on failure. Setters only mark the
 * label dirty. The work happens in applyPendingChanges, called from getContentSize and
 * getBoundingBox, and in getLetter: the font is handled first, then the content. updateContent
 * converts the text to UTF-16; alignText then runs LabelTextFormatter, which records each letter
 * through recordLetterInfo, and updateQuads writes one quad per drawable letter into the batch
 * node of its atlas page. _batchNodes[0] is the label itself, and later entries are child batch
 * nodes, one per extra page.
 */
#include "kite/2d/labels/Label.h"

#include <algorithm>

#include "kite/2d/Sprite.h"
#include "kite/2d/labels/FontAtlas.h"
#include "kite/2d/labels/FontAtlasCache.h"
#include "kite/2d/labels/LabelTextFormatter.h"
#include "kite/base/Director.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"

namespace kite {

namespace {

// Quad capacity given to initWithTexture the first time a label gets an atlas; later atlas changes
// only swap its texture.
constexpr int kLabelAtlasCapacity = 30;

// False when FileUtils has no instance or the path is empty, so an empty font name never takes the
// TTF path.
bool fileExists(const std::string& path) {
  FileUtils* files = FileUtils::getInstance();
  return files && !path.empty() && files->isFileExist(path);
}

}  // namespace

// --- Creation ---

Label* Label::create() {
  auto* label = new Label();
  label->autorelease();
  return label;
}

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize,
                     const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
  // A name that is an existing file goes to TTF; any other name, including a mistyped path, is
  // treated as a system font name.
  if (fileExists(fontName)) {
    return createWithTTF(text, fontName, fontSize, dimensions, hAlignment, vAlignment);
  }
  return createWithSystemFont(text, fontName, fontSize, dimensions, hAlignment, vAlignment);
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath,
                            float fontSize, const Size& dimensions, TextHAlignment hAlignment,
                            TextVAlignment vAlignment) {
  // The label starts with no atlas, and setTTFConfig fetches one. On failure the label is deleted,
  // not autoreleased, and the caller gets null.
  auto* label = new Label(nullptr, hAlignment, vAlignment);
  // The float size is truncated: 12.9 becomes 12.
  TTFConfig config(fontFilePath.c_str(), int(fontSize), GlyphCollection::DYNAMIC);
  if (fileExists(fontFilePath) && label->setTTFConfig(config)) {
    // setDimensions also makes the width the maximum line width.
    label->setDimensions(unsigned(dimensions.width), unsigned(dimensions.height));
    label->setString(text);
    label->autorelease();
    return label;
  }
  delete label;
  return nullptr;
}

Label* Label::createWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                            TextHAlignment alignment, unsigned int maxLineWidth) {
  // This overload wraps by maxLineWidth instead of taking dimensions.
  auto* label = new Label(nullptr, alignment);
  if (fileExists(ttfConfig.fontFilePath) && label->setTTFConfig(ttfConfig)) {
    label->setMaxLineWidth(maxLineWidth);
    label->setString(text);
    label->autorelease();
    return label;
  }
  delete label;
  return nullptr;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment) {
  // Cannot fail: name and size only mark the system font dirty, and the texture is rendered on the
  // first applyPendingChanges.
  auto* label = new Label(nullptr, hAlignment, vAlignment);
  label->setSystemFontName(font);
  label->setSystemFontSize(fontSize);
  label->setDimensions(unsigned(dimensions.width), unsigned(dimensions.height));
  label->setString(text);
  label->autorelease();
  return label;
}

Label* Label::createWithBMFont(const std::string& bmfontFilePath, const std::string& text,
                               TextHAlignment alignment, unsigned int maxLineWidth,
                               const Point& imageOffset) {
  auto* label = new Label(nullptr, alignment);
  // On failure setBMFontFilePath has already reset the label to defaults before it is deleted.
  if (label->setBMFontFilePath(bmfontFilePath, imageOffset)) {
    label->setMaxLineWidth(maxLineWidth);
    label->setString(text);
    label->autorelease();
    return label;
  }
  delete label;
  return nullptr;
}

Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                int startCharMap) {
  auto* label = new Label();
  if (label->setCharMap(charMapFile, itemWidth, itemHeight, startCharMap)) {
    label->autorelease();
    return label;
  }
  delete label;
  return nullptr;
}

Label* Label::createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap) {
  auto* label = new Label();
  if (label->setCharMap(texture, itemWidth, itemHeight, startCharMap)) {
    label->autorelease();
    return label;
  }
  delete label;
  return nullptr;
}

Label* Label::createWithCharMap(const std::string& plistFile) {
  auto* label = new Label();
  if (label->setCharMap(plistFile)) {
    label->autorelease();
    return label;
  }
  delete label;
  return nullptr;
}

Label::Label(FontAtlas* atlas, TextHAlignment hAlignment, TextVAlignment vAlignment,
             bool useDistanceField, bool useA8Shader)
    : _fontAtlas(atlas),
      _hAlignment(hAlignment),
      _vAlignment(vAlignment),
      _useDistanceField(useDistanceField),
      _useA8Shader(useA8Shader) {
  // Entry 0 is the label itself, which batches page 0 of the atlas.
  _batchNodes.push_back(this);
  setAnchorPoint(Point(0.5f, 0.5f));
  // reset sets defaults and adds a white color.
  reset();

  // When an atlas purges its textures, a TTF label using that atlas lays itself out again so its
  // quads and letter sprites use the new pages. Comparing the user data with _fontAtlas ignores
  // purges of other atlases.
  _purgeTextureListener =
      EventListenerCustom::create(FontAtlas::EVENT_PURGE_TEXTURES, [this](EventCustom* event) {
        if (_fontAtlas && _labelType == LabelType::TTF && event->getUserData() == _fontAtlas) {
          alignText();
        }
      });
  if (_eventDispatcher) {
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_purgeTextureListener, this);
  }
}

// Gives back the one atlas reference the label holds and the retain taken on the letter template.
Label::~Label() {
  if (_fontAtlas) FontAtlasCache::releaseFontAtlas(_fontAtlas);
  if (_letterTemplate) _letterTemplate->release();
}

// Restores the defaults and drops the atlas. Removing all children also removes the page batch
// nodes, the text sprite and the shadow node, which is why those pointers are only cleared here.
void Label::reset() {
  _ttfConfig = TTFConfig();
  _customGlyphs.clear();
  _systemFontDirty = false;
  _systemFontName = "Helvetica";
  _systemFontSize = 12;
  _batchNodes.assign(1, this);
  if (_fontAtlas) {
    FontAtlasCache::releaseFontAtlas(_fontAtlas);
    _fontAtlas = nullptr;
  }
  _labelType = LabelType::STRING_TEXTURE;
  _effect = LabelEffect::NORMAL;
  _shadowBlurRadius = 0;
  removeAllChildrenWithCleanup(true);
  _textSprite = nullptr;
  _shadowNode = nullptr;
  if (_letterTemplate) {
    _letterTemplate->release();
    _letterTemplate = nullptr;
  }
  _textColor = Color4B(255, 255, 255, 255);
  _textColorF = Color4F(1, 1, 1, 1);
  setColor(Color3B::WHITE);
  _shadowEnabled = false;
  _clipMarginEnabled = false;
  _blendFuncDirty = false;
}

// --- Fonts ---

bool Label::setTTFConfig(const TTFConfig& ttfConfig) {
  // The label keeps its own copy of the custom glyphs: the caller's text may not live on.
  std::string customGlyphs = ttfConfig.customGlyphs ? ttfConfig.customGlyphs : "";
  // Tracks null separately from an empty string, so a null glyph list stays null in the stored
  // config.
  const bool hasCustomGlyphs = ttfConfig.customGlyphs != nullptr;
  // The cache returns a counted atlas. Null resets the whole label, including any earlier font.
  FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(ttfConfig);
  if (!atlas) {
    reset();
    return false;
  }
  _labelType = LabelType::TTF;
  // _labelType is set first so that setFontAtlas skips its shader update; the effect and shader
  // are chosen below.
  setFontAtlas(atlas, ttfConfig.distanceFieldEnabled, true);
  _ttfConfig = ttfConfig;
  _customGlyphs = std::move(customGlyphs);
  // The copied config still points at the caller's text, so it is pointed at the label's own copy.
  _ttfConfig.customGlyphs = hasCustomGlyphs ? _customGlyphs.c_str() : nullptr;
  // An outline turns off the distance field and the A8 shader, even if the config asked for them.
  if (ttfConfig.outlineSize > 0) {
    _ttfConfig.distanceFieldEnabled = false;
    _useDistanceField = false;
    _useA8Shader = false;
    _effect = LabelEffect::OUTLINE;
    updateShaderProgram();
  } else {
    _effect = LabelEffect::NORMAL;
    updateShaderProgram();
    if (ttfConfig.distanceFieldEnabled) {
      // The label is scaled so the fixed-size distance-field glyphs show at the asked size. For
      // example, fontSize twice DistanceFieldFontSize with content scale 1 gives a scale of 2.
      _fontScale =
          float(ttfConfig.fontSize) / float(DistanceFieldFontSize) * directorContentScaleFactor();
      Node::setScale(_fontScale);
    }
  }
  return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Point& imageOffset) {
  FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, imageOffset);
  if (!atlas) {
    reset();
    return false;
  }
  _bmFontFilePath = bmfontFilePath;
  _labelType = LabelType::BMFONT;
  setFontAtlas(atlas);
  return true;
}

bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                       int startCharMap) {
  FontAtlas* atlas =
      FontAtlasCache::getFontAtlasCharMap(charMapFile, itemWidth, itemHeight, startCharMap);
  if (!atlas) {
    reset();
    return false;
  }
  _labelType = LabelType::CHARMAP;
  setFontAtlas(atlas);
  return true;
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
  FontAtlas* atlas =
      FontAtlasCache::getFontAtlasCharMap(texture, itemWidth, itemHeight, startCharMap);
  if (!atlas) {
    reset();
    return false;
  }
  _labelType = LabelType::CHARMAP;
  setFontAtlas(atlas);
  return true;
}

bool Label::setCharMap(const std::string& plistFile) {
  FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(plistFile);
  if (!atlas) {
    reset();
    return false;
  }
  _labelType = LabelType::CHARMAP;
  setFontAtlas(atlas);
  return true;
}

// Null keeps the current atlas. Each cache lookup adds a reference, so setting the same atlas
// again gives back the extra one and the label keeps exactly one.
void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader) {
  if (!atlas) return;
  if (atlas == _fontAtlas) {
    FontAtlasCache::releaseFontAtlas(atlas);
    return;
  }
  if (_fontAtlas) FontAtlasCache::releaseFontAtlas(_fontAtlas);
  _fontAtlas = atlas;
  // Missing letters refer to the old atlas's glyphs.
  _missingLetters.clear();
  // Page batch nodes of the old atlas show its textures: they go with it.
  for (size_t i = 1; i < _batchNodes.size(); ++i) Node::removeChild(_batchNodes[i], true);
  _batchNodes.assign(1, this);

  // Page 0 goes to the label's own batch. The texture atlas is created only once and afterwards
  // only its texture changes.
  Texture2D* texture = atlas->getTexture(0);
  if (_textureAtlas) {
    setTexture(texture);
  } else {
    initWithTexture(texture, kLabelAtlasCapacity);
  }
  if (_letterTemplate) {
    _letterTemplate->setTexture(texture);
  } else {
    // One retained template sprite is reshaped and copied for every quad in updateQuads. Its
    // top-left anchor makes a letter's position its glyph's top-left corner.
    _letterTemplate = Sprite::createWithTexture(texture);
    if (_letterTemplate) {
      _letterTemplate->setOpacityModifyRGB(_opacityModifyRGB);
      _letterTemplate->retain();
      _letterTemplate->setAnchorPoint(Point(0, 1));
      _letterTemplate->setBatchNode(this);
    }
  }
  _commonLineHeight = atlas->getCommonLineHeight();
  _contentDirty = true;
  _useDistanceField = distanceFieldEnabled;
  _useA8Shader = useA8Shader;
  // TTF labels keep the effect and shader that setTTFConfig chooses after this call.
  if (_labelType != LabelType::TTF) {
    _effect = LabelEffect::NORMAL;
    updateShaderProgram();
  }
}

void Label::setSystemFontName(const std::string& systemFont) {
  // An unchanged name leaves the label clean, so nothing is rendered again.
  if (systemFont == _systemFontName) return;
  _systemFontName = systemFont;
  _systemFontDirty = true;
}

void Label::setSystemFontSize(float fontSize) {
  if (fontSize == _systemFontSize) return;
  _systemFontSize = fontSize;
  _systemFontDirty = true;
}

// The shadow flag is cleared in the stored definition and the shadow goes through enableShadow
// instead. An opacity of 0.5 becomes alpha 127.
void Label::setFontDefinition(const FontDefinition& textDefinition) {
  _fontDefinition = textDefinition;
  if (_fontDefinition.shadowEnabled) {
    _fontDefinition.shadowEnabled = false;
    enableShadow(Color4B(0, 0, 0, uint8_t(_fontDefinition.shadowOpacity * 255)),
                 _fontDefinition.shadowOffset, int(_fontDefinition.shadowBlur));
  }
  // From now on updateContent uses this definition as given instead of building it from the system
  // font settings.
  _fontDefinitionFromCaller = true;
}

// Drops the atlas and its page nodes so the next updateContent takes the system font path.
void Label::updateFont() {
  if (_fontAtlas) {
    for (size_t i = 1; i < _batchNodes.size(); ++i) Node::removeChild(_batchNodes[i], true);
    _batchNodes.assign(1, this);
    FontAtlasCache::releaseFontAtlas(_fontAtlas);
    _fontAtlas = nullptr;
  }
  _contentDirty = true;
  _systemFontDirty = false;
}

// --- Text and layout settings ---

void Label::setString(const std::string& text) {
  // Equal text leaves the content clean, so there is no relayout.
  if (text == _text) return;
  _text = text;
  _contentDirty = true;
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
  if (hAlignment == _hAlignment && vAlignment == _vAlignment) return;
  _hAlignment = hAlignment;
  _vAlignment = vAlignment;
  _contentDirty = true;
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace) {
  if (breakWithoutSpace == _lineBreakWithoutSpace) return;
  _lineBreakWithoutSpace = breakWithoutSpace;
  _contentDirty = true;
}

void Label::setMaxLineWidth(unsigned int maxLineWidth) {
  // Ignored while a fixed width is set, because setDimensions ties the maximum line width to that
  // width.
  if (_width != 0 || maxLineWidth == _maxLineWidth) return;
  _maxLineWidth = maxLineWidth;
  _contentDirty = true;
}

void Label::setDimensions(unsigned int width, unsigned int height) {
  if (width == _width && height == _height) return;
  _width = width;
  _height = height;
  _dimensions = Size(float(width), float(height));
  // A width of 0 also clears the maximum line width, which turns off wrapping.
  _maxLineWidth = width;
  _contentDirty = true;
}

int Label::getStringLength() const {
  // Before the first rebuild this counts UTF-8 bytes of _text; after it, UTF-16 units. For
  // example, "é" counts 2, then 1.
  return _hasCurrentText ? int(_currentText.size()) : int(_text.size());
}

// Labels drawn as one system font sprite report 0.
int Label::getCommonLineHeight() const { return _textSprite ? 0 : int(_commonLineHeight); }

// --- Content ---

void Label::applyPendingChanges() {
  // The font comes first because updateFont sets _contentDirty, so one call rebuilds both.
  if (_systemFontDirty) updateFont();
  if (_contentDirty) updateContent();
}

void Label::setCurrentString(std::u16string text) {
  _currentText = std::move(text);
  _hasCurrentText = true;
  computeStringNumLines();
  // Kerning needs an atlas font; system font text has none.
  if (_fontAtlas) computeHorizontalKernings(_currentText);
}

// -1 means no text has been converted yet. A final newline starts no line: "a\nb" gives 2 and
// "a\n" gives 1.
void Label::computeStringNumLines() {
  if (!_hasCurrentText) {
    _stringNumLines = -1;
    return;
  }
  if (_currentText.empty()) {
    _stringNumLines = 0;
    return;
  }
  int lines = 1;
  for (size_t i = 0; i + 1 < _currentText.size(); ++i) {
    if (_currentText[i] == u'\n') ++lines;
  }
  _stringNumLines = lines;
}

void Label::computeHorizontalKernings(const std::u16string& text) {
  _horizontalKernings = _fontAtlas->getFont()->getHorizontalKerningForTextUTF16(text);
  // Pads with 0 or truncates to one entry per UTF-16 unit, so an empty kerning result is still
  // safe to index.
  _horizontalKernings.resize(text.size(), 0);
}

void Label::updateContent() {
  std::u16string text = Font::getUTF16Text(_text.c_str());
  _originalText = text;
  setCurrentString(std::move(text));
  // A system font sprite and its shadow from the previous text are removed before any rebuild.
  if (_textSprite) {
    Node::removeChild(_textSprite, true);
    _textSprite = nullptr;
    if (_shadowNode) {
      Node::removeChild(_shadowNode, true);
      _shadowNode = nullptr;
    }
  }
  if (_fontAtlas) {
    alignText();
  } else {
    if (!_fontDefinitionFromCaller) {
      _fontDefinition.fontName = _systemFontName;
      // Sizes past int's range (or not a number) reach the rasteriser as a size it refuses.
      _fontDefinition.fontSize =
          _systemFontSize > 0 && _systemFontSize < 2147483520.0f ? int(_systemFontSize) : 0;
      _fontDefinition.alignment = _hAlignment;
      _fontDefinition.vertAlignment = _vAlignment;
      _fontDefinition.dimensions = Size(float(_width), float(_height));
      _fontDefinition.fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
      _fontDefinition.shadowEnabled = false;
      // The stroke is used only with the outline effect and a size of at least 1.
      if (_effect == LabelEffect::OUTLINE && _outlineSize >= 1) {
        _fontDefinition.strokeEnabled = true;
        _fontDefinition.strokeSize = float(_outlineSize);
        _fontDefinition.strokeColor = Color3B(_effectColor.r, _effectColor.g, _effectColor.b);
      } else {
        _fontDefinition.strokeEnabled = false;
      }
    }
    createSpriteWithFontDefinition();
  }
  _contentDirty = false;
  // Counts completed rebuilds.
  ++_contentRebuilds;
}

void Label::createSpriteWithFontDefinition() {
  _labelType = LabelType::STRING_TEXTURE;
  // The local reference is dropped once the sprite is made. If sprite creation fails, _textSprite
  // stays null and the content size is unchanged.
  auto* texture = new Texture2D();
  texture->initWithString(_text.c_str(), _fontDefinition);
  // Records the color that is baked into the rendered texture.
  _renderedTextColor = _textColor;
  _textSprite = Sprite::createWithTexture(texture);
  texture->release();
  if (!_textSprite) return;
  _textSprite->setAnchorPoint(Point::ZERO);
  setContentSize(_textSprite->getContentSize());
  // A blend function is applied only when one was set explicitly.
  if (_blendFuncDirty) _textSprite->setBlendFunc(_blendFunc);
  // Uses Node::addChild because Label::addChild ignores every child.
  Node::addChild(_textSprite, 0, Node::INVALID_TAG);
  _textSprite->updateDisplayedColor(getDisplayedColor());
}

void Label::alignText() {
  if (!_fontAtlas) return;
  // Every page's quads are cleared; updateQuads refills them after layout.
  for (SpriteBatchNode* batchNode : _batchNodes) batchNode->getTextureAtlas()->removeAllQuads();
  // May load glyphs and add pages, so the pages are read only after this call.
  _fontAtlas->prepareLetterDefinitions(_currentText);

  // One batch node per page; nodes kept from before show the page's current texture
  // (a purge replaces the pages after the first).
  const auto& pages = _fontAtlas->getTextures();
  for (size_t i = 1; i < _batchNodes.size(); ++i) {
    Texture2D* page = _fontAtlas->getTexture(int(i));
    if (page && _batchNodes[i]->getTexture() != page) _batchNodes[i]->setTexture(page);
  }
  // Adds a batch node for each new page and stops at the first page that has no texture.
  for (size_t i = _batchNodes.size(); i < pages.size(); ++i) {
    Texture2D* page = _fontAtlas->getTexture(int(i));
    if (!page) break;
    SpriteBatchNode* batchNode = SpriteBatchNode::createWithTexture(page, DEFAULT_CAPACITY);
    batchNode->setAnchorPoint(Point(0, 1));
    batchNode->setPosition(Point::ZERO);
    Node::addChild(batchNode, 0, Node::INVALID_TAG);
    _batchNodes.push_back(batchNode);
  }

  // The first pass lays the text out on one line. If that is wider than the maximum line width,
  // the text is wrapped and laid out again.
  LabelTextFormatter::createStringSprites(this);
  if (_maxLineWidth > 0 && _contentSize.width > float(_maxLineWidth)) {
    LabelTextFormatter::multilineText(this);
    LabelTextFormatter::createStringSprites(this);
  }
  // Alignment runs for a fixed width, or for several lines that are not left-aligned.
  if (_width > 0 || (_stringNumLines > 1 && _hAlignment != TextHAlignment::LEFT)) {
    LabelTextFormatter::alignText(this);
  }

  // Letter sprites handed out by getLetter: those past the text, or no longer on their
  // page, go; the others show their letter's glyph.
  const int length = int(_currentText.size());
  for (size_t page = 0; page < _batchNodes.size(); ++page) {
    SpriteBatchNode* batchNode = _batchNodes[page];
    std::vector<Node*> stale;
    for (Node* child : batchNode->getChildren()) {
      const int tag = child->getTag();
      // Children with negative tags are not letter sprites; getLetter tags its sprites with the
      // letter index.
      if (tag < 0) continue;
      auto* sprite = dynamic_cast<Sprite*>(child);
      // A sprite is kept only if its letter still exists, is valid and sits on this page.
      const bool keep = sprite && tag < _letterCount && tag < length &&
                        _letters[size_t(tag)].def.validDefinition &&
                        size_t(_letters[size_t(tag)].def.textureID) == page;
      if (!keep) {
        stale.push_back(child);
        continue;
      }
      const FontLetterDefinition& def = _letters[size_t(tag)].def;
      sprite->setTexture(_fontAtlas->getTexture(def.textureID));
      sprite->setTextureRect(Rect(def.U, def.V, def.width, def.height), false,
                             Size(def.width, def.height));
    }
    // Removal waits until the loop ends, because removing children while iterating over them would
    // break the loop.
    for (Node* child : stale) batchNode->SpriteBatchNode::removeChild(child, true);
  }

  // Rebuilds the quads and gives each letter its new atlasIndex, which the loop below copies to
  // the kept sprites.
  updateQuads();

  for (SpriteBatchNode* batchNode : _batchNodes) {
    for (Node* child : batchNode->getChildren()) {
      if (child->getTag() < 0) continue;
      // Safe to cast because the loop above removed every tagged child that is not a sprite.
      auto* sprite = static_cast<Sprite*>(child);
      sprite->setAtlasIndex(_letters[size_t(child->getTag())].atlasIndex);
      sprite->setDirty(true);
    }
  }
  updateColor();
}

// Each letter's atlasIndex is reset to -1 and is set only when a quad is written. Invalid letters
// and letters on pages with no batch node get no quad.
void Label::updateQuads() {
  if (!_letterTemplate) return;
  for (int i = 0; i < _letterCount; ++i) {
    LetterInfo& letter = _letters[size_t(i)];
    letter.atlasIndex = -1;
    if (!letter.def.validDefinition) continue;
    if (letter.def.textureID < 0 || size_t(letter.def.textureID) >= _batchNodes.size()) continue;
    SpriteBatchNode* batchNode = _batchNodes[size_t(letter.def.textureID)];
    TextureAtlas* atlas = batchNode->getTextureAtlas();
    // A full page skips its remaining letters and logs this once per label.
    if (atlas->getTotalQuads() >= TextureAtlas::MAX_CAPACITY) {
      if (!_quadLimitLogged) {
        log("Label: a page holds at most %zd letters; the rest of the text is not drawn",
            TextureAtlas::MAX_CAPACITY);
        _quadLimitLogged = true;
      }
      continue;
    }
    const Rect rect(letter.def.U, letter.def.V, letter.def.width, letter.def.height);
    _letterTemplate->setTextureRect(rect, false, rect.size);
    _letterTemplate->setPosition(letter.position);
    // Quads are appended, so the index is the page's quad count before the insert.
    letter.atlasIndex = int(atlas->getTotalQuads());
    batchNode->insertQuadFromSprite(_letterTemplate, letter.atlasIndex);
  }
}

// Grows _letters to hold the index. _letterCount counts calls, not the highest index. The return
// value tells the formatter whether the glyph can be drawn. A negative index is ignored and not
// counted.
bool Label::recordLetterInfo(const Point& point, const FontLetterDefinition& letterDef,
                             int spriteIndex) {
  if (spriteIndex < 0) return false;
  if (size_t(spriteIndex) >= _letters.size()) _letters.resize(size_t(spriteIndex) + 1);
  LetterInfo& letter = _letters[size_t(spriteIndex)];
  letter.def = letterDef;
  letter.position = point;
  letter.contentSize = Size(letterDef.width, letterDef.height);
  ++_letterCount;
  return letterDef.validDefinition;
}

// Counts a slot for a character that has no glyph and marks it not drawable. It returns false in
// every case.
bool Label::recordPlaceholderInfo(int spriteIndex) {
  if (spriteIndex < 0) return false;
  if (size_t(spriteIndex) >= _letters.size()) _letters.resize(size_t(spriteIndex) + 1);
  _letters[size_t(spriteIndex)].def.validDefinition = false;
  ++_letterCount;
  return false;
}

// If the system font changed, this only applies the font and returns null; the content stays dirty
// for the next call.
Sprite* Label::getLetter(int letterIndex) {
  if (_systemFontDirty) {
    updateFont();
    return nullptr;
  }
  if (_contentDirty) updateContent();
  // Null for system font labels, labels with no atlas, and indexes out of range.
  if (_textSprite || !_fontAtlas || letterIndex < 0 || letterIndex >= _letterCount) return nullptr;
  const LetterInfo& letter = _letters[size_t(letterIndex)];
  // Invalid letters and letters that got no quad have no sprite.
  if (!letter.def.validDefinition || letter.atlasIndex < 0) return nullptr;
  if (letter.def.textureID < 0 || size_t(letter.def.textureID) >= _batchNodes.size())
    return nullptr;
  SpriteBatchNode* batchNode = _batchNodes[size_t(letter.def.textureID)];
  // Returns the sprite made by an earlier call, found by its tag.
  if (Node* existing = batchNode->getChildByTag(letterIndex)) {
    return dynamic_cast<Sprite*>(existing);
  }
  const Rect rect(letter.def.U, letter.def.V, letter.def.width, letter.def.height);
  Sprite* sprite = Sprite::createWithTexture(_fontAtlas->getTexture(letter.def.textureID), rect);
  if (!sprite) return nullptr;
  sprite->setBatchNode(batchNode);
  // Converts the top-left position to a centre. For example, (10, 40) with size 8×12 gives (14,
  // 34).
  sprite->setPosition(
      Point(letter.position.x + letter.def.width / 2, letter.position.y - letter.def.height / 2));
  sprite->setOpacity(getOpacity());
  // Links the sprite to the letter's existing quad and tags it with the letter index, which
  // alignText checks on relayout.
  batchNode->addSpriteWithoutQuad(sprite, letter.atlasIndex, letterIndex);
  return sprite;
}

// --- Node ---

std::string Label::getDescription() const {
  std::string text;
  if (!_currentText.empty()) {
    // Converts the UTF-16 text to UTF-8 for the description; the returned buffer is freed with
    // delete[].
    char* utf8 = cc_utf16_to_utf8(reinterpret_cast<const unsigned short*>(_currentText.c_str()),
                                  int(_currentText.size()));
    if (utf8) {
      text = utf8;
      delete[] utf8;
    }
  }
  return StringUtils::format("<Label | Tag = %d, Label = '%s'>", _tag, text.c_str());
}

const Size& Label::getContentSize() const {
  // Applies pending changes first so the size matches the current text; a const call can therefore
  // rebuild the label.
  const_cast<Label*>(this)->applyPendingChanges();
  return Node::getContentSize();
}

Rect Label::getBoundingBox() const {
  const_cast<Label*>(this)->applyPendingChanges();
  return Node::getBoundingBox();
}

// Children added from outside are dropped; internal code adds its own children through
// Node::addChild.
void Label::addChild(Node*, int, int) {}

}  // namespace kite
