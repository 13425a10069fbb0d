/*
 * Builds the node for one alert: a rounded light panel, the title and message as centred labels
 * cut to the room the screen leaves, and one tagged shade layer with a label per button, side by
 * side for up to two buttons and stacked for more. initWithAlert does all layout once. Afterwards
 * buttonAt maps a world point to a button index through the shade layers' boxes, and
 * setHighlighted shows the shade of the held button; AlertOverlay drives both from its touch
 * handlers.
 */
#include "shell/AlertPanel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/dfont/FontCatalog.h"
#include "kite/2d/DrawNode.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/math/Angles.h"
#include "kite/platform/linux/TextRasterizer.h"

namespace {

// Design points.
constexpr float kMaxWidth = 520;
constexpr float kScreenMargin = 40;
constexpr float kPadding = 32;
constexpr float kTitleGap = 16;
constexpr float kButtonHeight = 88;
constexpr float kCornerRadius = 16;
constexpr float kTitleSize = 34;
constexpr float kMessageSize = 28;
constexpr float kButtonSize = 32;
// However narrow the visible area, the text keeps room for a few characters a line: the
// panel is scaled down to fit instead.
constexpr float kMinWidth = 240;
constexpr int kMaxTitleLines = 2;
constexpr int kMaxMessageLines = 16;
const std::string kEllipsis = "…";

const kite::Color4F kPanelColor(0.97f, 0.97f, 0.97f, 1);
const kite::Color4F kLineColor(0.78f, 0.78f, 0.8f, 1);
const kite::Color4B kTitleColor(0, 0, 0, 255);
const kite::Color4B kMessageColor(51, 51, 51, 255);
const kite::Color4B kButtonColor(0, 112, 240, 255);
const kite::Color4B kButtonHeldColor(0, 0, 0, 36);

void drawRoundedRect(kite::DrawNode* node, const kite::Size& size, float radius,
                     const kite::Color4F& color) {
  // Each corner arc has kCornerSteps + 1 points, so the outline has 36, running counter-clockwise
  // from the top-right corner.
  constexpr int kCornerSteps = 8;
  const kite::Point centres[4] = {{size.width - radius, size.height - radius},
                                  {radius, size.height - radius},
                                  {radius, radius},
                                  {size.width - radius, radius}};
  std::vector<kite::Point> outline;
  for (int corner = 0; corner < 4; ++corner) {
    for (int step = 0; step <= kCornerSteps; ++step) {
      // Corner n spans n to n + 1 quarter turns: corner 1 at step 0 is at 90 degrees, the point
      // (radius, height) on the top edge.
      const float angle = (corner + float(step) / kCornerSteps) * kite::kPi / 2;
      outline.push_back(centres[corner] + kite::Point(std::cos(angle), std::sin(angle)) * radius);
    }
  }
  node->drawPolygon(outline.data(), int(outline.size()), color, 0, kite::Color4F(0, 0, 0, 0));
}

// The text cut to what a label of this size and width shows in at most `maxLines` lines and
// in `height` points (at least one line), ending with an ellipsis when cut. Laid out as the
// label's texture is: in pixels of the director's content scale, at whole point sizes.
std::string cutText(const std::string& text, float fontSize, float width, float height,
                    int maxLines) {
  const float scale = kite::Director::getInstance()->getContentScaleFactor();
  kite::TextRasterRequest request;
  request.fontName = AlertPanel::fontFile();
  // The point size is cut to a whole number before scaling: 34.6 at a content scale of 2 becomes
  // 68 pixels.
  request.fontSize = int(float(int(fontSize)) * scale);
  request.boxWidth = std::floor(width) * scale;
  // The room left may be zero or negative on a short screen; the box keeps at least one pixel.
  request.boxHeight = std::max(height * scale, 1.0f);
  return kite::cutTextToLines(text, request, maxLines, kEllipsis);
}

kite::Label* makeLabel(const std::string& text, float fontSize, float width,
                       const kite::Color4B& color) {
  kite::Label* label = kite::Label::createWithSystemFont(
      text, AlertPanel::fontFile(), fontSize, kite::Size(width, 0), kite::TextHAlignment::CENTER);
  label->setTextColor(color);
  // Top-centre anchor: the label's position is the middle of its top edge, from which
  // initWithAlert stacks downward.
  label->setAnchorPoint(kite::Point(0.5f, 1));
  return label;
}

}  // namespace

const std::string& AlertPanel::fontFile() {
  // Looked up once per process; a failed lookup caches the empty path too, so the log line appears
  // once.
  static const std::string file = [] {
    std::string path;
    int faceIndex = 0;
    if (kite::findSystemFontFile(dfont::FontCatalog::kDeviceFontPattern, path, faceIndex))
      return path;
    kite::log("alerts: fontconfig answers no Chinese font; alerts use the default font");
    return std::string();
  }();
  return file;
}

AlertPanel* AlertPanel::create(const AlertView& alertView, const kite::Size& visibleSize) {
  auto* panel = new AlertPanel();
  if (!panel->initWithAlert(alertView, visibleSize)) {
    delete panel;
    return nullptr;
  }
  panel->autorelease();
  return panel;
}

