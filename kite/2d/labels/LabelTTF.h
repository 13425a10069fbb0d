#pragma once

#include <string>

#include "kite/2d/Node.h"
#include "kite/2d/labels/LabelProtocol.h"
#include "kite/base/FontDefinition.h"
#include "kite/base/Protocols.h"
#include "kite/math/Color.h"
#include "kite/math/Geometry.h"

namespace kite {

class Label;

// The older text node in a named system font: a plain node that owns one system-font
// `Label` as its only child (anchored at its bottom-left corner) and forwards to it. Its own
// content size follows the inner label's: setters that can change the size mark it, and the
// next visit (or any getContentSize) copies it. Shadow and stroke are the inner label's
// effects, and switching either off switches both off. `create` functions return
// autoreleased wrappers and never fail. Main thread only.
class LabelTTF : public Node, public LabelProtocol, public BlendProtocol {
 public:
  static LabelTTF* create();
  static LabelTTF* create(const std::string& text, const std::string& fontName, float fontSize,
                          const Size& dimensions = Size::ZERO,
                          TextHAlignment hAlignment = TextHAlignment::CENTER,
                          TextVAlignment vAlignment = TextVAlignment::TOP);
  static LabelTTF* createWithFontDefinition(const std::string& text,
                                            FontDefinition& textDefinition);

  LabelTTF();
  ~LabelTTF() override;

  // Always true.
  bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                      const Size& dimensions = Size::ZERO,
                      TextHAlignment hAlignment = TextHAlignment::LEFT,
                      TextVAlignment vAlignment = TextVAlignment::TOP);
  bool initWithStringAndTextDefinition(const std::string& text, FontDefinition& textDefinition);

  // Nothing happens for the text already shown.
  void setString(const std::string& text) override;
  const std::string& getString() const override;

  TextHAlignment getHorizontalAlignment() const;
  void setHorizontalAlignment(TextHAlignment alignment);
  TextVAlignment getVerticalAlignment() const;
  void setVerticalAlignment(TextVAlignment alignment);
  const Size& getDimensions() const;
  void setDimensions(const Size& dimensions);
  float getFontSize() const;
  void setFontSize(float fontSize);
  const std::string& getFontName() const;
  void setFontName(const std::string& fontName);

  // A black shadow of the given opacity (0 to 1); blur and updateTexture are not used.
  void enableShadow(const Size& shadowOffset, float shadowOpacity, float shadowBlur,
                    bool updateTexture = true);
  // Switches every effect of the inner label off (the stroke too).
  void disableShadow(bool updateTexture = true);
  void enableStroke(const Color3B& strokeColor, float strokeSize, bool updateTexture = true);
  // Switches every effect of the inner label off (the shadow too).
  void disableStroke(bool updateTexture = true);
  void setFontFillColor(const Color3B& tintColor, bool updateTexture = true);
  void setTextDefinition(const FontDefinition& theDefinition);
  FontDefinition getTextDefinition() const;

  void setBlendFunc(const BlendFunc& blendFunc) override;
  const BlendFunc& getBlendFunc() const override;
  // Mirror the inner label through its scale (-1) around its bottom-left corner.
  virtual void setFlippedX(bool flippedX);
  virtual void setFlippedY(bool flippedY);

  std::string getDescription() const override;
  const Size& getContentSize() const override;
  Rect getBoundingBox() const override;
  using Node::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;

 protected:
  Label* _renderLabel = nullptr;
  bool _labelContentDirty = false;
};

}  // namespace kite
