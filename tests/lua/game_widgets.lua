-- The game's screen placement and colour-filter sprite as scripts use them.
local frameLoop = require 'modules.frame_loop'
local helper = require 'modules.helper'
local expectEqual = helper.expectEqual

-- VisibleRect: the visible area grown by one point on every side.
local director = cc.Director:getInstance()
local origin, visible = director:getVisibleOrigin(), director:getVisibleSize()
local rect = VisibleRect:rect()
expectEqual(rect.x, origin.x - 1, 'rect x')
expectEqual(rect.width, visible.width + 2, 'rect width')
local centre = VisibleRect:center()
expectEqual(centre.x, rect.x + rect.width / 2, 'center x')
expectEqual(VisibleRect:topRight().y, rect.y + rect.height, 'topRight y')
expectEqual(VisibleRect:SFGetScale(), 1, 'scale')
expectEqual(VisibleRect:autoFontSize(17), 17, 'font size')
expectEqual(VisibleRect:getScaleSize({width = 3, height = 4}).height, 4, 'scale size')

local target = cc.Node:create()
target:setContentSize({width = 300, height = 200})
local node = cc.Node:create()
node:setContentSize({width = 100, height = 50})
node:setAnchorPoint({x = 0.5, y = 0.5})
VisibleRect:relativePosition(node, target, 0x100 + 0x20)
expectEqual(node:getPositionX(), 350, 'right of')
expectEqual(node:getPositionY(), 225, 'above')
-- The defaults: centred on the target, no offset.
VisibleRect:relativePosition(node, target)
expectEqual(node:getPositionX(), 150, 'centred x')
VisibleRect:relativePosition(node, target, 0x8 + 0x4, {x = 3, y = 4})
expectEqual(node:getPositionX(), 53, 'offset x')
-- A nil node is logged and refused: nothing happens, nothing is returned.
expectEqual(VisibleRect:relativePosition(nil, target), nil, 'nil node')
expectEqual(VisibleRect:nodeSize(nil), nil, 'nil node size')
expectEqual(VisibleRect:nodeSize(node).width, 100, 'node size')
node:setScale(3)
VisibleRect:autoSizeNode(node)
expectEqual(node:getScale(), 1, 'auto size')

-- ColorSprite: a cc.Sprite with filters.
-- A missing picture shows the placeholder texture, filtered like any other.
local sprite = ColorSprite:create('no/such/picture.png', 3)
expectEqual(tolua.type(sprite), 'ColorSprite', 'Lua type')
expectEqual(sprite:getContentSize().width > 0, true, 'initialised')
sprite:setSpriteSky()
sprite:setSpriteNormal()
sprite:setSpriteColor(9)
sprite:setPosition(10, 20)  -- a cc.Sprite and cc.Node function
expectEqual(sprite:getPositionY(), 20, 'node function')
local blank = ColorSprite:new()
expectEqual(tolua.type(blank), 'ColorSprite', 'new')
expectEqual(blank:initWithTexture(sprite:getTexture(), {x = 0, y = 0, width = 2, height = 2}),
            true, 'initWithTexture')
expectEqual(blank:getContentSize().width, 2, 'rect size')
expectEqual(ColorSprite:create(''), nil, 'empty name')
expectEqual(ColorSprite:createWithSpriteFrame(nil), nil, 'nil frame')

-- The game widget classes: their bases and the number of functions each registers.
local function ownFunctions(class)
  local count = 0
  for name, value in pairs(class) do
    if type(value) == 'function' and name:sub(1, 2) ~= '__' then count = count + 1 end
  end
  return count
end
for _, c in ipairs({{'VisibleRect', 27}, {'WidgetLayer', 12, ccui.Widget},
                    {'TREditBox', 18, ccui.Widget}, {'ColorSprite', 15, cc.Sprite},
                    {'ReListItem', 2, WidgetLayer}, {'ReListView', 13, ccui.ListView}}) do
  local class = _G[c[1]]
  expectEqual(ownFunctions(class), c[2], c[1] .. ' functions')
  if c[3] then
    expectEqual(getmetatable(class) ~= nil and getmetatable(class) == c[3], true, c[1] .. ' base')
  end
end