bool AlertPanel::initWithAlert(const AlertView& alertView, const kite::Size& visibleSize) {
  if (!Node::init()) return false;
  const std::vector<std::string> titles = alertView.buttonTitles();
  _buttonCount = int(titles.size());
  // Clamped to [kMinWidth, kMaxWidth]: a visible width of 1136 gives 520; one of 300 gives 300 -
  // 80 = 220, raised to 240.
  const float width =
      std::max(kMinWidth, std::min(kMaxWidth, visibleSize.width - 2 * kScreenMargin));
  const float textWidth = width - 2 * kPadding;
  const bool inRow = _buttonCount <= 2;
  // In a row, one or two buttons share one 88-point strip and none take no room; three or more
  // stack, three taking 264.
  const float buttonsHeight = kButtonHeight * (inRow ? std::min(_buttonCount, 1) : _buttonCount);

  kite::Label* title = nullptr;
  kite::Label* message = nullptr;
  float textHeight = 0;
  // On a screen 640 points tall with two buttons this is 640 - 80 - 64 - 88 = 408 points for title
  // and message together.
  const float textRoom = visibleSize.height - 2 * kScreenMargin - 2 * kPadding - buttonsHeight;
  if (!alertView.title.empty()) {
    const std::string shown =
        cutText(alertView.title, kTitleSize, textWidth, textRoom, kMaxTitleLines);
    title = makeLabel(shown, kTitleSize, textWidth, kTitleColor);
    textHeight += title->getContentSize().height;
  }
  if (!alertView.message.empty()) {
    const float room = textRoom - textHeight - (title ? kTitleGap : 0);
    const std::string shown =
        cutText(alertView.message, kMessageSize, textWidth, room, kMaxMessageLines);
    message = makeLabel(shown, kMessageSize, textWidth, kMessageColor);
    // The message gets what the title left, and the gap is counted only when both are shown.
    textHeight += message->getContentSize().height + (title ? kTitleGap : 0);
  }
  const float height = 2 * kPadding + textHeight + buttonsHeight;
  setContentSize(kite::Size(width, height));
  setAnchorPoint(kite::Point(0.5f, 0.5f));
  const float fit = std::min(visibleSize.width / width, visibleSize.height / height);
  // Scales the whole panel down when it is wider or taller than the visible area: 240 wide on a
  // 200-wide screen gives about 0.83; a zero visible size leaves it unscaled.
  if (fit < 1 && fit > 0) setScale(fit);

  kite::DrawNode* background = kite::DrawNode::create();
  drawRoundedRect(background, getContentSize(), kCornerRadius, kPanelColor);
  addChild(background);

  float top = height - kPadding;
  if (title) {
    title->setPosition(kite::Point(width / 2, top));
    addChild(title, 1, kTitleTag);
    top -= title->getContentSize().height + kTitleGap;
  }
  if (message) {
    message->setPosition(kite::Point(width / 2, top));
    addChild(message, 1, kMessageTag);
  }

  if (_buttonCount == 0) return true;
  background->drawSegment(kite::Point(0, buttonsHeight), kite::Point(width, buttonsHeight), 0.75f,
                          kLineColor);
  const kite::Size buttonSize(inRow ? width / _buttonCount : width, kButtonHeight);
  for (int i = 0; i < _buttonCount; ++i) {
    // Side by side, button i starts at i times the button width; stacked, button 0 is on top, so
    // with three buttons 0, 1 and 2 start at y 176, 88 and 0.
    const kite::Point origin = inRow ? kite::Point(buttonSize.width * i, 0)
                                     : kite::Point(0, kButtonHeight * (_buttonCount - 1 - i));
    if (i > 0) {
      const kite::Point to = inRow ? origin + kite::Point(0, kButtonHeight)
                                   : origin + kite::Point(width, kButtonHeight);
      // Between neighbours: a vertical line at the left of button i in a row, and a horizontal
      // line along its top when stacked.
      background->drawSegment(inRow ? origin : to - kite::Point(width, 0), to, 0.75f, kLineColor);
    }
    kite::LayerColor* button =
        kite::LayerColor::create(kButtonHeldColor, buttonSize.width, buttonSize.height);
    button->setPosition(origin);
    // The shade shows while the button is held.
    button->setOpacity(0);
    kite::Label* label = makeLabel(titles[size_t(i)], kButtonSize, buttonSize.width, kButtonColor);
    label->setAnchorPoint(kite::Point(0.5f, 0.5f));
    label->setPosition(origin + kite::Point(buttonSize.width / 2, buttonSize.height / 2));
    // Shades at z 1 under tags kButtonTagBase + i, labels at z 2 above them, so a held shade never
    // covers its title.
    addChild(button, 1, kButtonTagBase + i);
    addChild(label, 2);
  }
  return true;
}

kite::LayerColor* AlertPanel::button(int index) const {
  return static_cast<kite::LayerColor*>(getChildByTag(kButtonTagBase + index));
}

int AlertPanel::buttonAt(const kite::Point& location) const {
  // Converted into panel space, so the boxes are compared unscaled even when fit shrank the panel.
  const kite::Point inPanel = convertToNodeSpace(location);
  for (int i = 0; i < _buttonCount; ++i) {
    if (button(i)->getBoundingBox().containsPoint(inPanel)) return i;
  }
  return -1;
}

void AlertPanel::setHighlighted(int buttonIndex) {
  if (buttonIndex == _highlighted) return;
  // Hides the previous shade before showing the new one; -1 only hides it.
  if (_highlighted >= 0) button(_highlighted)->setOpacity(0);
  _highlighted = buttonIndex;
  if (_highlighted >= 0) button(_highlighted)->setOpacity(kButtonHeldColor.a);
}
