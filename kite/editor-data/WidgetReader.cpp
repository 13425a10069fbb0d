/*
 * Reads a widget's properties from one parsed JSON object of a layout file and applies them to an
 * existing widget through one reader class per widget class. Each reader is a single shared object
 * from `getInstance`, and the entries at the top link its name to `createInstance` during static
 * initialization. A reader's `setPropertiesFromJsonDictionary` first checks the widget's dynamic
 * class and returns untouched on a mismatch. It then runs its base reader's pass, its own steps
 * and usually the colour step, so the common tag, size and transform settings come first. Image
 * members are resolved by `resolveResourcePath` against the directory `GUIReader` currently
 * reports, and the file-local helpers are shared with the public static wrappers.
 */
#include "kite/editor-data/WidgetReader.h"

#include "kite/base/Director.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/platform/FileUtils.h"
#include "kite/ui/Button.h"
#include "kite/ui/CheckBox.h"
#include "kite/ui/ImageView.h"
#include "kite/ui/Layout.h"
#include "kite/ui/LayoutParameter.h"
#include "kite/ui/ListView.h"
#include "kite/ui/LoadingBar.h"
#include "kite/ui/PageView.h"
#include "kite/ui/ScrollView.h"
#include "kite/ui/Slider.h"
#include "kite/ui/Text.h"
#include "kite/ui/TextAtlas.h"
#include "kite/ui/TextBMFont.h"
#include "kite/ui/TextField.h"

