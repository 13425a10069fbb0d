#pragma once

#include <string>
#include <vector>

#include "kite/2d/SpriteBatchNode.h"
#include "kite/2d/labels/Font.h"
#include "kite/2d/labels/LabelProtocol.h"
#include "kite/base/FontDefinition.h"
#include "kite/math/Color.h"
#include "kite/math/Geometry.h"
#include "kite/renderer/CustomCommand.h"

namespace kite {

class EventListenerCustom;
class FontAtlas;
class Sprite;
class Texture2D;

// The engine's text node. It shows a UTF-8 string in one of four ways: from a FreeType
// glyph atlas (TTF), a bitmap-font atlas (BMFONT), a character-map atlas (CHARMAP), or as
// one texture rendered from a system font (STRING_TEXTURE). Atlas labels place one quad
// per character on the batch node of the character's page (the label itself for page 0,
// child batch nodes for the others); system-font labels hold one text sprite.
//
// Setters only record changes; conversion, glyph preparation, layout and rendering run
// once, at the next draw, size query or `getLetter`. The label holds one atlas-cache
// reference on its atlas. `create` functions return autoreleased labels (or null).
// Main thread only.
class Label : public SpriteBatchNode, public LabelProtocol {
 public:
  enum class LabelType : int { TTF = 0, BMFONT = 1, CHARMAP = 2, STRING_TEXTURE = 3 };
  enum class LabelEffect : int { NORMAL = 0, OUTLINE = 1, GLOW = 3 };

  // The size distance-field glyphs are made at; the label scales them.
  static constexpr int DistanceFieldFontSize = 50;

