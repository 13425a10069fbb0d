// Hand-written "cc" label and sprite-batch methods: labels from a TrueType configuration
// table or from a text form with optional layout arguments, the sprites of a batch node as
// a Lua array, and the blend functions of the batch node, the atlas node and the older
// labels from two numbers.
#include <string>

#include "kite/2d/AtlasNode.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteBatchNode.h"
#include "kite/2d/labels/Label.h"
#include "kite/2d/labels/LabelBMFont.h"
#include "kite/2d/labels/LabelTTF.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace {

using kite::Label;

// A TrueType configuration read from the table at `index`. The custom glyphs live in
// `customGlyphs`, which must outlive the use of the result.
bool labelTTFConfigAt(lua_State* L, int index, kite::TTFConfig* config, std::string* customGlyphs) {
  if (!lua_istable(L, index)) return false;
  const auto field = [&](const char* key) { lua_getfield(L, index, key); };

  field("fontFilePath");
  config->fontFilePath = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  field("fontSize");
  config->fontSize = lua_isnumber(L, -1) ? int(lua_tonumber(L, -1)) : 0;
  lua_pop(L, 1);
  field("glyphs");
  config->glyphs = kite::GlyphCollection(lua_isnumber(L, -1) ? int(lua_tonumber(L, -1)) : 1);
  lua_pop(L, 1);
  field("customGlyphs");
  *customGlyphs = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  config->customGlyphs = customGlyphs->c_str();
  lua_pop(L, 1);
  field("distanceFieldEnabled");
  config->distanceFieldEnabled = lua_isboolean(L, -1) && lua_toboolean(L, -1);
  lua_pop(L, 1);
  field("outlineSize");
  config->outlineSize = lua_isnumber(L, -1) ? int(lua_tonumber(L, -1)) : 0;
  lua_pop(L, 1);
  return true;
}

// (class table, text, font, size [, dimensions [, h [, v]]]) as tolua++'s tests see it.
bool labelIsTextForm(lua_State* L) {
  const int n = lua_gettop(L);
  if (n < 4 || n > 7) return false;
  tolua_Error error;
  return tolua_isusertable(L, 1, "cc.Label", 0, &error) && tolua_isstring(L, 2, 0, &error) &&
         tolua_isstring(L, 3, 0, &error) && tolua_isnumber(L, 4, 0, &error) &&
         (n < 5 || tolua_istable(L, 5, 0, &error)) && (n < 6 || tolua_isnumber(L, 6, 0, &error)) &&
         (n < 7 || tolua_isnumber(L, 7, 0, &error));
}

std::string labelStringOrEmpty(lua_State* L, int index) {
  return lua_isstring(L, index) ? lua_tostring(L, index) : "";
}

// The text form's label made by `make` (createWithTTF or create).
template <Label* (*make)(const std::string&, const std::string&, float, const kite::Size&,
                         kite::TextHAlignment, kite::TextVAlignment)>
int labelFromTextForm(lua_State* L) {
  const int n = lua_gettop(L);
  kite::Size dimensions;
  if (n >= 5) luaval_to_size(L, 5, &dimensions);
  const int h = n >= 6 ? int(lua_tonumber(L, 6)) : 0;
  const int v = n >= 7 ? int(lua_tonumber(L, 7)) : 0;
  Label* label = make(labelStringOrEmpty(L, 2), labelStringOrEmpty(L, 3), float(lua_tonumber(L, 4)),
                      dimensions, kite::TextHAlignment(h), kite::TextVAlignment(v));
  kite::lua::pushObject(L, "cc.Label", label);
  return 1;
}

Label* labelCreateWithTTFText(const std::string& text, const std::string& font, float size,
                              const kite::Size& dimensions, kite::TextHAlignment h,
                              kite::TextVAlignment v) {
  return Label::createWithTTF(text, font, size, dimensions, h, v);
}

Label* labelCreateText(const std::string& text, const std::string& font, float size,
                       const kite::Size& dimensions, kite::TextHAlignment h,
                       kite::TextVAlignment v) {
  return Label::create(text, font, size, dimensions, h, v);
}

//: cc.Label cc.Label:createWithTTF(string text, string fontFile, number size [, size dimensions
//: [, integer hAlign [, integer vAlign]]]) -> cc.Label
//: cc.Label cc.Label:createWithTTF({fontFilePath=, fontSize= [, glyphs=, customGlyphs=,
//: distanceFieldEnabled=, outlineSize=]}, string text [, integer hAlign [, integer
//: maxLineWidth]]) -> cc.Label
int labelCreateWithTTF(lua_State* L) {
  if (labelIsTextForm(L)) return labelFromTextForm<labelCreateWithTTFText>(L);
  const int n = lua_gettop(L);
  if (n < 3 || n > 5) return 0;
  kite::TTFConfig config;
  std::string customGlyphs;
  std::string text;
  if (!labelTTFConfigAt(L, 2, &config, &customGlyphs) || !luaval_to_std_string(L, 3, &text)) {
    return 0;
  }
  int alignment = 1;
  int maxLineWidth = 0;
  if (n >= 4 && lua_isnumber(L, 4)) alignment = int(lua_tonumber(L, 4));
  if (n >= 5 && lua_isnumber(L, 5)) maxLineWidth = int(lua_tonumber(L, 5));
  kite::lua::pushObject(
      L, "cc.Label",
      Label::createWithTTF(config, text, kite::TextHAlignment(alignment), unsigned(maxLineWidth)));
  return 1;
}

