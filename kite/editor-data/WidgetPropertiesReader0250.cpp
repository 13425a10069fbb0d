/*
 * Turns nodes of the old layout format into widgets. `createWidget` stores the layout's directory
 * in `_filePath`, loads the sprite sheets listed under "textures" and passes the document and file
 * name to `buildRootWidget`. For each node, `widgetOfNode` matches "classname" against a fixed
 * table, creates the widget and runs that class's setter on the node's "options". Every setter
 * runs the common widget step first, then its own keys, then the colour step. Setters resolve
 * image names through `imagePath` against `_filePath`, so `createWidget` must run before any node
 * is read.
 */
#include "kite/editor-data/WidgetPropertiesReader0250.h"

#include <cstring>

#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/WidgetReader.h"
#include "kite/ui/Button.h"
#include "kite/ui/CheckBox.h"
#include "kite/ui/ImageView.h"
#include "kite/ui/Layout.h"
#include "kite/ui/LoadingBar.h"
#include "kite/ui/ScrollView.h"
#include "kite/ui/Slider.h"
#include "kite/ui/Text.h"
#include "kite/ui/TextAtlas.h"
#include "kite/ui/TextBMFont.h"
#include "kite/ui/TextField.h"

namespace studio {

using kite::Size;
using kite::ui::Widget;

namespace {

// The widget kinds this reader can create; several class names in the table below map to one kind.
enum class OldWidgetClass {
  Button,
  CheckBox,
  Label,
  LabelAtlas,
  LoadingBar,
  ScrollView,
  TextField,
  ImageView,
  Panel,
  Slider,
  LabelBMFont
};

// One table row: the exact "classname" text and the kind it creates.
struct OldWidgetClassName {
  const char* name;
  OldWidgetClass widgetClass;
};

// The class names of the format, in the order they are compared.
constexpr OldWidgetClassName kOldWidgetClassNames[] = {
    {"Button", OldWidgetClass::Button},
    {"CheckBox", OldWidgetClass::CheckBox},
    {"Label", OldWidgetClass::Label},
    {"LabelAtlas", OldWidgetClass::LabelAtlas},
    {"LoadingBar", OldWidgetClass::LoadingBar},
    {"ScrollView", OldWidgetClass::ScrollView},
    {"TextArea", OldWidgetClass::Label},
    {"TextButton", OldWidgetClass::Button},
    {"TextField", OldWidgetClass::TextField},
    {"ImageView", OldWidgetClass::ImageView},
    {"Panel", OldWidgetClass::Panel},
    {"Slider", OldWidgetClass::Slider},
    {"LabelBMFont", OldWidgetClass::LabelBMFont},
    {"DragPanel", OldWidgetClass::ScrollView},
};

// Every dictionary read in this file goes through this single shared helper.
DictionaryHelper& oldFormatDictionary() { return *DictionaryHelper::getInstance(); }

// True only when `options` holds both keys. The scale9 setters use it so that one size key on its
// own never changes the size.
bool bothMembers(const rapidjson::Value& options, const char* first, const char* second) {
  DictionaryHelper& dict = oldFormatDictionary();
  return dict.hasMember(options, first) && dict.hasMember(options, second);
}

// An atlas item size written in pixels, in points: divided by the content scale factor and
// truncated toward zero; 0 where the quotient is no int.
int oldAtlasItemSize(float pixels) {
  // Example: 64 pixels at a content scale factor of 2 gives 32, and -1.5 points truncates to -1.
  const float points = pixels / kite::directorContentScaleFactor();
  // NaN fails both comparisons, so it returns 0, as does infinity from a zero scale factor.
  // 2147483648 is the first float above the int range, which keeps the cast defined.
  if (!(points > -2147483648.0f && points < 2147483648.0f)) return 0;
  return static_cast<int>(points);
}

// A widget created by its class's `create`, given its properties; null when `create` fails.
template <typename WidgetClass, typename Reader>
Widget* createOldWidget(WidgetPropertiesReader0250* reader, const rapidjson::Value& options,
                        void (Reader::*setProperties)(WidgetClass*, const rapidjson::Value&)) {
  // The class setter runs only on a widget that was actually created; a failed `create` returns
  // null with no properties read.
  WidgetClass* widget = WidgetClass::create();
  if (widget) (reader->*setProperties)(widget, options);
  return widget;
}

}  // namespace

// A null `directory` becomes an empty prefix, so image files are then looked up by their bare
// names.
Widget* WidgetPropertiesReader0250::createWidget(const rapidjson::Value& document,
                                                 const char* directory, const char* fileName) {
  DictionaryHelper& dict = oldFormatDictionary();
  _filePath = directory ? directory : "";
  // Sheets are loaded before any node is read, so sprite frame names used under "useMergedTexture"
  // can resolve when the setters run.
  const int textures = dict.getArrayCount(document, "textures");
  for (int i = 0; i < textures; ++i) {
    const char* entry = dict.getStringValueAt(document, "textures", i);
    // A null entry at an index is skipped, and the rest of the list is still loaded.
    if (!entry) continue;
    // Each sheet path is the layout's directory joined directly to the entry, e.g. "ui/" +
    // "sheet.plist".
    kite::SpriteFrameCache::getInstance()->addSpriteFrames(_filePath + entry);
  }
  return buildRootWidget(document, fileName);
}

// Building a subtree from a node is left wholly to `buildWidgetTree`.
Widget* WidgetPropertiesReader0250::widgetFromJsonDictionary(const rapidjson::Value& node) {
  return buildWidgetTree(node);
}

Widget* WidgetPropertiesReader0250::widgetOfNode(const rapidjson::Value& node) {
  DictionaryHelper& dict = oldFormatDictionary();
  // A missing "classname" reads as "", which matches no row and so takes the unknown-class path
  // below.
  const char* className = dict.getStringValue(node, "classname", "");
  const OldWidgetClassName* found = nullptr;
  // Linear scan with exact `strcmp`; the first matching row wins, so an alias such as "TextArea"
  // yields a Label and "DragPanel" a ScrollView.
  for (const OldWidgetClassName& entry : kOldWidgetClassNames) {
    if (std::strcmp(entry.name, className) == 0) {
      found = &entry;
      break;
    }
  }
  // Null tells the tree builder to drop this node. The logged name goes through `loggedText`
  // before printing.
  if (!found) {
    kite::log("GUIReader: skipping a node of unknown class \"%s\" and its children",
              kite::loggedText(className).c_str());
    return nullptr;
  }
  // Only the node's "options" sub-dictionary reaches the setters; the other keys of the node are
  // not read here.
  const rapidjson::Value& options = dict.getSubDictionary(node, "options");
  using Self = WidgetPropertiesReader0250;
  // Each kind is paired with its own setter. Panel uses the layout setter, and ScrollView uses the
  // scroll view setter, which itself starts with the layout setter.
  switch (found->widgetClass) {
    case OldWidgetClass::Button:
      return createOldWidget(this, options, &Self::setPropertiesForButton);
    case OldWidgetClass::CheckBox:
      return createOldWidget(this, options, &Self::setPropertiesForCheckBox);
    case OldWidgetClass::Label:
      return createOldWidget(this, options, &Self::setPropertiesForLabel);
    case OldWidgetClass::LabelAtlas:
      return createOldWidget(this, options, &Self::setPropertiesForLabelAtlas);
    case OldWidgetClass::LabelBMFont:
      return createOldWidget(this, options, &Self::setPropertiesForLabelBMFont);
    case OldWidgetClass::TextField:
      return createOldWidget(this, options, &Self::setPropertiesForTextField);
    case OldWidgetClass::LoadingBar:
      return createOldWidget(this, options, &Self::setPropertiesForLoadingBar);
    case OldWidgetClass::ScrollView:
      return createOldWidget(this, options, &Self::setPropertiesForScrollView);
    case OldWidgetClass::ImageView:
      return createOldWidget(this, options, &Self::setPropertiesForImageView);
    case OldWidgetClass::Panel:
      return createOldWidget(this, options, &Self::setPropertiesForLayout);
    case OldWidgetClass::Slider:
      return createOldWidget(this, options, &Self::setPropertiesForSlider);
  }
  // Reached only for a value outside the enumerators, because every listed kind returns inside the
  // switch.
  return nullptr;
}

// A plain `addChild`, with no layout parameter or z order taken from the node.
void WidgetPropertiesReader0250::attachChild(Widget* parent, Widget* child) {
  parent->addChild(child);
}

// Sets `*type` on every call. With "useMergedTexture" the name is returned unchanged as a sprite
// frame name; otherwise it is joined to `_filePath`, e.g. "ui/" + "btn.png" gives "ui/btn.png".
std::string WidgetPropertiesReader0250::imagePath(const rapidjson::Value& options, const char* key,
                                                  int* type) const {
  DictionaryHelper& dict = oldFormatDictionary();
  const std::string name = dict.getStringValue(options, key, "");
  if (dict.getBooleanValue(options, "useMergedTexture")) {
    *type = kite::ui::TEXTURE_SPRITE_FRAME;
    return name;
  }
  *type = kite::ui::TEXTURE_LOCAL_FILE;
  // An empty name stays empty, so a missing image never becomes the bare directory path.
  return name.empty() ? name : _filePath + name;
}

void WidgetPropertiesReader0250::setPropertiesForWidget(Widget* widget,
                                                        const rapidjson::Value& options) {
  DictionaryHelper& dict = oldFormatDictionary();
  // "ignoreSize" is applied only when present, so the widget keeps its own setting otherwise.
  if (dict.hasMember(options, "ignoreSize")) {
    widget->ignoreContentAdaptWithSize(dict.getBooleanValue(options, "ignoreSize"));
  }
  widget->setSize(
      Size(dict.getFloatValue(options, "width"), dict.getFloatValue(options, "height")));
  // Tag, name, position, transform and z order come from the shared reader step.
  WidgetReader::setTagAndTransformFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setColorPropertiesForWidget(Widget* widget,
                                                             const rapidjson::Value& options) {
  WidgetReader::getInstance()->setColorPropsFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0250::setPropertiesForButton(kite::ui::Button* button,
                                                        const rapidjson::Value& options) {
  setPropertiesForWidget(button, options);
  const bool scale9 = oldFormatDictionary().getBooleanValue(options, "scale9Enable");
  button->setScale9Enabled(scale9);
  // `type` is overwritten by each `imagePath` call. All three calls read the same
  // "useMergedTexture" flag, so the one value passed on fits every texture.
  int type = 0;
  const std::string normal = imagePath(options, "normal", &type);
  const std::string pressed = imagePath(options, "pressed", &type);
  const std::string disabled = imagePath(options, "disabled", &type);
  button->loadTextures(normal, pressed, disabled, type);
  // Cap insets and the scale9 size apply only with scale9 on. The scale9 size replaces the size
  // set by `setPropertiesForWidget`, and it is set after the textures are loaded.
  if (scale9) {
    button->setCapInsets(WidgetReader::capInsetsFromJsonDictionary(options));
    if (bothMembers(options, "scale9Width", "scale9Height")) {
      DictionaryHelper& dict = oldFormatDictionary();
      button->setSize(Size(dict.getFloatValue(options, "scale9Width"),
                           dict.getFloatValue(options, "scale9Height")));
    }
  }
  // Title properties come after sizing and before the colour step.
  ButtonReader::setTitlePropsFromJsonDictionary(button, options);
  setColorPropertiesForWidget(button, options);
}

void WidgetPropertiesReader0250::setPropertiesForCheckBox(kite::ui::CheckBox* box,
                                                          const rapidjson::Value& options) {
  setPropertiesForWidget(box, options);
  int type = 0;
  const std::string backGround = imagePath(options, "backGroundBox", &type);
  const std::string backGroundSelected = imagePath(options, "backGroundBoxSelected", &type);
  const std::string frontCross = imagePath(options, "frontCross", &type);
  const std::string backGroundDisabled = imagePath(options, "backGroundBoxDisabled", &type);
  const std::string frontCrossDisabled = imagePath(options, "frontCrossDisabled", &type);
  // The five check box images share one texture type, for the same reason as the button's.
  box->loadTextures(backGround, backGroundSelected, frontCross, backGroundDisabled,
                    frontCrossDisabled, type);
  box->setSelectedState(oldFormatDictionary().getBooleanValue(options, "selectedState"));
  setColorPropertiesForWidget(box, options);
}

void WidgetPropertiesReader0250::setPropertiesForImageView(kite::ui::ImageView* image,
                                                           const rapidjson::Value& options) {
  setPropertiesForWidget(image, options);
  DictionaryHelper& dict = oldFormatDictionary();
  const bool scale9 = dict.getBooleanValue(options, "scale9Enable");
  image->setScale9Enabled(scale9);
  int type = 0;
  const std::string file = imagePath(options, "fileName", &type);
  image->loadTexture(file, type);
  // Unlike the button, this sets the scale9 size before the cap insets.
  if (scale9) {
    if (bothMembers(options, "scale9Width", "scale9Height")) {
      image->setSize(Size(dict.getFloatValue(options, "scale9Width"),
                          dict.getFloatValue(options, "scale9Height")));
    }
    image->setCapInsets(WidgetReader::capInsetsFromJsonDictionary(options));
  }
  setColorPropertiesForWidget(image, options);
}

void WidgetPropertiesReader0250::setPropertiesForLabel(kite::ui::Text* text,
                                                       const rapidjson::Value& options) {
  setPropertiesForWidget(text, options);
  TextReader::setTextPropsFromJsonDictionary(text, options);
  setColorPropertiesForWidget(text, options);
}

void WidgetPropertiesReader0250::setPropertiesForLabelAtlas(kite::ui::TextAtlas* atlas,
                                                            const rapidjson::Value& options) {
  setPropertiesForWidget(atlas, options);
  DictionaryHelper& dict = oldFormatDictionary();
  // `complete` stays true only when all five keys exist; once it is false, `&&` skips the
  // remaining `hasMember` calls.
  bool complete = true;
  for (const char* key :
       {"stringValue", "charMapFile", "itemWidth", "itemHeight", "startCharMap"}) {
    complete = complete && dict.hasMember(options, key);
  }
  const std::string charMap = dict.getStringValue(options, "charMapFile", "");
  // The map file is always joined to `_filePath` directly, bypassing `imagePath`, so
  // "useMergedTexture" has no effect on it.
  if (complete && !charMap.empty()) {
    atlas->setProperty(dict.getStringValue(options, "stringValue", ""), _filePath + charMap,
                       oldAtlasItemSize(dict.getFloatValue(options, "itemWidth")),
                       oldAtlasItemSize(dict.getFloatValue(options, "itemHeight")),
                       dict.getStringValue(options, "startCharMap", ""));
  }
  setColorPropertiesForWidget(atlas, options);
}

void WidgetPropertiesReader0250::setPropertiesForLabelBMFont(kite::ui::TextBMFont* text,
                                                             const rapidjson::Value& options) {
  setPropertiesForWidget(text, options);
  DictionaryHelper& dict = oldFormatDictionary();
  // The font file is always resolved beside the layout file, whatever "useMergedTexture" says.
  text->setFntFile(_filePath + dict.getStringValue(options, "fileName", ""));
  text->setText(dict.getStringValue(options, "text", ""));
  setColorPropertiesForWidget(text, options);
}

void WidgetPropertiesReader0250::setPropertiesForLoadingBar(kite::ui::LoadingBar* bar,
                                                            const rapidjson::Value& options) {
  setPropertiesForWidget(bar, options);
  DictionaryHelper& dict = oldFormatDictionary();
  int type = 0;
  const std::string texture = imagePath(options, "texture", &type);
  bar->loadTexture(texture, type);
  // Direction and percent are passed on as read, with no range check here.
  bar->setDirection(dict.getIntValue(options, "direction"));
  bar->setPercent(dict.getIntValue(options, "percent"));
  setColorPropertiesForWidget(bar, options);
}

void WidgetPropertiesReader0250::setPropertiesForSlider(kite::ui::Slider* slider,
                                                        const rapidjson::Value& options) {
  setPropertiesForWidget(slider, options);
  DictionaryHelper& dict = oldFormatDictionary();
  const bool scale9 = dict.getBooleanValue(options, "barTextureScale9Enable");
  slider->setScale9Enabled(scale9);
  int type = 0;
  // The bar texture, and the scale9 length that goes with it, apply only when "barFileName" is
  // present. The ball and progress textures below load in every case.
  if (dict.hasMember(options, "barFileName")) {
    const std::string bar = imagePath(options, "barFileName", &type);
    slider->loadBarTexture(bar, type);
    if (scale9) {
      // The width comes from "length", while the height keeps the slider's current content height.
      slider->setSize(Size(dict.getFloatValue(options, "length"), slider->getContentSize().height));
    }
  }
  const std::string normal = imagePath(options, "ballNormal", &type);
  const std::string pressed = imagePath(options, "ballPressed", &type);
  const std::string disabled = imagePath(options, "ballDisabled", &type);
  slider->loadSlidBallTextures(normal, pressed, disabled, type);
  // Percent is set before the progress bar texture is loaded.
  slider->setPercent(dict.getIntValue(options, "percent"));
  const std::string progress = imagePath(options, "progressBarFileName", &type);
  slider->loadProgressBarTexture(progress, type);
  setColorPropertiesForWidget(slider, options);
}

void WidgetPropertiesReader0250::setPropertiesForTextField(kite::ui::TextField* field,
                                                           const rapidjson::Value& options) {
  setPropertiesForWidget(field, options);
  TextFieldReader::setTextFieldPropsFromJsonDictionary(field, options);
  setColorPropertiesForWidget(field, options);
}

void WidgetPropertiesReader0250::setPropertiesForLayout(kite::ui::Layout* layout,
                                                        const rapidjson::Value& options) {
  setPropertiesForWidget(layout, options);
  // This check is needed because the scroll view setter also calls this method; skipping
  // "clipAble" for scroll views leaves their clipping as it was.
  if (!dynamic_cast<kite::ui::ScrollView*>(layout)) {
    layout->setClippingEnabled(oldFormatDictionary().getBooleanValue(options, "clipAble"));
  }
  int type = 0;
  const std::string image = imagePath(options, "backGroundImage", &type);
  // The background image and its type go to the layout reader together with the other background
  // keys.
  LayoutReader::setBackGroundPropsFromJsonDictionary(layout, options, image, type);
  setColorPropertiesForWidget(layout, options);
}

void WidgetPropertiesReader0250::setPropertiesForScrollView(kite::ui::ScrollView* view,
                                                            const rapidjson::Value& options) {
  // The layout step, including its colour step, runs first, so the colour step runs twice for a
  // scroll view.
  setPropertiesForLayout(view, options);
  DictionaryHelper& dict = oldFormatDictionary();
  view->setInnerContainerSize(
      Size(dict.getFloatValue(options, "innerWidth"), dict.getFloatValue(options, "innerHeight")));
  // Direction is read through the widget reader's truncating helper rather than `getIntValue`.
  view->setDirection(WidgetReader::truncatedIntFromJsonDictionary(options, "direction"));
  view->setBounceEnabled(dict.getBooleanValue(options, "bounceEnable"));
  setColorPropertiesForWidget(view, options);
}

}  // namespace studio