namespace studio {

using kite::Color3B;
using kite::Point;
using kite::Rect;
using kite::Size;
using kite::ui::Widget;

namespace {
// Each entry pairs a reader name with the function that returns that reader's shared object; all
// are built during static initialization, before `main` runs.
const ObjectFactory::TypeEntry widgetReaderEntry("WidgetReader", &WidgetReader::createInstance);
const ObjectFactory::TypeEntry layoutReaderEntry("LayoutReader", &LayoutReader::createInstance);
const ObjectFactory::TypeEntry textReaderEntry("TextReader", &TextReader::createInstance);
const ObjectFactory::TypeEntry textAtlasReaderEntry("TextAtlasReader",
                                                    &TextAtlasReader::createInstance);
const ObjectFactory::TypeEntry textBMFontReaderEntry("TextBMFontReader",
                                                     &TextBMFontReader::createInstance);
const ObjectFactory::TypeEntry textFieldReaderEntry("TextFieldReader",
                                                    &TextFieldReader::createInstance);
const ObjectFactory::TypeEntry imageViewReaderEntry("ImageViewReader",
                                                    &ImageViewReader::createInstance);
const ObjectFactory::TypeEntry buttonReaderEntry("ButtonReader", &ButtonReader::createInstance);
const ObjectFactory::TypeEntry checkBoxReaderEntry("CheckBoxReader",
                                                   &CheckBoxReader::createInstance);
const ObjectFactory::TypeEntry sliderReaderEntry("SliderReader", &SliderReader::createInstance);
const ObjectFactory::TypeEntry loadingBarReaderEntry("LoadingBarReader",
                                                     &LoadingBarReader::createInstance);
const ObjectFactory::TypeEntry scrollViewReaderEntry("ScrollViewReader",
                                                     &ScrollViewReader::createInstance);
const ObjectFactory::TypeEntry pageViewReaderEntry("PageViewReader",
                                                   &PageViewReader::createInstance);
const ObjectFactory::TypeEntry listViewReaderEntry("ListViewReader",
                                                   &ListViewReader::createInstance);

// Every helper here reads through this one `DictionaryHelper` singleton, dereferenced on each
// call.
DictionaryHelper& readerDictionary() { return *DictionaryHelper::getInstance(); }

// The `uint8_t` cast keeps only the low 8 bits, so 300 becomes 44 and -1 becomes 255; `def` is
// what `getIntValue` gets when the key is missing.
uint8_t readerColourComponent(const rapidjson::Value& options, const char* key, int def) {
  return static_cast<uint8_t>(readerDictionary().getIntValue(options, key, def));
}

// The four values go to the `Rect` in x, y, width, height order; a missing key gives
// `getFloatValue`'s own default.
Rect readerCapInsets(const rapidjson::Value& options) {
  DictionaryHelper& dict = readerDictionary();
  return Rect(dict.getFloatValue(options, "capInsetsX"), dict.getFloatValue(options, "capInsetsY"),
              dict.getFloatValue(options, "capInsetsWidth"),
              dict.getFloatValue(options, "capInsetsHeight"));
}

// "adaptScreen" gives the window size, else "width" and "height".
void readerApplySize(Widget* widget, const rapidjson::Value& options) {
  DictionaryHelper& dict = readerDictionary();
  // A true "adaptScreen" makes the widget fill the window and ignores "width" and "height".
  if (dict.getBooleanValue(options, "adaptScreen")) {
    widget->setSize(kite::Director::getInstance()->getWinSize());
  } else {
    widget->setSize(
        Size(dict.getFloatValue(options, "width"), dict.getFloatValue(options, "height")));
  }
}

// A number read as float and truncated toward zero; out-of-range values give 0.
int readerTruncatedInt(const rapidjson::Value& options, const char* key) {
  const float value = readerDictionary().getFloatValue(options, key);
  // The negated test also rejects NaN, because every comparison with NaN is false. -2147483648 is
  // excluded by the strict `>`, so it gives 0, while 3.9 gives 3, -3.9 gives -3 and 3e9 gives 0.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
  return static_cast<int>(value);
}

// The image a resource object member names, with its type.
std::string readerImagePath(WidgetReader* reader, const rapidjson::Value& options,
                            const char* member, int* type) {
  DictionaryHelper& dict = readerDictionary();
  // A resource object such as {"resourceType":0,"path":"a.png"} is the expected shape; a missing
  // member yields whatever `getSubDictionary` returns for it.
  const rapidjson::Value& resource = dict.getSubDictionary(options, member);
  *type = dict.getIntValue(resource, "resourceType");
  // `reader` is used only for its `resolveResourcePath`, which needs no per-reader state.
  return reader->resolveResourcePath(resource, "path", *type);
}
}  // namespace

// --- WidgetReader ---

WidgetReader* WidgetReader::getInstance() {
  // A function-local static, so the reader is built on the first call and every later call returns
  // the same pointer; nothing here deletes it.
  static WidgetReader* instance = new WidgetReader();
  return instance;
}

// Hands the factory the shared reader, not a new object, upcast to `kite::Ref*`.
kite::Ref* WidgetReader::createInstance() { return getInstance(); }

std::string WidgetReader::resolveResourcePath(const rapidjson::Value& resource, const char* key,
                                              int type) {
  const char* path = readerDictionary().getStringValue(resource, key);
  // A missing or non-string key gives a null pointer, turned here into the empty string.
  if (!path) return std::string();
  // A sprite frame name is looked up by name, so it is returned with no directory added.
  if (type == kite::ui::TEXTURE_SPRITE_FRAME) return path;
  // Any type other than sprite frame or local file gives the empty string.
  if (type != kite::ui::TEXTURE_LOCAL_FILE) return std::string();
  // Plain concatenation with no separator added: a file path of "ui/" and "btn.png" give
  // "ui/btn.png".
  std::string beside = GUIReader::getInstance()->getFilePath() + path;
  if (kite::FileUtils::getInstance()->isFileExist(beside)) return beside;
  // When nothing exists beside the layout file, the name as written is returned for the loader to
  // look up.
  return path;
}

void WidgetReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                   const rapidjson::Value& options) {
  DictionaryHelper& dict = readerDictionary();
  // Applied only when present, so the widget keeps its own setting otherwise.
  if (dict.hasMember(options, "ignoreSize")) {
    widget->ignoreContentAdaptWithSize(dict.getBooleanValue(options, "ignoreSize"));
  }
  // Size and position types are set before the percents and the absolute size, so all four values
  // are in place together.
  widget->setSizeType(dict.getIntValue(options, "sizeType"));
  widget->setPositionType(dict.getIntValue(options, "positionType"));
  widget->setSizePercent(Point(dict.getFloatValue(options, "sizePercentX"),
                               dict.getFloatValue(options, "sizePercentY")));
  widget->setPositionPercent(Point(dict.getFloatValue(options, "positionPercentX"),
                                   dict.getFloatValue(options, "positionPercentY")));
  // The absolute size comes after the size type and percents, from "adaptScreen" or "width" and
  // "height".
  readerApplySize(widget, options);
  // Tag, name, position, scale, rotation, visibility and z-order come next, through the same step
  // the public static wrapper shares.
  setTagAndTransformFromJsonDictionary(widget, options);

  // Without a "layoutParameter" member the widget keeps whatever layout parameter it already has.
  if (!dict.hasMember(options, "layoutParameter")) return;
  const rapidjson::Value& parameterOptions = dict.getSubDictionary(options, "layoutParameter");
  kite::ui::LayoutParameter* parameter = nullptr;
  // Type 1 builds a linear parameter and 2 a relative one. Any other value returns at once, so no
  // parameter and no margin are set.
  switch (dict.getIntValue(parameterOptions, "type")) {
    case 1: {
      auto* linear = kite::ui::LinearLayoutParameter::create();
      linear->setGravity(dict.getIntValue(parameterOptions, "gravity"));
      parameter = linear;
      break;
    }
    case 2: {
      auto* relative = kite::ui::RelativeLayoutParameter::create();
      // Empty strings stand in for missing names, so the setters never receive a null pointer.
      relative->setRelativeName(dict.getStringValue(parameterOptions, "relativeName", ""));
      relative->setRelativeToWidgetName(
          dict.getStringValue(parameterOptions, "relativeToName", ""));
      relative->setAlign(dict.getIntValue(parameterOptions, "align"));
      parameter = relative;
      break;
    }
    default:
      return;
  }
  // The four margin members go to `Margin` in left, top, right, "marginDown" order; only types 1
  // and 2 reach this line.
  parameter->setMargin(kite::ui::Margin(dict.getFloatValue(parameterOptions, "marginLeft"),
                                        dict.getFloatValue(parameterOptions, "marginTop"),
                                        dict.getFloatValue(parameterOptions, "marginRight"),
                                        dict.getFloatValue(parameterOptions, "marginDown")));
  // The parameter is attached only after its margin is filled.
  widget->setLayoutParameter(parameter);
}