//: cc.Label cc.Label:create() -> cc.Label
//: cc.Label cc.Label:create(string text, string font, number size [, size dimensions [, integer
//: hAlign [, integer vAlign]]]) -> cc.Label
int labelCreate(lua_State* L) {
  if (labelIsTextForm(L)) return labelFromTextForm<labelCreateText>(L);
  if (lua_gettop(L) != 1) return 0;
  kite::lua::pushObject(L, "cc.Label", Label::create());
  return 1;
}

//: cc.Label obj:setTTFConfig({fontFilePath=, fontSize=, ...}) -> the table, or nothing when the
//: font cannot be used
int labelSetTTFConfig(lua_State* L) {
  Label* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Label", "setTTFConfig", &self)) return 0;
  if (lua_gettop(L) != 2) return 0;
  kite::TTFConfig config;
  std::string customGlyphs;
  if (!labelTTFConfigAt(L, 2, &config, &customGlyphs)) return 0;
  if (!self->setTTFConfig(config)) return 0;
  lua_pushvalue(L, 2);
  return 1;
}

//: cc.SpriteBatchNode obj:getDescendants() -> {cc.Sprite...}
// The batch node's sprites in atlas order; no reference is added for the script.
int spriteBatchNodeGetDescendants(lua_State* L) {
  kite::SpriteBatchNode* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.SpriteBatchNode", "getDescendants", &self)) return 0;
  if (lua_gettop(L) != 1) return 0;
  const std::vector<kite::Sprite*> sprites = self->getDescendants();
  lua_newtable(L);
  int index = 1;
  for (kite::Sprite* sprite : sprites) {
    if (!sprite) continue;
    lua_pushnumber(L, index++);
    kite::lua::pushObject(L, "cc.Sprite", sprite);
    lua_rawset(L, -3);
  }
  return 1;
}

//: cc.SpriteBatchNode obj:setBlendFunc(integer source, integer destination) -> nothing
//: cc.AtlasNode obj:setBlendFunc(integer source, integer destination) -> nothing
//: cc.LabelTTF obj:setBlendFunc(integer source, integer destination) -> nothing
//: cc.LabelBMFont obj:setBlendFunc(integer source, integer destination) -> nothing

constexpr char kLuaSpriteBatchNode[] = "cc.SpriteBatchNode";
constexpr char kLuaAtlasNode[] = "cc.AtlasNode";
constexpr char kLuaLabelTTF[] = "cc.LabelTTF";
constexpr char kLuaLabelBMFont[] = "cc.LabelBMFont";

}  // namespace

void registerLabelManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method label[] = {
      {"createWithTTF", luaCFunction<labelCreateWithTTF>},
      {"create", luaCFunction<labelCreate>},
      {"setTTFConfig", luaCFunction<labelSetTTFConfig>},
  };
  static const kite::lua::Method batch[] = {
      {"getDescendants", luaCFunction<spriteBatchNodeGetDescendants>},
      {"setBlendFunc",
       luaCFunction<kite::lua::setBlendFunc<kite::SpriteBatchNode, kLuaSpriteBatchNode>>},
  };
  static const kite::lua::Method atlasNode[] = {
      {"setBlendFunc", luaCFunction<kite::lua::setBlendFunc<kite::AtlasNode, kLuaAtlasNode>>},
  };
  static const kite::lua::Method labelTTF[] = {
      {"setBlendFunc", luaCFunction<kite::lua::setBlendFunc<kite::LabelTTF, kLuaLabelTTF>>},
  };
  static const kite::lua::Method labelBMFont[] = {
      {"setBlendFunc", luaCFunction<kite::lua::setBlendFunc<kite::LabelBMFont, kLuaLabelBMFont>>},
  };
  kite::lua::addMethods(L, "cc.Label", label);
  kite::lua::addMethods(L, "cc.SpriteBatchNode", batch);
  kite::lua::addMethods(L, "cc.AtlasNode", atlasNode);
  kite::lua::addMethods(L, "cc.LabelTTF", labelTTF);
  kite::lua::addMethods(L, "cc.LabelBMFont", labelBMFont);
}
