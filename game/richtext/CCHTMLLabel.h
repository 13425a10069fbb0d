#pragma once

#include <string>

#include "game/richtext/CCRichNode.h"
#include "kite/2d/labels/LabelProtocol.h"

namespace kite::extension {

// The rich-text label: shows HTML-like markup laid out in its preferred size; its content
// size always equals the laid-out text, whose top edge is the label's top edge. GL thread
// only.
class CCHTMLLabel : public kite::Node, public kite::LabelProtocol {
 public:
  static CCHTMLLabel* create();
  static CCHTMLLabel* createWithString(const char* text, const kite::Size& preferredSize,
                                       const char* fontAlias = "default", bool wrapword = false);
  ~CCHTMLLabel() override;

  bool initWithString(const char* text, const kite::Size& preferredSize, const char* fontAlias,
                      bool wrapword);

  void setString(const std::string& text) override;
  const std::string& getString() const override;
  void appendString(const char* text);
  // Width in the low 16 bits, height in the high 16 bits.
  void setPreferredSize(uint32_t size);
  void setPlainMode(bool plain);
  void setDefaultFontAlias(const char* alias);
  void setDefaultColor(uint32_t color);
  void setDefaultAlignment(int align);
  void setDefaultWrapline(bool wrap);
  void setDefaultWrapword(bool wrap);
  void setDefaultSpacing(int spacing);
  void setDefaultPadding(int padding);
  uint32_t getPreferredSize();
  bool isPlainMode();
  const char* getDefaultFontAlias();
  uint32_t getDefaultColor();
  int getDefaultAlignment();
  bool isDefaultWrapline();
  int getDefaultSpacing();
  int getDefaultPadding();

  void draw(kite::Renderer*, const kmMat4&, bool) override {}

  // Lua function reference ids (0 is ignored). Clicks call f(id, name, value), drags
  // f(id, name, value, x, y, dx, dy); each listener is kept under its id and releases its
  // reference when removed.
  void registerLuaClickListener(int handler);
  void registerLuaMovedListener(int handler);
  // Removes the listener kept under the id and every listener of the same Lua function (the
  // id a script passes is a fresh reference to the function it registered), then releases
  // the given id.
  void removeLuaListener(int handler);

  CCHTMLNode* getRichNode() const { return _node; }

 private:
  CCHTMLNode* _node = nullptr;
  mutable std::string _textCopy;
};

// A preferred size packed as the node keeps it: each side truncated toward zero to an
// integer and cut to its low 16 bits (70000 becomes 4464).
uint32_t packPreferredSize(const kite::Size& size);
// The two signed 16-bit sides of a packed preferred size.
kite::Size unpackPreferredSize(uint32_t packed);

}  // namespace kite::extension