void WidgetReader::setTagAndTransformFromJsonDictionary(Widget* widget,
                                                        const rapidjson::Value& options) {
  DictionaryHelper& dict = readerDictionary();
  // Tag, action tag, touch flag, name and z-order are always set, from the dictionary defaults
  // when missing; the name falls back to "default".
  widget->setTag(dict.getIntValue(options, "tag"));
  widget->setActionTag(dict.getIntValue(options, "actiontag"));
  widget->setTouchEnabled(dict.getBooleanValue(options, "touchAble"));
  widget->setName(dict.getStringValue(options, "name", "default"));
  widget->setPosition(Point(dict.getFloatValue(options, "x"), dict.getFloatValue(options, "y")));
  // Scale, rotation and visibility are applied only when present, so a missing key keeps the
  // widget's current value.
  if (dict.hasMember(options, "scaleX")) widget->setScaleX(dict.getFloatValue(options, "scaleX"));
  if (dict.hasMember(options, "scaleY")) widget->setScaleY(dict.getFloatValue(options, "scaleY"));
  if (dict.hasMember(options, "rotation")) {
    widget->setRotation(dict.getFloatValue(options, "rotation"));
  }
  if (dict.hasMember(options, "visible")) {
    widget->setVisible(dict.getBooleanValue(options, "visible"));
  }
  widget->setLocalZOrder(dict.getIntValue(options, "ZOrder"));
}

// The public wrappers below run the same file-local conversions, so other readers get identical
// results.
uint8_t WidgetReader::colourComponentFromJsonDictionary(const rapidjson::Value& options,
                                                        const char* key, int def) {
  return readerColourComponent(options, key, def);
}

Rect WidgetReader::capInsetsFromJsonDictionary(const rapidjson::Value& options) {
  return readerCapInsets(options);
}

int WidgetReader::truncatedIntFromJsonDictionary(const rapidjson::Value& options, const char* key) {
  return readerTruncatedInt(options, key);
}

void WidgetReader::setColorPropsFromJsonDictionary(Widget* widget,
                                                   const rapidjson::Value& options) {
  DictionaryHelper& dict = readerDictionary();
  // Opacity is applied only when present and cut to its low 8 bits like the colour parts.
  if (dict.hasMember(options, "opacity")) {
    widget->setOpacity(static_cast<uint8_t>(dict.getIntValue(options, "opacity")));
  }
  // Each missing colour part defaults to 255, so a widget with no colour keys stays white.
  widget->setColor(Color3B(readerColourComponent(options, "colorR", 255),
                           readerColourComponent(options, "colorG", 255),
                           readerColourComponent(options, "colorB", 255)));
  // The anchor default is used only when "anchorPointX" or "anchorPointY" is missing: (0, 0) for a
  // container widget, (0.5, 0.5) for every other type.
  const float anchorDefault = widget->getWidgetType() == kite::ui::WIDGET_CONTAINER ? 0.0f : 0.5f;
  widget->setAnchorPoint(Point(dict.getFloatValue(options, "anchorPointX", anchorDefault),
                               dict.getFloatValue(options, "anchorPointY", anchorDefault)));
  widget->setFlippedX(dict.getBooleanValue(options, "flipX"));
  widget->setFlippedY(dict.getBooleanValue(options, "flipY"));
}

