-- Labels of the four kinds made by a script and drawn in real frames: TrueType in both
-- creation forms, a bitmap font, a character map and a system font, and a font menu item
-- tapped through its handler. Run headless by the program itself.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end

local SANS = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
local FONTS = '../fixtures/fonts/'

local scene = cc.Scene:create()
local labels = {
  cc.Label:createWithTTF('TrueType', SANS, 18),
  cc.Label:createWithTTF({fontFilePath = SANS, fontSize = 18, distanceFieldEnabled = true},
                         'Field'),
  cc.Label:createWithBMFont(FONTS .. 'glyphs.fnt', 'Hello'),
  cc.Label:createWithCharMap(FONTS .. 'digits.plist'),
  cc.Label:createWithSystemFont('System', 'Arial', 18),
}
for i, label in ipairs(labels) do
  check(tolua.type(label) == 'cc.Label', 'label ' .. i)
  label:setPosition(60, 20 * i)
  scene:addChild(label)
end
labels[4]:setString('1234')

local taps = 0
local item = cc.MenuItemFont:create('Tap')
item:registerScriptTapHandler(function(tag, sender)
  check(sender == item, 'the item')
  taps = taps + 1
end)
local menu = cc.Menu:create(item)
scene:addChild(menu)

local director = cc.Director:getInstance()
if director:getRunningScene() then director:replaceScene(scene) else director:runWithScene(scene) end

local frames = 0
frameLoop.everyFrame(function()
  frames = frames + 1
  if frames == 3 then
    for i, label in ipairs(labels) do
      local size = label:getContentSize()
      check(size.width > 0 and size.height > 0, 'label ' .. i .. ' laid out')
    end
    check(labels[1]:getStringNumLines() == 1, 'lines')
    item:activate()
    check(taps == 1, 'tap handler ran')
    os.exit(0)
  end
end)