  // An empty label (no atlas, LEFT, TOP).
  static Label* create();
  // A TTF label when `fontName` is an existing file, else a system-font label.
  static Label* create(const std::string& text, const std::string& fontName, float fontSize,
                       const Size& dimensions = Size::ZERO,
                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                       TextVAlignment vAlignment = TextVAlignment::TOP);
  // Null when the file does not exist or no atlas can be made for it.
  static Label* createWithTTF(const std::string& text, const std::string& fontFilePath,
                              float fontSize, const Size& dimensions = Size::ZERO,
                              TextHAlignment hAlignment = TextHAlignment::LEFT,
                              TextVAlignment vAlignment = TextVAlignment::TOP);
  static Label* createWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                              TextHAlignment alignment = TextHAlignment::LEFT,
                              unsigned int maxLineWidth = 0);
  // Never null.
  static Label* createWithSystemFont(const std::string& text, const std::string& font,
                                     float fontSize, const Size& dimensions = Size::ZERO,
                                     TextHAlignment hAlignment = TextHAlignment::LEFT,
                                     TextVAlignment vAlignment = TextVAlignment::TOP);
  static Label* createWithBMFont(const std::string& bmfontFilePath, const std::string& text,
                                 TextHAlignment alignment = TextHAlignment::LEFT,
                                 unsigned int maxLineWidth = 0,
                                 const Point& imageOffset = Point::ZERO);
  static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                  int startCharMap);
  static Label* createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight,
                                  int startCharMap);
  static Label* createWithCharMap(const std::string& plistFile);

  ~Label() override;

  // --- Font ---
  // Each makes the label of its kind; false (and a reset label) when no atlas can be made.
  virtual bool setTTFConfig(const TTFConfig& ttfConfig);
  virtual const TTFConfig& getTTFConfig() const { return _ttfConfig; }
  virtual bool setBMFontFilePath(const std::string& bmfontFilePath,
                                 const Point& imageOffset = Point::ZERO);
  const std::string& getBMFontFilePath() const { return _bmFontFilePath; }
  virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                          int startCharMap);
  virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
  virtual bool setCharMap(const std::string& plistFile);
  // A changed name or size turns the label into a system-font label at the next rebuild.
  virtual void setSystemFontName(const std::string& systemFont);
  virtual const std::string& getSystemFontName() const { return _systemFontName; }
  virtual void setSystemFontSize(float fontSize);
  virtual float getSystemFontSize() const { return _systemFontSize; }
  // Used as given from now on (a shadow in it becomes the label's shadow).
  virtual void setFontDefinition(const FontDefinition& textDefinition);
  const FontDefinition& getFontDefinition() const { return _fontDefinition; }
  virtual void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false,
                            bool useA8Shader = false);
  FontAtlas* getFontAtlas() const { return _fontAtlas; }
  LabelType getLabelType() const { return _labelType; }

  // --- Text ---
  void setString(const std::string& text) override;
  const std::string& getString() const override { return _text; }
  // UTF-16 units of the laid-out text, or the byte length of the text before a rebuild.
  int getStringLength() const;
  // -1 before the text was converted.
  int getStringNumLines() const { return _stringNumLines; }
  // 0 while a rendered text sprite is shown.
  int getCommonLineHeight() const;

  // --- Layout ---
  void setAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
  void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
  TextHAlignment getTextAlignment() const { return _hAlignment; }
  void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
  TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
  void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
  TextVAlignment getVerticalAlignment() const { return _vAlignment; }
  void setLineBreakWithoutSpace(bool breakWithoutSpace);
  // Ignored while the label has a fixed width.
  void setMaxLineWidth(unsigned int maxLineWidth);
  unsigned int getMaxLineWidth() const { return _maxLineWidth; }
  // Also sets the wrap width to `width`.
  void setDimensions(unsigned int width, unsigned int height);
  const Size& getDimensions() const { return _dimensions; }
  void setWidth(unsigned int width) { setDimensions(width, _height); }
  unsigned int getWidth() const { return _width; }
  void setHeight(unsigned int height) { setDimensions(_width, height); }
  unsigned int getHeight() const { return _height; }
  bool isClipMarginEnabled() const { return _clipMarginEnabled; }
  void setClipMarginEnabled(bool clipEnabled) { _clipMarginEnabled = clipEnabled; }

  // --- Effects and colour ---
  // The offset is in points; the blur radius is not used.
  virtual void enableShadow(const Color4B& shadowColor = Color4B::BLACK,
                            const Size& offset = Size(2, -2), int blurRadius = 0);
  // Below 1 only the colour changes.
  virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
  // Distance-field labels only.
  virtual void enableGlow(const Color4B& glowColor);
  virtual void disableEffect();
  virtual void setTextColor(const Color4B& color);
  const Color4B& getTextColor() const { return _textColor; }
  LabelEffect getLabelEffect() const { return _effect; }
  bool isShadowEnabled() const { return _shadowEnabled; }
  const Size& getShadowOffset() const { return _shadowOffset; }
  virtual void updateShaderProgram();

  // Rebuilds now.
  virtual void updateContent();
  // A sprite that drives the quad of one letter (move, scale, rotate or tint it); null for
  // an index past the letters, a character without glyph or a system-font label.
  virtual Sprite* getLetter(int letterIndex);
  // Lays an atlas label out again.
  virtual void alignText();

  // --- Node ---
  std::string getDescription() const override;
  const Size& getContentSize() const override;
  Rect getBoundingBox() const override;
  // Nothing can be added to a label from outside.
  using Node::addChild;
  void addChild(Node* child, int localZOrder, int tag) override;
  void sortAllChildren() override {}
  void setScale(float scale) override;
  void setScale(float scaleX, float scaleY) override;
  void setScaleX(float scaleX) override;
  void setScaleY(float scaleY) override;
  float getScaleX() const override;
  float getScaleY() const override;
  void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
  bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
  void updateDisplayedColor(const Color3B& parentColor) override;
  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  void setBlendFunc(const BlendFunc& blendFunc) override;
  using SpriteBatchNode::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using SpriteBatchNode::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  // --- Layout state the text formatter works on ---
  struct LetterInfo {
    FontLetterDefinition def;
    // Top-left corner of the glyph image in label space, in points.
    Point position;
    Size contentSize;
    int atlasIndex = 0;
  };
  const std::vector<LetterInfo>& getLetters() const { return _letters; }
  int getLetterCount() const { return _letterCount; }
  const std::u16string& getCurrentText() const { return _currentText; }
  // Content rebuilds made so far (for tests).
  int getContentRebuildCount() const { return _contentRebuilds; }

 protected:
  friend class LabelTextFormatter;

  Label(FontAtlas* atlas = nullptr, TextHAlignment hAlignment = TextHAlignment::LEFT,
        TextVAlignment vAlignment = TextVAlignment::TOP, bool useDistanceField = false,
        bool useA8Shader = false);

  void updateColor() override;

  void reset();
  void updateFont();
  void setCurrentString(std::u16string text);
  void computeStringNumLines();
  void computeHorizontalKernings(const std::u16string& text);
  void updateQuads();
  bool recordLetterInfo(const Point& point, const FontLetterDefinition& letterDef, int spriteIndex);
  bool recordPlaceholderInfo(int spriteIndex);
  void createSpriteWithFontDefinition();
  void applyPendingChanges();
  // The text sprite's colour differs from the text colour.
  bool textSpriteColorStale() const;

  void onDraw(const kmMat4& transform, bool transformUpdated);
  void drawShadowWithoutBlur();
  void drawTextSprite(Renderer* renderer, bool parentTransformUpdated);
  void drawPages();

  std::string _bmFontFilePath;
  bool _opacityModifyRGB = false;
  bool _contentDirty = false;
  bool _systemFontDirty = false;
  std::string _systemFontName = "Helvetica";
  float _systemFontSize = 12;
  LabelType _labelType = LabelType::STRING_TEXTURE;
  std::vector<SpriteBatchNode*> _batchNodes;
  FontAtlas* _fontAtlas = nullptr;
  // The letters the atlas lacks that were reported already.
  std::u16string _missingLetters;
  std::vector<LetterInfo> _letters;
  TTFConfig _ttfConfig;
  // The custom glyphs `_ttfConfig` points at.
  std::string _customGlyphs;
  Sprite* _textSprite = nullptr;
  FontDefinition _fontDefinition;
  bool _fontDefinitionFromCaller = false;
  Sprite* _letterTemplate = nullptr;
  int _letterCount = 0;
  float _commonLineHeight = 0;
  bool _lineBreakWithoutSpace = false;
  std::vector<int> _horizontalKernings;
  unsigned int _maxLineWidth = 0;
  Size _dimensions;
  unsigned int _width = 0;
  unsigned int _height = 0;
  TextHAlignment _hAlignment;
  TextVAlignment _vAlignment;
  int _stringNumLines = -1;
  bool _hasCurrentText = false;
  std::u16string _currentText;
  std::u16string _originalText;
  std::string _text;
  float _fontScale = 1;
  bool _useDistanceField;
  bool _useA8Shader;
  LabelEffect _effect = LabelEffect::NORMAL;
  Color4B _effectColor = Color4B(0, 0, 0, 0);
  Color4F _effectColorF = Color4F(0, 0, 0, 0);
  int _effectColorLocation = -1;
  int _textColorLocation = -1;
  CustomCommand _customCommand;
  bool _shadowDirty = false;
  bool _shadowEnabled = false;
  Size _shadowOffset;
  int _shadowBlurRadius = 0;
  kmMat4 _shadowTransform;
  Color3B _shadowColor = Color3B(0, 0, 0);
  float _shadowOpacity = 0;
  Sprite* _shadowNode = nullptr;
  int _outlineSize = 0;
  Color4B _textColor = Color4B(255, 255, 255, 255);
  Color4F _textColorF = Color4F(1, 1, 1, 1);
  bool _clipMarginEnabled = false;
  bool _blendFuncDirty = false;
  // The text colour the text sprite was last rendered with (all four channels).
  Color4B _renderedTextColor = Color4B(255, 255, 255, 255);
  EventListenerCustom* _purgeTextureListener = nullptr;
  int _contentRebuilds = 0;
  bool _quadLimitLogged = false;
};

}  // namespace kite
