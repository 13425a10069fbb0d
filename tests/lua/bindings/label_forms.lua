-- The label and sprite-batch bindings: the four kinds of label and their creation forms, the
-- defaults of the optional arguments, the accessors, the batch node's methods, and label and
-- font menu items with a tap handler. Set by the test: SANS (a TrueType file), FNT (a
-- bitmap-font description), PLIST (a character-map description), DIGITS (its image).
local function check(cond, what) if not cond then error(what, 2) end end

-- TrueType, in both forms of createWithTTF.
local ttf = cc.Label:createWithTTF('Hello', SANS, 24)
check(tolua.type(ttf) == 'cc.Label', 'text form')
check(ttf:getString() == 'Hello', 'text')
local size = ttf:getContentSize()
check(size.width > 40 and size.height > 20, 'laid out at the size query')
check(ttf:getDimensions().width == 0 and ttf:getHorizontalAlignment() == 0 and
      ttf:getVerticalAlignment() == 0, 'zero dimensions and alignments')
local boxed = cc.Label:createWithTTF('Boxed', SANS, 20, {width = 120, height = 40}, 1, 2)
check(boxed:getWidth() == 120 and boxed:getHeight() == 40, 'dimensions')
check(boxed:getTextAlignment() == 1 and boxed:getVerticalAlignment() == 2, 'alignments')
check(cc.Label:createWithTTF('x', '/no/such/font.ttf', 20) == nil, 'missing font')

local config = {fontFilePath = SANS, fontSize = 24}
local fromTable = cc.Label:createWithTTF(config, 'Table')
check(tolua.type(fromTable) == 'cc.Label', 'configuration form')
check(fromTable:getHorizontalAlignment() == 1, 'alignment 1 by default')
check(fromTable:getTTFConfig() == nil and fromTable:getFontAtlas() == nil,
      'results without a Lua form answer nil')
check(cc.Label:createWithTTF(5, 'Table') == nil, 'a number is no configuration')
check(cc.Label:createWithTTF({fontFilePath = SANS}, 'No size') == nil, 'an absent size is 0')
check(fromTable:setTTFConfig({fontFilePath = SANS, fontSize = 30}) ~= nil, 'set config')
local given = {fontFilePath = SANS, fontSize = 16, outlineSize = 2}
check(fromTable:setTTFConfig(given) == given, 'the table given comes back')
check(fromTable:setTTFConfig(7) == nil, 'not a table')
check(fromTable:setTTFConfig({fontFilePath = '/no/such.ttf', fontSize = 16}) == nil,
      'a font that cannot be made')
check(fromTable:getSystemFontName() == 'Helvetica' and fromTable:getSystemFontSize() == 12,
      'a failed configuration resets the label')

-- Bitmap font and character maps.
local bitmap = cc.Label:createWithBMFont(FNT, 'Hello')
check(tolua.type(bitmap) == 'cc.Label', 'bitmap font')
check(bitmap:getHorizontalAlignment() == 0 and bitmap:getMaxLineWidth() == 0, 'defaults')
check(bitmap:getBMFontFilePath() == FNT, 'path')
check(cc.Label:createWithBMFont(FNT, 'x', 2, 100):getMaxLineWidth() == 100, 'width form')
check(cc.Label:createWithBMFont(FNT) == nil, 'one argument matches no form')
check(bitmap:setBMFontFilePath(FNT, {x = 0, y = 0}) == true, 'set path with an offset')

local digits = cc.Label:createWithCharMap(PLIST)
check(tolua.type(digits) == 'cc.Label', 'character map from a list')
digits:setString('0123')
check(digits:getStringLength() == 4, 'length')
local texture = digits:getTexture()
local fromTexture = cc.Label:createWithCharMap(texture, 16, 24, 48)
check(fromTexture ~= nil, 'texture form')
check(cc.Label:createWithCharMap(DIGITS, 16, 24, 48) ~= nil, 'file form after the texture form')
check(cc.Label:createWithCharMap(nil, 16, 24, 48) == nil, 'nil creates nothing')
check(fromTexture:setCharMap(texture, 16, 24, 48) == true, 'set character map')

-- System font with the defaults of the short forms.
local system = cc.Label:createWithSystemFont('System', 'Arial', 18)
check(system:getSystemFontName() == 'Arial' and system:getSystemFontSize() == 18, 'font')
check(system:getHorizontalAlignment() == 0 and system:getVerticalAlignment() == 0 and
      system:getDimensions().width == 0, 'short form defaults')
check(system:getContentSize().width > 0, 'rendered at the size query')
check(system:getCommonLineHeight() == 0, 'no atlas line height')
check(cc.Label:create('a') == nil, 'create with one argument')
check(tolua.type(cc.Label:create()) == 'cc.Label', 'empty label')
check(cc.Label:create('x', 'fonts/a.ttf', 12):getSystemFontName() == 'fonts/a.ttf',
      'create with a name that is no file')

-- Accessors and the defaults of the effect setters.
local label = cc.Label:createWithTTF('Lines\nof text', SANS, 16)
label:setDimensions(100, 60)
check(label:getWidth() == 100 and label:getHeight() == 60, 'dimensions set')
label:setWidth(80)
check(label:getWidth() == 80 and label:getHeight() == 60, 'width keeps the height')
label:setHeight(50)
check(label:getWidth() == 80 and label:getHeight() == 50, 'height keeps the width')
label:setAlignment(2, 1)
label:setAlignment(1)
check(label:getHorizontalAlignment() == 1 and label:getVerticalAlignment() == 1,
      'one argument keeps the vertical alignment')