// --- LayoutReader ---

LayoutReader* LayoutReader::getInstance() {
  static LayoutReader* instance = new LayoutReader();
  return instance;
}

kite::Ref* LayoutReader::createInstance() { return getInstance(); }

void LayoutReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                   const rapidjson::Value& options) {
  // A widget of another class returns here before the base pass, so nothing at all is applied;
  // every reader below follows this pattern.
  auto* layout = dynamic_cast<kite::ui::Layout*>(widget);
  if (!layout) return;
  // The common widget properties go first, which already include the size and any layout
  // parameter.
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  DictionaryHelper& dict = readerDictionary();
  // The size is applied again after the base pass, by the same "adaptScreen", "width" and "height"
  // rule.
  readerApplySize(layout, options);
  int type = 0;
  // The background image and its type come from "backGroundImageData" and are handed to the
  // background step, which loads them.
  const std::string image = readerImagePath(this, options, "backGroundImageData", &type);
  setBackGroundPropsFromJsonDictionary(layout, options, image, type);
  layout->setLayoutType(dict.getIntValue(options, "layoutType"));
  // A layout file without the image colour shows the image as drawn.
  layout->setBackGroundImageColor(Color3B(readerColourComponent(options, "colorR", 255),
                                          readerColourComponent(options, "colorG", 255),
                                          readerColourComponent(options, "colorB", 255)));
  // The colour step runs last, after the background image colour.
  setColorPropsFromJsonDictionary(widget, options);
}

void LayoutReader::setBackGroundPropsFromJsonDictionary(kite::ui::Layout* layout,
                                                        const rapidjson::Value& options,
                                                        const std::string& image, int type) {
  DictionaryHelper& dict = readerDictionary();
  // The nine-slice flag is set before the image is loaded and kept to decide at the end whether
  // cap insets apply.
  const bool scale9 = dict.getBooleanValue(options, "backGroundScale9Enable");
  layout->setBackGroundImageScale9Enabled(scale9);
  // The background colour parts default to 0, unlike the widget colour, so a missing colour is
  // black.
  const Color3B colour(readerColourComponent(options, "bgColorR", 0),
                       readerColourComponent(options, "bgColorG", 0),
                       readerColourComponent(options, "bgColorB", 0));
  const Color3B start(readerColourComponent(options, "bgStartColorR", 0),
                      readerColourComponent(options, "bgStartColorG", 0),
                      readerColourComponent(options, "bgStartColorB", 0));
  const Color3B end(readerColourComponent(options, "bgEndColorR", 0),
                    readerColourComponent(options, "bgEndColorG", 0),
                    readerColourComponent(options, "bgEndColorB", 0));
  // The gradient vector and colour type are set before the colours themselves.
  layout->setBackGroundColorVector(
      Point(dict.getFloatValue(options, "vectorX"), dict.getFloatValue(options, "vectorY")));
  layout->setBackGroundColorType(dict.getIntValue(options, "colorType"));
  // Both the gradient pair and the solid colour are passed, whatever colour type was read above.
  layout->setBackGroundColor(start, end);
  layout->setBackGroundColor(colour);
  // A missing "bgColorOpacity" gives 0.
  layout->setBackGroundColorOpacity(readerColourComponent(options, "bgColorOpacity", 0));
  // The image may be the empty string when the resource had no path or an unhandled type.
  layout->setBackGroundImage(image.c_str(), type);
  // Cap insets are read only when nine-slice drawing is on.
  if (scale9) layout->setBackGroundImageCapInsets(readerCapInsets(options));
}

// --- TextReader ---

TextReader* TextReader::getInstance() {
  static TextReader* instance = new TextReader();
  return instance;
}

kite::Ref* TextReader::createInstance() { return getInstance(); }

void TextReader::setPropertiesFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
  auto* text = dynamic_cast<kite::ui::Text*>(widget);
  if (!text) return;
  // Base pass, then the text's own properties, then colour, so the colour step comes after the
  // font and text are set.
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  setTextPropsFromJsonDictionary(text, options);
  setColorPropsFromJsonDictionary(widget, options);
}

