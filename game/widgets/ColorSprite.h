#pragma once

#include <string>

#include "kite/2d/Sprite.h"

namespace kite {
class GLProgram;
}

// A sprite drawn through one of seven colour filters or its normal look. A filter turns the
// texture into luminance (0.299 r + 0.587 g + 0.114 b) and writes it into a set of channels,
// keeping the texture's alpha; the sprite's colour and opacity do not tint a filtered sprite.
// Every filter change builds a program of its own. Main thread (GL).
class ColorSprite : public kite::Sprite {
 public:
  enum Filter {
    kNormal = 0,
    kGrey = 1,
    kRed = 2,
    kGreen = 3,
    kBlue = 4,
    kYellow = 5,
    kPurple = 6,
    kSky = 7,
  };

  // From an image file, filtered from the start; null when the image does not load.
  static ColorSprite* create(const std::string& fileName, int filter = kNormal);
  // The frame from the sprite-frame cache (its answer for a missing name included).
  static ColorSprite* createWithSpriteFrameName(const std::string& frameName, int filter = kNormal);
  // Null when the frame is null or does not initialise the sprite.
  static ColorSprite* createWithSpriteFrame(kite::SpriteFrame* frame, int filter = kNormal,
                                            const std::string& name = "");

  ColorSprite() = default;
  ~ColorSprite() override;

  using kite::Sprite::initWithTexture;
  // The sprite's own initialisation, then the stored filter applied.
  bool initWithTexture(kite::Texture2D* texture, const kite::Rect& rect) override;

  // 1 to 7 apply that filter; 0 or any other kind restores the normal look.
  void setSpriteColor(int filter);
  void setSpriteGray() { setSpriteColor(kGrey); }
  void setSpriteRed() { setSpriteColor(kRed); }
  void setSpriteGreen() { setSpriteColor(kGreen); }
  void setSpriteBlue() { setSpriteColor(kBlue); }
  void setSpriteYellow() { setSpriteColor(kYellow); }
  void setSpritePurple() { setSpriteColor(kPurple); }
  void setSpriteSky() { setSpriteColor(kSky); }
  // Back to the program the sprite had before its first filter (nothing if never filtered).
  void setSpriteNormal();

  int getFilter() const { return _filter; }
  const std::string& getName() const { return _name; }
  // The transform the last visit computed, for drawing the sprite from a script.
  const kmMat4& getModelViewTransform() const { return _modelViewTransform; }

 private:
  void applyFilter(int filter);

  int _filter = kNormal;
  std::string _name;
  // Retained while remembered: a program set by a script would otherwise go with the first
  // filter that replaces it.
  kite::GLProgram* _unfilteredProgram = nullptr;
};
