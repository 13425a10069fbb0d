-- The generated "ccui" bindings of the text, image and button widgets against the real
-- engine, then a few real frames with the three widgets on the running scene. Run headless
-- by the program with tests/lua as the bundle folder.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end

local FRAME = '../fixtures/ui/ui_frame.png'    -- 12 x 12
local BLUE = '../fixtures/ui/ui_solid_blue.png' -- 8 x 8

-- Each class holds exactly its own functions and reaches the widget base.
local counts = {Text = 18, ImageView = 9, Button = 29}
for class, count in pairs(counts) do
  local own = 0
  for key, value in pairs(ccui[class]) do
    if type(value) == 'function' and type(key) == 'string' and key:sub(1, 2) ~= '__' then
      own = own + 1
    end
  end
  check(own == count, class .. ' has ' .. own .. ' functions, not ' .. count)
  check(ccui[class].setSize == ccui.Widget.setSize, class .. ' reaches Widget')
end
check(ccui.Button.setTilteNode ~= nil and ccui.Button.setTitleNode == nil, 'the title-node name')

-- Text: creation forms, byte length, whole font sizes, alignment codes, the text area.
check(ccui.Text:create('a', 'Thonburi') == nil, 'two arguments create nothing')
local text = ccui.Text:create('h\195\169llo', 'Thonburi', 12)
check(tolua.type(text) == 'ccui.Text', 'text type')
check(text:getStringValue() == 'h\195\169llo' and text:getStringLength() == 6, 'bytes')
check(text:getFontName() == 'Thonburi' and text:getFontSize() == 12, 'font')
text:setFontSize(20.7)
check(text:getFontSize() == 20, 'a fractional size is cut')
local plain = ccui.Text:create()
check(plain:getFontSize() == 10 and plain:getDescription() == 'Label', 'defaults')
text:setTextHorizontalAlignment(2)
text:setTextVerticalAlignment(1)
check(text:getTextHorizontalAlignment() == 2 and text:getTextVerticalAlignment() == 1,
      'alignments')
text:setTextAreaSize({width = 40.6, height = 12})
local area = text:getTextAreaSize()
check(area.width == 40 and area.height == 12, 'whole-number text area')
text:setTouchScaleChangeEnabled(true)
check(text:isTouchScaleChangeEnabled(), 'touch scale')
text:setText('shop')
check(text:getStringValue() == 'shop', 'set text')
check(tolua.type(ccui.Text:createInstance()) == 'ccui.Text', 'text instance')

-- ImageView: plain and nine-slice, file and default type.
local image = ccui.ImageView:create(FRAME)
check(tolua.type(image) == 'ccui.ImageView', 'image type')
local natural = image:getVirtualRendererSize()
check(natural.width == 12 and natural.height == 12, 'image size')
check(not image:isScale9Enabled(), 'plain by default')
image:setScale9Enabled(true)
image:setCapInsets({x = 4, y = 4, width = 4, height = 4})
local insets = image:getCapInsets()
check(image:isScale9Enabled() and insets.x == 4 and insets.width == 4, 'cap insets')
local typed = ccui.ImageView:create(BLUE, 0)
check(typed:getVirtualRendererSize().width == 8, 'with a texture type')
local empty = ccui.ImageView:create()
empty:loadTexture(BLUE)
check(empty:getVirtualRendererSize().height == 8, 'loadTexture')
check(ccui.ImageView:create(BLUE, 0, 1) == nil, 'three arguments create nothing')

-- Button: the one-name form equals the full form; title, label, insets, title node.
local button = ccui.Button:create(FRAME)
local full = ccui.Button:create(FRAME, '', '', 0)
check(tolua.type(button) == 'ccui.Button' and tolua.type(full) == 'ccui.Button', 'button type')
check(button:getVirtualRendererSize().width == full:getVirtualRendererSize().width, 'same forms')
button:loadTextures(BLUE, FRAME)
check(button:getVirtualRendererSize().width == 8, 'loadTextures with two names')
button:loadTexturePressed(FRAME)
button:loadTextureDisabled(FRAME, 0)
check(button:getVirtualRendererSize().width == 8, 'pressed and disabled images are accepted')
button:setTitleText('Buy')
button:setTitleFontSize(12.5)
button:setTitleFontName('Thonburi')
button:setTitleColor({r = 255, g = 0, b = 0})
check(button:getTitleText() == 'Buy' and button:getTitleFontSize() == 12.5, 'title')
check(button:getTitleFontName() == 'Thonburi' and button:getTitleColor().r == 255, 'title font')
local label = button:getButtonLabel()
check(tolua.type(label) == 'cc.Label' and label:getString() == 'Buy', 'button label')
button:setScale9Enabled(true)
button:setCapInsets({x = 1, y = 2, width = 3, height = 4})
for _, getter in ipairs({'getCapInsetsNormalRenderer', 'getCapInsetsPressedRenderer',
                         'getCapInsetsDisabledRenderer'}) do
  local rect = button[getter](button)
  check(rect.x == 1 and rect.y == 2 and rect.width == 3 and rect.height == 4, getter)
end
check(button:isScale9Enabled(), 'nine-slice button')
button:setPressedActionEnabled(true)
button:setZoomActionEnabled(true)
local mark = cc.Node:create()
button:setTilteNode(mark)
check(mark:getParent() ~= nil, 'title node shown')
button:setTilteNode(5)
button:setTilteNode(mark, 1)
check(mark:getParent() ~= nil, 'wrong arguments change nothing')
button:removeTitleNode()
check(mark:getParent() == nil, 'title node removed')
check(tolua.type(ccui.Button:createInstance()) == 'ccui.Button', 'button instance')

-- A few real frames with the widgets on the running scene.
local root = ccui.Layout:create()
root:setSize({width = 80, height = 80})
for _, widget in ipairs({text, image, button}) do root:addChild(widget) end
button:setPosition(40, 40)
button:setSize({width = 30, height = 20})
local scene = cc.Scene:create()
scene:addChild(root)
local director = cc.Director:getInstance()
if director:getRunningScene() then director:replaceScene(scene) else director:runWithScene(scene) end
local frames = 0
frameLoop.everyFrame(function()
  frames = frames + 1
  if frames == 3 then
    check(button:getParent() == root and button:getSize().width == 30, 'button on the scene')
    check(button:getButtonLabel():getString() == 'Buy', 'title after frames')
    os.exit(0)
  end
end)