void TextReader::setTextPropsFromJsonDictionary(kite::ui::Text* text,
                                                const rapidjson::Value& options) {
  DictionaryHelper& dict = readerDictionary();
  // Touch scaling is always set, from the dictionary default when missing.
  text->setTouchScaleChangeEnabled(dict.getBooleanValue(options, "touchScaleEnable"));
  // The area comes first: every setter draws the text again, and inside its area even a long
  // text in a large font stays a small bitmap.
  if (dict.hasMember(options, "areaWidth") && dict.hasMember(options, "areaHeight")) {
    text->setTextAreaSize(
        Size(dict.getFloatValue(options, "areaWidth"), dict.getFloatValue(options, "areaHeight")));
  }
  // The text is always set, empty when missing.
  text->setText(dict.getStringValue(options, "text", ""));
  // Font size and name are applied only when present, so the widget's own font stays otherwise.
  if (dict.hasMember(options, "fontSize")) text->setFontSize(dict.getIntValue(options, "fontSize"));
  if (dict.hasMember(options, "fontName")) {
    text->setFontName(dict.getStringValue(options, "fontName", ""));
  }
  if (dict.hasMember(options, "hAlignment")) {
    const int alignment = dict.getIntValue(options, "hAlignment");
    // Only 0 to 2 are applied; any other value, such as 3, leaves the current alignment.
    if (alignment >= 0 && alignment <= 2) {
      text->setTextHorizontalAlignment(static_cast<kite::TextHAlignment>(alignment));
    }
  }
  if (dict.hasMember(options, "vAlignment")) {
    const int alignment = dict.getIntValue(options, "vAlignment");
    if (alignment >= 0 && alignment <= 2) {
      text->setTextVerticalAlignment(static_cast<kite::TextVAlignment>(alignment));
    }
  }
}

// --- TextAtlasReader ---

TextAtlasReader* TextAtlasReader::getInstance() {
  static TextAtlasReader* instance = new TextAtlasReader();
  return instance;
}

kite::Ref* TextAtlasReader::createInstance() { return getInstance(); }

void TextAtlasReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                      const rapidjson::Value& options) {
  auto* atlas = dynamic_cast<kite::ui::TextAtlas*>(widget);
  if (!atlas) return;
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  DictionaryHelper& dict = readerDictionary();
  // The character map resource is fetched before the completeness check, which tests only the
  // top-level keys.
  const rapidjson::Value& map = dict.getSubDictionary(options, "charMapFileData");
  // "charMapFile" must be present, yet the image path itself is read from "charMapFileData".
  const bool complete =
      dict.hasMember(options, "stringValue") && dict.hasMember(options, "charMapFile") &&
      dict.hasMember(options, "itemWidth") && dict.hasMember(options, "itemHeight") &&
      dict.hasMember(options, "startCharMap");
  // Only a local image file is used; a sprite frame map leaves the atlas as it was.
  if (complete && dict.getIntValue(map, "resourceType") == kite::ui::TEXTURE_LOCAL_FILE) {
    // Unlike `resolveResourcePath`, the map path is always joined to the layout file's directory
    // without checking that the file exists; the arguments are text, file, item width, item height
    // and start character.
    atlas->setProperty(
        dict.getStringValue(options, "stringValue", ""),
        GUIReader::getInstance()->getFilePath() + dict.getStringValue(map, "path", ""),
        dict.getIntValue(options, "itemWidth"), dict.getIntValue(options, "itemHeight"),
        dict.getStringValue(options, "startCharMap", ""));
  }
  setColorPropsFromJsonDictionary(widget, options);
}

// --- TextBMFontReader ---

TextBMFontReader* TextBMFontReader::getInstance() {
  static TextBMFontReader* instance = new TextBMFontReader();
  return instance;
}

kite::Ref* TextBMFontReader::createInstance() { return getInstance(); }

void TextBMFontReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                       const rapidjson::Value& options) {
  auto* font = dynamic_cast<kite::ui::TextBMFont*>(widget);
  if (!font) return;
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  DictionaryHelper& dict = readerDictionary();
  const rapidjson::Value& file = dict.getSubDictionary(options, "fileNameData");
  // The font file is set only for a local file type, joined to the layout file's directory without
  // an existence check.
  if (dict.getIntValue(file, "resourceType") == kite::ui::TEXTURE_LOCAL_FILE) {
    font->setFntFile(GUIReader::getInstance()->getFilePath() +
                     dict.getStringValue(file, "path", ""));
  }
  // The text is always set, empty when missing, after the font file.
  font->setText(dict.getStringValue(options, "text", ""));
  setColorPropsFromJsonDictionary(widget, options);
}

