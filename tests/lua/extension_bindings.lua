-- The extension classes of module "cc": each class with its functions and its base, then a
-- button, a slider, a scroll view, a table view fed by Lua functions and an edit box driven
-- through their bindings and handlers over real frames.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end

-- Generated functions plus the hand-written ones (Control 2, EditBox 2, ScrollView 3,
-- TableView 5, of which "create").
local counts = {
  Scale9Sprite = 25, Control = 19, ControlButton = 40, ControlHuePicker = 13,
  ControlSaturationBrightnessPicker = 11, ControlColourPicker = 13, ControlPotentiometer = 20,
  ControlSlider = 25, ControlStepper = 23, ControlSwitch = 8,
  ScrollView = 38, TableViewCell = 5, TableView = 18, EditBox = 22,
}
local total = 0
for class, expected in pairs(counts) do
  local classTable = cc[class]
  check(type(classTable) == 'table', 'cc.' .. class)
  local own = 0
  for key, value in pairs(classTable) do
    if type(value) == 'function' and type(key) == 'string' and key:sub(1, 2) ~= '__' then
      own = own + 1
    end
  end
  check(own == expected, class .. ' has ' .. own .. ' functions, not ' .. expected)
  total = total + own
end
check(total == 195 + 73 + 12, 'all functions')
check(rawget(cc.ControlButton, 'new') == nil and rawget(cc.Control, 'new') == nil, 'no new')
check(rawget(cc.ControlColourPicker, 'getcolourPicker') ~= nil, 'lower-case c')

-- Bases.
local button = cc.ControlButton:create('Go', 'Arial', 24)
check(tolua.type(button) == 'cc.ControlButton', 'button type')
check(button.sendActionsForControlEvents == cc.Control.sendActionsForControlEvents, 'Control base')
check(button.setPosition == cc.Node.setPosition, 'Node base')
local box = cc.EditBox:create({width = 200, height = 40}, cc.Scale9Sprite:create())
box:retain()
check(tolua.type(box) == 'cc.EditBox', 'edit box type')
check(box.setTitleForState == cc.ControlButton.setTitleForState, 'ControlButton base')
local list = cc.TableView:create({width = 320, height = 200})
check(tolua.type(list) == 'cc.TableView', 'table type')
check(list.setViewSize == cc.ScrollView.setViewSize, 'ScrollView base')
check(cc.TableViewCell:create().setPosition == cc.Node.setPosition, 'cell base')
check(cc.ControlSwitch.isOn ~= nil and cc.Scale9Sprite.setPreferredSize ~= nil, 'members')

-- Wrong receivers and argument shapes return nothing.
check(cc.ControlButton.getCurrentTitle(cc.Node:create()) == nil, 'a node is no button')
check(cc.ControlButton:create(cc.Sprite:create()) == nil, 'a plain sprite is no background')
check(cc.ControlButton:create('a', 'b', {}) == nil, 'two strings and a table')
check(cc.Control:create(1) == nil, 'create with an argument')
local cell = cc.TableViewCell:new()
cell:setIdx(4)
cell:reset()
check(cell:getIdx() == -1, 'reset cell')