label:setHorizontalAlignment(2)
label:setVerticalAlignment(2)
check(label:getTextAlignment() == 2 and label:getVerticalAlignment() == 2, 'alignment setters')
label:setTextColor({r = 255, g = 0, b = 0, a = 200})
local colour = label:getTextColor()
check(colour.r == 255 and colour.g == 0 and colour.a == 200, 'text colour')
label:setClipMarginEnabled(true)
check(label:isClipMarginEnabled(), 'clip margin')
label:setLineBreakWithoutSpace(true)
label:setMaxLineWidth(40)
label:enableShadow()
label:enableShadow({r = 0, g = 0, b = 255, a = 255}, {width = 1, height = 1})
label:enableOutline({r = 0, g = 255, b = 0, a = 255})
label:enableOutline({r = 0, g = 255, b = 0, a = 255}, 1)
label:enableGlow({r = 255, g = 255, b = 0, a = 255})
label:disableEffect()
label:updateContent()
check(label:getStringNumLines() == 2, 'lines')
check(label:getLetter(0) ~= nil and tolua.type(label:getLetter(0)) == 'cc.Sprite', 'letter')
check(label:getLetter(1000) == nil, 'no letter past the text')
check(label:setDimensions(1) == nil, 'wrong count')

-- The batch node, and a label answering its methods through the Lua base.
local batch = cc.SpriteBatchNode:create(DIGITS)
check(tolua.type(batch) == 'cc.SpriteBatchNode', 'batch node')
check(tolua.type(cc.SpriteBatchNode:createWithTexture(texture)) == 'cc.SpriteBatchNode',
      'from a texture')
check(tolua.type(cc.SpriteBatchNode:create(DIGITS, 29)) == 'cc.SpriteBatchNode', 'capacity')
local a = cc.Sprite:createWithTexture(texture)
local b = cc.Sprite:createWithTexture(texture)
batch:addChild(a)
batch:addChild(b)
local countA = a:getReferenceCount()
local list = batch:getDescendants()
check(#list == 2 and list[1] == a and list[2] == b, 'descendants in atlas order')
check(a:getReferenceCount() == countA, 'no reference added for the script')
check(batch:highestAtlasIndexInChild(b) == 1 and batch:lowestAtlasIndexInChild(a) == 0,
      'atlas indices')
check(batch:atlasIndexForChild(b, 0) == 1, 'index for a child')
check(batch:getTexture() == texture, 'texture')
check(batch:getTextureAtlas() == nil, 'the atlas has no Lua form')
batch:setTextureAtlas(nil)
batch:setTextureAtlas(a)
check(batch:getDescendants()[1] == a, 'a nil or wrong atlas is refused')
check(batch:addSpriteWithoutQuad(cc.Sprite:createWithTexture(texture), 2, 5) == batch,
      'addSpriteWithoutQuad answers the batch node')
batch:setBlendFunc(1, 771)
batch:setBlendFunc(1)
batch:removeChildAtIndex(0, true)
check(#batch:getDescendants() >= 1, 'child removed')
batch:reorderBatch(true)
batch:increaseAtlasCapacity()
batch:removeAllChildrenWithCleanup(true)
check(#batch:getDescendants() == 0, 'all removed')
check(tolua.type(label:getTexture()) == 'cc.Texture2D', 'label answers batch methods')

-- Label and font items, and a tap through the handler.
local taps = {}
local item = cc.MenuItemFont:create('Play')
check(tolua.type(item) == 'cc.MenuItemFont', 'font item')
check(item:getFontNameObj() == 'Marker Felt' and item:getFontSizeObj() == 32, 'font defaults')
cc.MenuItemFont:setFontSize(30)
check(cc.MenuItemFont:getFontSize() == 30 and item:getFontSizeObj() == 32,
      'the default changes for later items')
item:setFontSizeObj(20)
check(item:getFontSizeObj() == 20, 'one item')
cc.MenuItemFont:setFontName('Arial')
check(cc.MenuItemFont:getFontName() == 'Arial', 'default name')
cc.MenuItemFont:setFontSize(32)
cc.MenuItemFont:setFontName('Marker Felt')
item:setTag(9)
item:registerScriptTapHandler(function(tag, sender) taps[#taps + 1] = {tag, sender} end)
item:activate()
check(#taps == 1 and taps[1][1] == 9 and taps[1][2] == item, 'tap handler')
check(tolua.type(cc.MenuItemFont:create(nil)) == 'cc.MenuItemFont', 'nil text')

local labelItem = cc.MenuItemLabel:create(cc.Label:createWithTTF('Go', SANS, 20))
check(tolua.type(labelItem) == 'cc.MenuItemLabel', 'label item')
labelItem:setString('Go on')
check(labelItem:getLabel():getString() == 'Go on', 'item text')
labelItem:setDisabledColor({r = 128, g = 128, b = 128})
local grey = labelItem:getDisabledColor()
check(grey.r == 128 and grey.g == 128 and grey.b == 128, 'disabled colour')
labelItem:setLabel(cc.Sprite:create())
labelItem:setString('ignored')
check(labelItem:isEnabled(), 'base methods')
check(cc.MenuItemLabel:create() == nil, 'no label, no item')