// --- TextFieldReader ---

TextFieldReader* TextFieldReader::getInstance() {
  static TextFieldReader* instance = new TextFieldReader();
  return instance;
}

kite::Ref* TextFieldReader::createInstance() { return getInstance(); }

void TextFieldReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                      const rapidjson::Value& options) {
  auto* field = dynamic_cast<kite::ui::TextField*>(widget);
  if (!field) return;
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  setTextFieldPropsFromJsonDictionary(field, options);
  setColorPropsFromJsonDictionary(widget, options);
}

void TextFieldReader::setTextFieldPropsFromJsonDictionary(kite::ui::TextField* field,
                                                          const rapidjson::Value& options) {
  DictionaryHelper& dict = readerDictionary();
  // The place holder is applied only when present, while the text below is always set.
  if (dict.hasMember(options, "placeHolder")) {
    field->setPlaceHolder(dict.getStringValue(options, "placeHolder", ""));
  }
  field->setText(dict.getStringValue(options, "text", ""));
  if (dict.hasMember(options, "fontSize")) {
    field->setFontSize(dict.getIntValue(options, "fontSize"));
  }
  if (dict.hasMember(options, "fontName")) {
    field->setFontName(dict.getStringValue(options, "fontName", ""));
  }
  // The touch size needs both width and height; with either missing the field keeps its current
  // touch size.
  if (dict.hasMember(options, "touchSizeWidth") && dict.hasMember(options, "touchSizeHeight")) {
    field->setTouchSize(Size(dict.getFloatValue(options, "touchSizeWidth"),
                             dict.getFloatValue(options, "touchSizeHeight")));
  }
  // The limit is read only when enabled, so a stale "maxLength" has no effect on a disabled field.
  const bool maxLengthEnabled = dict.getBooleanValue(options, "maxLengthEnable");
  field->setMaxLengthEnabled(maxLengthEnabled);
  if (maxLengthEnabled) field->setMaxLength(dict.getIntValue(options, "maxLength"));
  // The mask text is read only when password mode is on.
  const bool passwordEnabled = dict.getBooleanValue(options, "passwordEnable");
  field->setPasswordEnabled(passwordEnabled);
  if (passwordEnabled) {
    field->setPasswordStyleText(dict.getStringValue(options, "passwordStyleText", ""));
  }
}

// --- ImageViewReader ---

ImageViewReader* ImageViewReader::getInstance() {
  static ImageViewReader* instance = new ImageViewReader();
  return instance;
}

kite::Ref* ImageViewReader::createInstance() { return getInstance(); }

void ImageViewReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                      const rapidjson::Value& options) {
  auto* image = dynamic_cast<kite::ui::ImageView*>(widget);
  if (!image) return;
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  DictionaryHelper& dict = readerDictionary();
  int type = 0;
  const std::string file = readerImagePath(this, options, "fileNameData", &type);
  // The texture is loaded before the nine-slice flag is set.
  image->loadTexture(file, type);
  const bool scale9 = dict.getBooleanValue(options, "scale9Enable");
  image->setScale9Enabled(scale9);
  if (scale9) {
    // With nine-slice on, both "scale9Width" and "scale9Height" must be present to replace the
    // size set by the base pass.
    if (dict.hasMember(options, "scale9Width") && dict.hasMember(options, "scale9Height")) {
      image->setSize(Size(dict.getFloatValue(options, "scale9Width"),
                          dict.getFloatValue(options, "scale9Height")));
    }
    // Cap insets are set only with nine-slice drawing on.
    image->setCapInsets(readerCapInsets(options));
  }
  setColorPropsFromJsonDictionary(widget, options);
}

// --- ButtonReader ---

ButtonReader* ButtonReader::getInstance() {
  static ButtonReader* instance = new ButtonReader();
  return instance;
}

kite::Ref* ButtonReader::createInstance() { return getInstance(); }

void ButtonReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                   const rapidjson::Value& options) {
  auto* button = dynamic_cast<kite::ui::Button*>(widget);
  if (!button) return;
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  DictionaryHelper& dict = readerDictionary();
  // Here the nine-slice flag is set before the texture is loaded; only the normal-state texture is
  // read.
  const bool scale9 = dict.getBooleanValue(options, "scale9Enable");
  button->setScale9Enabled(scale9);
  int type = 0;
  const std::string file = readerImagePath(this, options, "normalData", &type);
  button->loadTextureNormal(file, type);
  if (scale9) {
    // Cap insets come before the nine-slice size, and both only when nine-slice drawing is on.
    button->setCapInsets(readerCapInsets(options));
    if (dict.hasMember(options, "scale9Width") && dict.hasMember(options, "scale9Height")) {
      button->setSize(Size(dict.getFloatValue(options, "scale9Width"),
                           dict.getFloatValue(options, "scale9Height")));
    }
  }
  // The title comes before the colour step.
  setTitlePropsFromJsonDictionary(button, options);
  setColorPropsFromJsonDictionary(widget, options);
}

void ButtonReader::setTitlePropsFromJsonDictionary(kite::ui::Button* button,
                                                   const rapidjson::Value& options) {
  DictionaryHelper& dict = readerDictionary();
  if (dict.hasMember(options, "text"))
    button->setTitleText(dict.getStringValue(options, "text", ""));
  // Title colour parts default to 255, so a missing colour gives white.
  button->setTitleColor(Color3B(readerColourComponent(options, "textColorR", 255),
                                readerColourComponent(options, "textColorG", 255),
                                readerColourComponent(options, "textColorB", 255)));
  if (dict.hasMember(options, "fontSize")) {
    // The font size is read as an integer and then passed as a float.
    button->setTitleFontSize(static_cast<float>(dict.getIntValue(options, "fontSize")));
  }
  if (dict.hasMember(options, "fontName")) {
    button->setTitleFontName(dict.getStringValue(options, "fontName", ""));
  }
}

// --- CheckBoxReader ---

CheckBoxReader* CheckBoxReader::getInstance() {
  static CheckBoxReader* instance = new CheckBoxReader();
  return instance;
}

kite::Ref* CheckBoxReader::createInstance() { return getInstance(); }

void CheckBoxReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                     const rapidjson::Value& options) {
  auto* box = dynamic_cast<kite::ui::CheckBox*>(widget);
  if (!box) return;
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  // One `type` is reused; each `readerImagePath` call overwrites it with the type of the resource
  // it reads.
  int type = 0;
  std::string file = readerImagePath(this, options, "backGroundBoxData", &type);
  box->loadTextureBackGround(file, type);
  // Every call reassigns `file`, so each texture gets its own resolved path; a missing resource
  // gives an empty path.
  file = readerImagePath(this, options, "backGroundBoxSelectedData", &type);
  box->loadTextureBackGroundSelected(file, type);
  file = readerImagePath(this, options, "frontCrossData", &type);
  box->loadTextureFrontCross(file, type);
  file = readerImagePath(this, options, "backGroundBoxDisabledData", &type);
  box->loadTextureBackGroundDisabled(file, type);
  file = readerImagePath(this, options, "frontCrossDisabledData", &type);
  box->loadTextureFrontCrossDisabled(file, type);
  setColorPropsFromJsonDictionary(widget, options);
}

// --- SliderReader ---

SliderReader* SliderReader::getInstance() {
  static SliderReader* instance = new SliderReader();
  return instance;
}

kite::Ref* SliderReader::createInstance() { return getInstance(); }

void SliderReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                   const rapidjson::Value& options) {
  auto* slider = dynamic_cast<kite::ui::Slider*>(widget);
  if (!slider) return;
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  DictionaryHelper& dict = readerDictionary();
  // The nine-slice flag is set before the bar texture it affects.
  const bool scale9 = dict.getBooleanValue(options, "scale9Enable");
  slider->setScale9Enabled(scale9);
  // The percent is set before any texture is loaded.
  slider->setPercent(dict.getIntValue(options, "percent"));
  int type = 0;
  // The bar texture is loaded only when "barFileName" is present, although its path comes from
  // "barFileNameData".
  if (dict.hasMember(options, "barFileName")) {
    const std::string bar = readerImagePath(this, options, "barFileNameData", &type);
    slider->loadBarTexture(bar, type);
    if (scale9) {
      // With nine-slice on, the width becomes "length" and the height stays the content height
      // left by the loaded bar texture.
      slider->setSize(Size(dict.getFloatValue(options, "length"), slider->getContentSize().height));
    }
  }
  // The ball and progress textures are always loaded, with empty paths for missing resources.
  std::string file = readerImagePath(this, options, "ballNormalData", &type);
  slider->loadSlidBallTextureNormal(file, type);
  file = readerImagePath(this, options, "ballPressedData", &type);
  slider->loadSlidBallTexturePressed(file, type);
  file = readerImagePath(this, options, "ballDisabledData", &type);
  slider->loadSlidBallTextureDisabled(file, type);
  file = readerImagePath(this, options, "progressBarData", &type);
  slider->loadProgressBarTexture(file, type);
  setColorPropsFromJsonDictionary(widget, options);
}