-- A button: one function for touch down and touch up inside.
local masks = {}
button:registerControlEventHandler(function(sender, mask)
  check(sender == button, 'the sender is the button')
  masks[#masks + 1] = mask
end, 1 + 32)
local touch = cc.Touch:new()
touch:setTouchInfo(0, 0, 0)
button:sendActionsForControlEvents(1 + 32 + 256)
check(#masks == 2 and masks[1] == 1 and masks[2] == 32, 'one call per set bit')
button:unregisterControlEventHandler(1 + 32)
button:sendActionsForControlEvents(1 + 32)
check(#masks == 2, 'both removed')

-- A slider of plain sprites.
local function bar(width, height)
  local sprite = cc.Sprite:create()
  sprite:setTextureRect({x = 0, y = 0, width = width, height = height})
  return sprite
end
local slider = cc.ControlSlider:create(bar(200, 20), bar(200, 20), bar(20, 20))
check(tolua.type(slider) == 'cc.ControlSlider', 'slider')
local values = {}
slider:registerControlEventHandler(function(sender, mask)
  values[#values + 1] = sender:getValue()
end, 256)
slider:setValue(0.25)
slider:setValue(2)
check(#values == 2 and values[1] == 0.25 and values[2] == 1, 'slider values')

-- A plain scroll view's scroll function receives "".
local scroll = cc.ScrollView:create({width = 100, height = 100})
scroll:setDelegate()
scroll:setDelegate()
local scrolled = {}
scroll:registerScriptHandler(function(...) scrolled[#scrolled + 1] = {...} end, 0)
scroll:setContentOffset({x = 0, y = -10})
check(#scrolled == 1 and scrolled[1][1] == '' and #scrolled[1] == 1, 'scroll notice')

-- A table view fed by Lua functions.
local asked, recycled = {}, {}
list:registerScriptHandler(function(view, idx) return 44, 320 end, 6)
list:registerScriptHandler(function(view, idx)
  asked[#asked + 1] = idx
  local c = view:dequeueCell() or cc.TableViewCell:new()
  if idx == 7 then return cc.Sprite:create() end  -- not a cell: skipped
  return c
end, 7)
list:registerScriptHandler(function(view) return 100.7 end, 8)
list:registerScriptHandler(function(view, c) recycled[#recycled + 1] = c:getIdx() end, 5)
local scrolls = 0
list:registerScriptHandler(function(view)
  check(view == list, 'the table')
  scrolls = scrolls + 1
end, 0)
list:setDelegate()
list:reloadData()
check(list:getContainer():getContentSize().height == 100 * 44, '100 rows of 44')
local top = list:cellAtIndex(99)
check(tolua.type(top) == 'cc.TableViewCell' and top:getIdx() == 99, 'the top row')
check(top:getContentSize().width == 0, 'cells keep their own size')
asked = {}
list:setContentOffset({x = 0, y = -(22 + 44 * 5)})
check(scrolls > 0, 'scroll notices reach the delegate')
check(list:cellAtIndex(7) == nil, 'no cell where the function gave a sprite')
check(list:cellAtIndex(8) ~= nil and #recycled > 0, 'cells recycled and asked for')
list:setDirection(0)
list:reloadData()
check(list:getContainer():getContentSize().width == 100 * 320, 'the width is the last value')

-- A new table view fills bottom up and so first shows the end of its list; top down, cell 0.
for _, case in ipairs({{shown = 19, hidden = 0}, {order = 0, shown = 0, hidden = 19}}) do
  local view = cc.TableView:create({width = 100, height = 100})
  view:registerScriptHandler(function() return 40, 100 end, 6)
  view:registerScriptHandler(function(v) return v:dequeueCell() or cc.TableViewCell:new() end, 7)
  view:registerScriptHandler(function() return 20 end, 8)
  if case.order then view:setVerticalFillOrder(case.order) end
  view:reloadData()
  check(view:cellAtIndex(case.shown) ~= nil and view:cellAtIndex(case.hidden) == nil,
        'the first cells shown, filling ' .. (case.order and 'top down' or 'as made'))
end

-- An edit box on a running scene: tapped, it edits; leaving the stage ends the edit.
local events = {}
box:registerScriptEditBoxHandler(function(name, sender)
  check(sender == box, 'the box')
  events[#events + 1] = name
end)
box:setFontSize(12.9)
local scene = cc.Scene:create()
scene:addChild(box)
cc.Director:getInstance():runWithScene(scene)
local frames = 0
frameLoop.everyFrame(function()
  frames = frames + 1
  if frames == 2 then
    box:sendActionsForControlEvents(32)
    check(#events == 1 and events[1] == 'began', 'began')
    box:setText('typed')
    box:removeFromParent()
    check(#events == 3 and events[2] == 'ended' and events[3] == 'return', 'ended, return')
    check(box:getText() == 'typed', 'text kept')
    box:release()
  elseif frames == 4 then
    os.exit(0)
  end
end)
