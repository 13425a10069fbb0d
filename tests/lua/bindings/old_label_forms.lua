-- The TrueType and bitmap-font wrapper labels: the creation forms and the defaults of their
-- short forms, the accessors, the results without a Lua form and the blend function's two
-- numbers. Set by the test: SANS (a TrueType file), FNT (a bitmap-font description).
local function check(cond, what) if not cond then error(what, 2) end end

-- cc.LabelTTF: create centres, initWithString starts from the left.
local ttf = cc.LabelTTF:create('Hello', 'DejaVu Sans', 18)
check(tolua.type(ttf) == 'cc.LabelTTF', 'create')
check(ttf:getDimensions().width == 0 and ttf:getDimensions().height == 0, 'no box')
check(ttf:getHorizontalAlignment() == 1 and ttf:getVerticalAlignment() == 0, 'CENTER, TOP')
local fresh = cc.LabelTTF:new()
check(tolua.type(fresh) == 'cc.LabelTTF' and fresh:getString() == '', 'new')
check(fresh:initWithString('Hello', 'DejaVu Sans', 18) == true, 'initWithString')
check(fresh:getHorizontalAlignment() == 0, 'LEFT from initWithString')
check(fresh:initWithString('Box', 'DejaVu Sans', 18, {width = 90, height = 30}, 2, 1) == true and
      fresh:getHorizontalAlignment() == 2 and fresh:getVerticalAlignment() == 1 and
      fresh:getDimensions().width == 90, 'all six arguments')
check(cc.LabelTTF:create('Hello', 'DejaVu Sans') == nil, 'two arguments match no form')
check(cc.LabelTTF:create('Hello', 'DejaVu Sans', 'big') == nil, 'a size that is no number')
check(tolua.type(cc.LabelTTF:create()) == 'cc.LabelTTF', 'empty')
local boxed = cc.LabelTTF:create('Boxed', 'DejaVu Sans', 16, {width = 100, height = 40}, 2, 2)
check(boxed:getHorizontalAlignment() == 2 and boxed:getVerticalAlignment() == 2, 'alignments')
check(cc.LabelTTF:create('Four', 'DejaVu Sans', 16, {width = 50, height = 20})
        :getHorizontalAlignment() == 1, 'four arguments keep CENTER')

ttf:setString('Hello there')
check(ttf:getString() == 'Hello there', 'text')
ttf:setFontName('DejaVu Serif')
ttf:setFontSize(20)
check(ttf:getFontName() == 'DejaVu Serif' and ttf:getFontSize() == 20, 'font')
ttf:setDimensions({width = 120, height = 50})
check(ttf:getDimensions().width == 120, 'dimensions')
ttf:setHorizontalAlignment(2)
ttf:setVerticalAlignment(1)
check(ttf:getHorizontalAlignment() == 2 and ttf:getVerticalAlignment() == 1, 'alignment setters')
check(ttf:getContentSize().width > 0, 'laid out at the size query')

-- Effects reach the inner label, the wrapper's only child.
local inner = ttf:getChildren()[1]
check(tolua.type(inner) == 'cc.Label', 'inner label')
ttf:setFontFillColor({r = 255, g = 0, b = 0})
local fill = inner:getTextColor()
check(fill.r == 255 and fill.g == 0 and fill.b == 0 and fill.a == 255, 'fill colour')
ttf:setFontFillColor({r = 0, g = 0, b = 255}, false)
check(inner:getTextColor().b == 255, 'fill colour, two arguments')
ttf:enableShadow({width = 2, height = -2}, 0.5, 1)
ttf:enableShadow({width = 2, height = -2}, 0.5, 1, false)
ttf:enableStroke({r = 0, g = 0, b = 0}, 1)
ttf:enableStroke({r = 0, g = 0, b = 0}, 1, true)
ttf:disableShadow()
ttf:disableStroke(false)
ttf:setFlippedX(true)
check(inner:getScaleX() == -1, 'flipped in x')
ttf:setFlippedX(false)
ttf:setFlippedY(true)
check(inner:getScaleY() == -1 and inner:getScaleX() == 1, 'flipped in y')
check(ttf:enableShadow({width = 2, height = -2}, 0.5) == nil, 'too few arguments')

local definition = ttf:getTextDefinition()
check(type(definition) == 'table', 'font definition table')
local defined = cc.LabelTTF:createWithFontDefinition('Def', {fontName = 'DejaVu Sans', fontSize = 24})
check(tolua.type(defined) == 'cc.LabelTTF' and defined:getString() == 'Def', 'from a definition')
check(defined:initWithStringAndTextDefinition('Again', {fontSize = 12}) == true, 'init with one')
defined:setTextDefinition({fontName = 'DejaVu Sans', fontSize = 14})

-- A blend function has no Lua form: the getter answers nil, the setter takes two numbers.
check(ttf:getBlendFunc() == nil, 'getBlendFunc answers nil')
check(ttf:setBlendFunc(770, 1) == nil, 'two numbers')
ttf:setBlendFunc({src = 1, dst = 1})
ttf:setBlendFunc(1)
ttf:setBlendFunc('one', 'zero')

-- cc.LabelBMFont.
local bm = cc.LabelBMFont:create('Hello', FNT)
check(tolua.type(bm) == 'cc.LabelBMFont', 'bitmap create')
local bmInner = bm:getChildren()[1]
check(bmInner:getMaxLineWidth() == 0 and bmInner:getHorizontalAlignment() == 0, 'short defaults')
check(bm:getFntFile() == FNT and bm:getString() == 'Hello', 'file and text')
check(cc.LabelBMFont:create('Hello') == nil, 'one argument matches no form')
check(cc.LabelBMFont:create('x', '/no/such.fnt') == nil, 'a file without a font')
check(tolua.type(cc.LabelBMFont:create()) == 'cc.LabelBMFont', 'empty')
local wide = cc.LabelBMFont:create('Hi', FNT, 50, 1, {x = 0, y = 0})
check(wide:getChildren()[1]:getMaxLineWidth() == 50 and
      wide:getChildren()[1]:getHorizontalAlignment() == 1, 'five arguments')
local made = cc.LabelBMFont:new()
check(made:initWithString('New', FNT) == true and made:getString() == 'New', 'new and init')
check(made:initWithString('New', FNT, 40, 2) == true, 'init with width and alignment')
check(made:initWithString('x', '/no/such.fnt') == false, 'init with no font')
bm:setString('Hello Hello')
local width = bm:getContentSize().width
bm:setWidth(30)
bm:setLineBreakWithoutSpace(true)
bm:setAlignment(2)
check(bmInner:getMaxLineWidth() == 30 and bmInner:getHorizontalAlignment() == 2, 'layout setters')
check(width > 0, 'laid out at once')
local letter = bm:getLetter(1)
check(tolua.type(letter) == 'cc.Sprite', 'a letter')
check(bm:getLetter(500) == nil, 'no letter past the text')
bm:setOpacityModifyRGB(true)
check(bm:isOpacityModifyRGB() == true, 'opacity modifies colour')
bm:setFntFile(FNT)
bm:setFntFile(FNT, {x = 3, y = 3})
check(bm:getFntFile() == FNT, 'the same file again')
check(bm:getBlendFunc() == nil, 'bitmap getBlendFunc answers nil')
bm:setBlendFunc(770, 771)
bm:setBlendFunc(nil)
check(bm:setString() == nil, 'wrong count')

-- Globals the test reads back.
blendedTTF = ttf
blendedBM = bm
