-- The generated "ccui" bindings of the character-map, bitmap-font and text-entry widgets
-- against the real engine, then a few frames with a text field on the running scene. Run
-- headless by the program with tests/lua as the bundle folder.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end

local DIGITS = '../fixtures/fonts/digits.png' -- 16 x 24 cells, "0" first
local GLYPHS = '../fixtures/fonts/glyphs.fnt'

-- Each class holds exactly its own functions, in the module, on the widget base.
local functions = {
  TextAtlas = {'setProperty', 'getStringValue', 'adaptRenderers', 'setStringValue', 'new',
    'create', 'createInstance'},
  TextBMFont = {'setFntFile', 'getStringValue', 'setText', 'new', 'create', 'createInstance'},
  TextField = {'setAttachWithIME', 'getFontSize', 'getStringValue', 'getDeleteBackward',
    'getPlaceHolder', 'getAttachWithIME', 'setFontName', 'getInsertText', 'setInsertText',
    'getDetachWithIME', 'setTextVerticalAlignment', 'didNotSelectSelf', 'getFontName',
    'setTextAreaSize', 'attachWithIME', 'setPasswordEnabled', 'getPasswordStyleText',
    'setMaxLengthEnabled', 'setPasswordStyleText', 'setDeleteBackward', 'setFontSize',
    'setPlaceHolder', 'isPasswordEnabled', 'setTextHorizontalAlignment', 'getMaxLength',
    'isMaxLengthEnabled', 'setDetachWithIME', 'setText', 'setTouchAreaEnabled', 'hitTest',
    'setMaxLength', 'setTouchSize', 'getTouchSize', 'new', 'create', 'createInstance'},
}
local counts = {TextAtlas = 7, TextBMFont = 6, TextField = 36}
for class, names in pairs(functions) do
  local own = 0
  for key, value in pairs(ccui[class]) do
    -- addEventListenerTextField is a hand-written addition.
    if type(value) == 'function' and type(key) == 'string' and key:sub(1, 2) ~= '__'
        and key ~= 'addEventListenerTextField' then
      own = own + 1
    end
  end
  check(own == counts[class] and #names == own, class .. ' has ' .. own .. ' functions')
  for _, name in ipairs(names) do
    check(type(rawget(ccui[class], name)) == 'function', class .. '.' .. name)
  end
  check(ccui[class].setSize == ccui.Widget.setSize, class .. ' reaches Widget')
  check(tolua.type(ccui[class]:new()) == 'ccui.' .. class, class .. '.new')
  check(tolua.type(ccui[class]:createInstance()) == 'ccui.' .. class, class .. '.createInstance')
end

-- TextAtlas: five arguments or none; the string changes with the map kept.
check(ccui.TextAtlas:create('1', DIGITS, 16, 24) == nil, 'four arguments create nothing')
local atlas = ccui.TextAtlas:create('123', DIGITS, 16, 24, '0')
check(tolua.type(atlas) == 'ccui.TextAtlas', 'atlas type')
check(atlas:getStringValue() == '123' and atlas:getSize().width == 48, 'atlas text and size')
atlas:setProperty('9', DIGITS, 16, 24)
check(atlas:getStringValue() == '123', 'setProperty with four arguments does nothing')
atlas:setStringValue('4567')
check(atlas:getStringValue() == '4567' and atlas:getSize().width == 64, 'setStringValue')
atlas:setProperty('89', DIGITS, 8, 24, '0')
check(atlas:getSize().width == 16, 'setProperty with a new cell width')
atlas:ignoreContentAdaptWithSize(false)
atlas:setSize({width = 64, height = 12})
atlas:adaptRenderers()
local renderer = atlas:getVirtualRenderer()
check(renderer:getScaleX() == 4 and renderer:getScaleY() == 0.5, 'adaptRenderers fits at once')

-- TextBMFont: the text waits for a font file.
check(ccui.TextBMFont:create('x') == nil, 'one argument creates nothing')
local font = ccui.TextBMFont:create('Hello', GLYPHS)
check(tolua.type(font) == 'ccui.TextBMFont' and font:getStringValue() == 'Hello', 'font text')
check(font:getSize().width > 0, 'shown with its font')
local waiting = ccui.TextBMFont:create()
waiting:setText('AV')
check(waiting:getStringValue() == 'AV' and waiting:getSize().width == 0, 'kept, not shown')
waiting:setFntFile(GLYPHS)
check(waiting:getSize().width > 0, 'shown once the font arrives')

-- TextField: creation forms, whole-number sizes and limits, the mask in force, the flags.
check(ccui.TextField:create('Name', 'DejaVu Sans') == nil, 'two arguments create nothing')
local field = ccui.TextField:create('Name', 'DejaVu Sans', 14)
check(tolua.type(field) == 'ccui.TextField', 'field type')
check(field:getPlaceHolder() == 'Name' and field:getFontName() == 'DejaVu Sans' and
      field:getFontSize() == 14, 'field creation')
local plain = ccui.TextField:create()
check(plain:getPlaceHolder() == 'input words here' and plain:getFontSize() == 20 and
      plain:getFontName() == 'Thonburi', 'field defaults')
field:setFontSize(20.7)
check(field:getFontSize() == 20, 'a fractional size is cut')
field:setFontName('DejaVu Sans')
field:setPlaceHolder('Who')
check(field:getPlaceHolder() == 'Who', 'placeholder')
field:setMaxLengthEnabled(true)
field:setMaxLength('8')
check(field:isMaxLengthEnabled() and field:getMaxLength() == 8, 'a numeric string limit')
field:setText('abcdefghij')
check(field:getStringValue() == 'abcdefgh', 'cut to the limit')
check(field:getPasswordStyleText() == '*', 'default mask')
field:setPasswordEnabled(true)
field:setPasswordStyleText('##')
check(field:getPasswordStyleText() == '*', 'a refused mask leaves the one in force')
field:setPasswordStyleText('#')
check(field:isPasswordEnabled() and field:getPasswordStyleText() == '#', 'mask')
check(field:getStringValue() == 'abcdefgh', 'the mask hides, the text stays')
for _, flag in ipairs({'AttachWithIME', 'DetachWithIME', 'InsertText', 'DeleteBackward'}) do
  field['set' .. flag](field, true)
  check(field['get' .. flag](field) == true, flag .. ' raised')
  field['set' .. flag](field, false)
  check(field['get' .. flag](field) == false, flag .. ' lowered')
end
field:setTextAreaSize({width = 100.7, height = 30.2})
field:setTextHorizontalAlignment(1)
field:setTextVerticalAlignment(2)
field:setTouchSize({width = 100, height = 40})
local touch = field:getTouchSize()
check(touch.width == 100 and touch.height == 40, 'touch size')
field:setTouchAreaEnabled(true)
check(field:hitTest(field:convertToWorldSpace({x = -50, y = -20})) == true, 'area corner')
check(field:hitTest(field:convertToWorldSpace({x = 51, y = 0})) == false, 'past the area')
check(field:hitTest() == nil, 'hitTest without a point answers nothing')

-- On the running scene the field hears the keyboard: attach and detach raise their flags,
-- which the next frames lower again.
local root = ccui.Layout:create()
root:setSize({width = 80, height = 80})
root:addChild(field)
root:addChild(atlas)
root:addChild(font)
local scene = cc.Scene:create()
scene:addChild(root)
local director = cc.Director:getInstance()
if director:getRunningScene() then director:replaceScene(scene) else director:runWithScene(scene) end
local frames = 0
frameLoop.everyFrame(function()
  frames = frames + 1
  if frames == 2 then
    field:attachWithIME()
    check(field:getAttachWithIME(), 'attach flag')
    field:didNotSelectSelf()
    check(field:getDetachWithIME(), 'detach flag')
  elseif frames == 4 then
    check(not field:getAttachWithIME() and not field:getDetachWithIME(), 'flags delivered')
    os.exit(0)
  end
end)
