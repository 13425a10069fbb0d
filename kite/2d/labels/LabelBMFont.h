#pragma once

#include <string>

#include "kite/2d/Node.h"
#include "kite/2d/labels/LabelProtocol.h"
#include "kite/base/FontDefinition.h"
#include "kite/base/Protocols.h"
#include "kite/math/Geometry.h"

namespace kite {

class Label;
class Sprite;

// The older bitmap-font text node: a plain node that owns one `Label` as its only child
// (anchored at its bottom-left corner) and lays text out from a .fnt file through it. Text,
// alignment, width and line-break changes are laid out at once and the wrapper takes the
// inner label's size. Seen from outside, its children are its letters: `getChildByTag (n)`
// answers the sprite of letter n. `create` with a file that gives no font returns null;
// objects returned are autoreleased. Main thread only.
class LabelBMFont : public Node, public LabelProtocol, public BlendProtocol {
 public:
  static LabelBMFont* create();
  static LabelBMFont* create(const std::string& text, const std::string& fntFile, float width = 0,
                             TextHAlignment alignment = TextHAlignment::LEFT,
                             const Point& imageOffset = Point::ZERO);

  LabelBMFont();
  ~LabelBMFont() override;

  // False when the file gives no font.
  bool initWithString(const std::string& text, const std::string& fntFile, float width = 0,
                      TextHAlignment alignment = TextHAlignment::LEFT,
                      const Point& imageOffset = Point::ZERO);

  void setString(const std::string& text) override;
  const std::string& getString() const override;
  virtual void setAlignment(TextHAlignment alignment);
  virtual void setWidth(float width);
  virtual void setLineBreakWithoutSpace(bool breakWithoutSpace);

  // Nothing happens for the file already applied, whatever the offset.
  void setFntFile(const std::string& fntFile, const Point& imageOffset = Point::ZERO);
  const std::string& getFntFile() const { return _fntFile; }

  void setBlendFunc(const BlendFunc& blendFunc) override;
  const BlendFunc& getBlendFunc() const override;
  // The sprite of one letter; null past the letters.
  virtual Sprite* getLetter(int letterIndex);

  std::string getDescription() const override;
  const Size& getContentSize() const override;
  Rect getBoundingBox() const override;
  Node* getChildByTag(int tag) const override;
  // Tints the letters; the wrapper's own colour stays as it is.
  void setColor(const Color3B& color) override;
  void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
  bool isOpacityModifyRGB() const override;

 protected:
  std::string _fntFile;
  Label* _label = nullptr;
};

}  // namespace kite