// --- LoadingBarReader ---

LoadingBarReader* LoadingBarReader::getInstance() {
  static LoadingBarReader* instance = new LoadingBarReader();
  return instance;
}

kite::Ref* LoadingBarReader::createInstance() { return getInstance(); }

void LoadingBarReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                       const rapidjson::Value& options) {
  auto* bar = dynamic_cast<kite::ui::LoadingBar*>(widget);
  if (!bar) return;
  WidgetReader::setPropertiesFromJsonDictionary(widget, options);
  DictionaryHelper& dict = readerDictionary();
  int type = 0;
  const std::string file = readerImagePath(this, options, "textureData", &type);
  // The texture is loaded before the nine-slice flag is set.
  bar->loadTexture(file, type);
  const bool scale9 = dict.getBooleanValue(options, "scale9Enable");
  bar->setScale9Enabled(scale9);
  if (scale9) {
    bar->setCapInsets(readerCapInsets(options));
    // With nine-slice on, "width" and "height" are applied again after the cap insets.
    bar->setSize(Size(dict.getFloatValue(options, "width"), dict.getFloatValue(options, "height")));
  }
  // Direction and percent are set after the texture and size.
  bar->setDirection(dict.getIntValue(options, "direction"));
  bar->setPercent(dict.getIntValue(options, "percent"));
  setColorPropsFromJsonDictionary(widget, options);
}

// --- ScrollViewReader ---

ScrollViewReader* ScrollViewReader::getInstance() {
  static ScrollViewReader* instance = new ScrollViewReader();
  return instance;
}

kite::Ref* ScrollViewReader::createInstance() { return getInstance(); }

void ScrollViewReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                       const rapidjson::Value& options) {
  auto* view = dynamic_cast<kite::ui::ScrollView*>(widget);
  if (!view) return;
  // The layout pass comes first and already ends with a colour step.
  LayoutReader::setPropertiesFromJsonDictionary(widget, options);
  DictionaryHelper& dict = readerDictionary();
  // The inner container size is set before the direction and bounce flag.
  view->setInnerContainerSize(
      Size(dict.getFloatValue(options, "innerWidth"), dict.getFloatValue(options, "innerHeight")));
  // The direction is truncated toward zero, so 1.0 or 1.7 both give 1.
  view->setDirection(readerTruncatedInt(options, "direction"));
  view->setBounceEnabled(dict.getBooleanValue(options, "bounceEnable"));
  // The colour step runs a second time, after the scroll-view settings.
  setColorPropsFromJsonDictionary(widget, options);
}

// --- PageViewReader ---

PageViewReader* PageViewReader::getInstance() {
  static PageViewReader* instance = new PageViewReader();
  return instance;
}

kite::Ref* PageViewReader::createInstance() { return getInstance(); }

void PageViewReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                     const rapidjson::Value& options) {
  // A type check alone: a page view takes the layout pass and nothing more.
  if (!dynamic_cast<kite::ui::PageView*>(widget)) return;
  LayoutReader::setPropertiesFromJsonDictionary(widget, options);
}

// --- ListViewReader ---

ListViewReader* ListViewReader::getInstance() {
  static ListViewReader* instance = new ListViewReader();
  return instance;
}

kite::Ref* ListViewReader::createInstance() { return getInstance(); }

void ListViewReader::setPropertiesFromJsonDictionary(Widget* widget,
                                                     const rapidjson::Value& options) {
  auto* list = dynamic_cast<kite::ui::ListView*>(widget);
  if (!list) return;
  // The scroll-view pass runs first, including the layout properties, inner size, direction and
  // both colour steps.
  ScrollViewReader::setPropertiesFromJsonDictionary(widget, options);
  DictionaryHelper& dict = readerDictionary();
  // The direction is set again through the list view, from the same truncated "direction" key the
  // scroll-view pass used.
  list->setDirection(readerTruncatedInt(options, "direction"));
  // Gravity and items margin are the list's own settings and come last.
  list->setGravity(dict.getIntValue(options, "gravity"));
  list->setItemsMargin(dict.getFloatValue(options, "itemMargin"));
}

}  // namespace studio