-- TREditBox: text, masking and labels from a script.
local box = TREditBox:create({width = 200, height = 40}, '', false)
expectEqual(tolua.type(box), 'TREditBox', 'edit box type')
box:setTag(5)
box:setText('a\195\169b')
expectEqual(box:getText(), 'a\195\169b', 'stored text')
local placeholder = box:getPlaceholdLabel()
expectEqual(tolua.type(placeholder), 'cc.LabelTTF', 'placeholder type')
box:setPlaceholderString('name')
expectEqual(placeholder:getString(), 'name', 'placeholder text')
expectEqual(placeholder:isVisible(), false, 'placeholder hidden under text')
box:setInputFlag(0)
local label = cc.LabelTTF:create()
label:retain()
box:setLabel(label)
expectEqual(label:getParent(), box, 'label set')
expectEqual(label:getString(), '***', 'masked label')
expectEqual(label:getDimensions().width, 190, 'label dimensions')
-- Another class is logged and refused; nil removes the label.
box:setLabel(cc.Node:create())
expectEqual(label:getParent(), box, 'wrong class refused')
box:setLabel(nil)
expectEqual(label:getParent(), nil, 'nil removes the label')
label:release()
box:setText('')
expectEqual(placeholder:isVisible(), true, 'placeholder shown for no text')
box:registerLuaEventCallback(function() end)
box:unRegisterLuaEventCallback()
box:setFontColor({r = 1, g = 2, b = 3})
box:setFontSize(20)
box:setDimensions({width = 10, height = 10})
expectEqual(placeholder:getDimensions().width, 10, 'placeholder dimensions')
expectEqual(box:getSize().width, 200, 'a ccui.Widget function')

-- ReListItem: a WidgetLayer, and through it a ccui.Widget.
local item = ReListItem:create()
expectEqual(tolua.type(item), 'ReListItem', 'item type')
item:setTouchEffect(true)
item:setSize({width = 30, height = 40})
item:addNode(cc.Node:create(), 'child', '')
expectEqual(item:getChildNodeByKey('child') ~= nil, true, 'a WidgetLayer function')

-- ReListView: an empty list asks for nothing and pools nothing.
local list = ReListView:create()
expectEqual(tolua.type(list), 'ReListView', 'list type')
local asked = 0
list:registerScriptHandler(2, function() asked = asked + 1 return 0 end)
list:registerScriptHandler(9, function() asked = asked + 100 end)
list:reloadData()
expectEqual(asked, 1, 'count asked once')
expectEqual(list:dequeueItem(), nil, 'empty pool')
list:unRegisterAllScriptHandler()
list:reloadData()
expectEqual(asked, 1, 'no function after unregistering')


-- ReListView fed by Lua functions, drawn over real frames: ten rows of 50 in a view 200 high.
local rowsAsked, created = {}, 0
local list = ReListView:create()
list:setSize({width = 60, height = 200})
list:registerScriptHandler(2, function(view) return 10 end)
list:registerScriptHandler(3, function(view, index) return 60, 50 end)
list:registerScriptHandler(1, function(view, index)
  expectEqual(view, list, 'the list view')
  rowsAsked[#rowsAsked + 1] = index
  local row = view:dequeueItem()
  if not row then
    row = ReListItem:create()
    created = created + 1
  end
  row:setSize({width = 60, height = 50})
  return row
end)
list:reloadData()
local scene = cc.Scene:create()
scene:addChild(list)
if director:getRunningScene() then director:replaceScene(scene) else director:runWithScene(scene) end
local function asked()
  local text = table.concat(rowsAsked, ' ')
  rowsAsked = {}
  return text
end
local frames = 0
frameLoop.everyFrame(function()
  frames = frames + 1
  if frames == 3 then
    expectEqual(asked(), '0 1 2 3 4', 'rows in view')
    expectEqual(list:getChildrenCount(), 5, 'items in the list')
    expectEqual(list:getInnerContainer():getPositionY(), -300, 'content at its top')
    list:scrollToRow(100, false)  -- past the end: to the end
  elseif frames == 8 then
    expectEqual(asked(), '5 6 7 8 9', 'rows at the end')
    expectEqual(created, 5, 'pooled items reused')
    expectEqual(list:getInnerContainer():getPositionY(), 0, 'content at its end')
    os.exit(0)
  end
end)
