-- The guide's section 11 as it runs: its code blocks are copied here word for word (the
-- samples test checks that), each followed by what the guide says of it.
local helper = require 'modules.helper'
local frameLoop = require 'modules.frame_loop'
local expectEqual = helper.expectEqual

local director = cc.Director:getInstance()

-- Indices.
local list = ccui.ListView:create()
for _, name in ipairs({"Sword", "Shield", "Potion"}) do
  list:pushBackCustomItem(ccui.Text:create(name, "sans-serif", 24))
end
local first = list:getItem(0)   -- "Sword": the engine counts from 0
local items = list:getItems()   -- a Lua list counts from 1: items[1] is "Sword" too

expectEqual(first:getStringValue(), 'Sword', 'item 0')
expectEqual(items[1], first, 'the first of the list')
expectEqual(#items, 3, 'items')
expectEqual(list:getIndex(first), 0, 'index of the first')
expectEqual(list:getItem(2):getStringValue(), 'Potion', 'item 2 is the last')
local pages = ccui.PageView:create()
local page = ccui.Layout:create()
pages:addPage(page)
expectEqual(pages:getPage(0), page, 'page 0')
local cellsAsked = {}
local view = cc.TableView:create({width = 100, height = 300})
view:registerScriptHandler(function() return 3 end, 8)
view:registerScriptHandler(function() return 40, 100 end, 6)
view:registerScriptHandler(function(_, idx)
  cellsAsked[#cellsAsked + 1] = idx
  return view:dequeueCell() or cc.TableViewCell:new()
end, 7)
view:reloadData()
table.sort(cellsAsked)
expectEqual(cellsAsked[1], 0, 'the first cell')
expectEqual(cellsAsked[#cellsAsked], 2, 'the last of three cells')

-- Colour tables.
local veil = cc.LayerColor:create({r = 0, g = 0, b = 0})           -- no a: fully transparent
local shade = cc.LayerColor:create({r = 0, g = 0, b = 0, a = 128}) -- half dark

expectEqual(veil:getOpacity(), 0, 'a colour without a')
expectEqual(shade:getOpacity(), 128, 'a colour with a')
local noGreen = cc.LayerColor:create({r = 255, b = 255, a = 255}):getColor()
expectEqual(noGreen.g, 0, 'a missing g')
expectEqual(noGreen.r, 255, 'r as given')
local placed = cc.Node:create()
placed:setPosition({x = 5})
expectEqual(placed:getPositionY(), 0, 'a point without y')

-- A color4f holds 0 to 1 values.
local dots = cc.DrawNode:create()
dots:drawDot({x = 40, y = 40}, 10, {r = 1, g = 0.5, b = 0, a = 1})   -- orange

-- The rich-text font's colour.
local fontFile = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
-- alias, font file, colour as 0xAABBGGRR, size in pixels
FontUtils:createFont("gold", fontFile, 0xFF5AD6FF, 24)
local price = CCHTMLLabel:createWithString("100 coins", {width = 200, height = 0}, "gold")

expectEqual(price:getDefaultFontAlias(), 'gold', 'the label draws with the alias')

-- A button without an image: its touch area is the widget's size, not the node's content size.
local textButton = ccui.Button:create()
textButton:setTitleText("Options")
textButton:ignoreContentAdaptWithSize(false)        -- the size no longer follows the image
textButton:setSize({width = 200, height = 60})      -- touches within 200 x 60 reach it

local untouchable = ccui.Button:create()
untouchable:setTitleText("Options")
local contentSized = ccui.Button:create()
contentSized:setTitleText("Options")
contentSized:ignoreContentAdaptWithSize(false)
contentSized:setContentSize({width = 200, height = 60})
local buttons = cc.Scene:create()
for _, button in ipairs({textButton, untouchable, contentSized}) do
  button:setPosition({x = 320, y = 480})
  buttons:addChild(button)
end
if director:getRunningScene() then
  director:replaceScene(buttons)
else
  director:runWithScene(buttons)
end

-- The notification node: drawn, never entered, so its actions wait until it is resumed.
local banner = cc.Label:createWithSystemFont("Connecting...", "sans-serif", 24)
director:setNotificationNode(banner)   -- drawn over every scene, never entered
banner:runAction(cc.RepeatForever:create(cc.RotateBy:create(1, 360)))
banner:resume()                        -- without it the action waits for ever

local dot = cc.Node:create()
banner:addChild(dot)
dot:runAction(cc.MoveBy:create(0.05, {x = 10, y = 0}))
local frames = 0
frameLoop.everyFrame(function()
  frames = frames + 1
  if frames < 10 then return false end
  expectEqual(banner:isRunning(), false, 'the notification node entered')
  expectEqual(banner:getRotation() > 0, true, 'a resumed notification node turns')
  expectEqual(dot:getPositionX(), 0, 'the action of a child never resumed')
  -- A point inside 200 x 60 around the buttons' centre, off the centre itself.
  local inside = {x = 320 + 90, y = 480 + 25}
  expectEqual(buttons:isRunning(), true, 'the buttons\' scene runs')
  expectEqual(textButton:hitTest(inside), true, 'a button given a size')
  expectEqual(untouchable:hitTest(inside), false, 'a button of a title alone')
  expectEqual(contentSized:hitTest(inside), false, 'a content size set before the scene ran')
  director:setNotificationNode(nil)
  os.exit(0)
end)
