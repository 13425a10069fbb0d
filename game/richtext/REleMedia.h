#pragma once

#include <functional>
#include <string>

#include "game/richtext/REleText.h"

namespace kite {
class Node;
class Touch;
}  // namespace kite

// Pictures and figures that flow with the text like characters ("img", "sprite",
// "armature"), and the touchable spans ("button", "a") whose clicks reach the touch
// overlay. GL thread only.
namespace kite::extension {

// "img": an image file drawn as one atlas quad, standing on the descent line of its cache.
// An image that does not load keeps a zero box and draws nothing.
class REleHTMLImg : public REleBatchedDrawable {
 public:
  bool isDescentAligned() override { return true; }
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  void onCompositStart(IRichCompositor* compositor) override;

  const std::string& getSrc() const { return _src; }
  const std::string& getAlt() const { return _alt; }

 private:
  std::string _src;
  std::string _alt;
};

// "sprite": a frame of the sprite frame cache, drawn like an image ("NO SpriteFrameByName"
// logged for a frame the cache does not know).
class REleHTMLSprite : public REleBatchedDrawable {
 public:
  bool isDescentAligned() override { return true; }
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  void onCompositStart(IRichCompositor* compositor) override;

 private:
  std::string _src;
};

// Where the rich text meets the armature runtime: `create` makes the armature node of a
// name (autoreleased, null when the name is unknown) and `play` plays a movement on such a
// node. The default makes a studio::Armature from the loaded armature data and answers null,
// with one log line, for a name no loaded file holds; tests install stand-ins.
struct RArmatureSeam {
  std::function<kite::Node*(const std::string& name)> create;
  std::function<void(kite::Node* armature, const std::string& movement, int durationTo, int loop)>
      play;
};
// Replaces the seam; an empty `create` restores the default. GL thread only.
void setArmatureSeam(RArmatureSeam seam);
const RArmatureSeam& getArmatureSeam();

// "armature": an animated figure with its top-left corner at the element's box, added to
// the node's overlay at the first render after the layout. One reference held.
class REleArmature : public REleBase {
 public:
  ~REleArmature() override;

  bool isCachedComposit() override { return true; }
  bool canLinewrap() override { return true; }
  bool isDescentAligned() override { return true; }
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  bool onCompositFinish(IRichCompositor*) override { return true; }
  void onRenderPost(IRichNode* container, RRect origin) override;

  kite::Node* getArmature() const { return _armature; }

 private:
  std::string _src;
  std::string _anim;
  kite::Node* _armature = nullptr;
  bool _attachPending = false;
};

// A span the overlay hit-tests and reports clicks and drags on. Abstract: the name and
// value it reports come from the concrete tag.
class REleHTMLTouchable : public REleHTMLSpans {
 public:
  REleHTMLTouchable();

  // Registers with the container's touch overlay, at every layout.
  void onCompositStart(IRichCompositor* compositor) override;

  void setEnabled(bool enabled) { _enabled = enabled; }
  bool isEnabled() const { return _enabled; }
  virtual const std::string getName() = 0;
  virtual const std::string getValue() = 0;
  // The point (in the container's space) lies inside or on the edge of one of the touch
  // rectangles the last render built.
  virtual bool isLocationInside(const kite::Point& point);
  virtual bool onTouchBegan(kite::Node* node, kite::Touch* touch);
  virtual void onTouchMoved(kite::Node* node, kite::Touch* touch);
  virtual void onTouchEnded(kite::Node* node, kite::Touch* touch);
  virtual void onTouchCancelled(kite::Node* node, kite::Touch* touch);

 protected:
  // Reads name, the colour of "bgcolor" (a background only with one), underline on.
  void parseTouchableAttributes(RAttributeMap* attributes, std::string* name);
  bool _enabled = false;
};

// "button": reports its "name" and "value".
class REleHTMLButton : public REleHTMLTouchable {
 public:
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  const std::string getName() override { return _name; }
  const std::string getValue() override { return _value; }
  void onTouchEnded(kite::Node* node, kite::Touch* touch) override;
  void setName(const std::string& name) { _name = name; }
  void setValue(const std::string& value) { _value = value; }

 private:
  std::string _name;
  std::string _value;
};

// "a": reports its "name" and "href".
class REleHTMLAnchor : public REleHTMLTouchable {
 public:
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  const std::string getName() override { return _name; }
  const std::string getValue() override { return _href; }
  void setName(const std::string& name) { _name = name; }
  void setHref(const std::string& href) { _href = href; }
  const std::string& getHref() const { return _href; }

 private:
  std::string _name;
  std::string _href;
};

}  // namespace kite::extension
