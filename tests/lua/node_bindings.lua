-- The generated node bindings against the real engine: a tree is built, transformed and read
-- back; scheduled functions and per-frame updates run through the frame loop.
local function check(cond, what) if not cond then error(what, 2) end end

local root = cc.Node:create()
root:retain()
local a, b = cc.Node:create(), cc.Node:create()
root:addChild(a)
root:addChild(b, 5)
root:addChild(cc.Node:create(), 1, 42)
check(root:getChildrenCount() == 3, 'three children')
check(root:getChildByTag(42):getTag() == 42, 'child by tag')
check(a:getParent() == root and root:getParent() == nil, 'parents')
check(b:getLocalZOrder() == 5, 'z order')
local children = root:getChildren()
check(#children == 3 and children[1] == a and tolua.type(children[1]) == 'cc.Node', 'children')

-- Wrong argument counts and kinds do nothing and return nothing.
check(root:addChild() == nil and root:addChild(a, 1, 2, 3) == nil, 'bad counts')
root:addChild(root:getScheduler())
check(root:getChildrenCount() == 3, 'a scheduler is no child')
check(cc.Node.create() == nil, 'static with a dot')
check(root.getTag(nil) == nil and root.getTag(5) == nil, 'invalid self')

-- Moves, scales, rotations and visibility.
a:setPosition({x = 10, y = 20})
local x, y = a:getPosition()
check(x == 10 and y == 20, 'position from a table')
a:setPosition(30, 40)
check(a:getPositionX() == 30 and a:getPositionY() == 40, 'position from numbers')
a:setPosition({x = 1, y = 1}, 5)
check(a:getPositionX() == 30, 'a table and a number do nothing')
a:setScale(2)
check(a:getScaleX() == 2 and a:getScaleY() == 2, 'scale')
a:setScale(3, 4)
check(a:getScaleX() == 3 and a:getScaleY() == 4, 'scale x and y')
a:setRotation(45)
check(a:getRotation() == 45, 'rotation')
a:setVisible(false)
check(not a:isVisible(), 'hidden')
a:setVisible(true)
a:setVisible(nil)
check(not a:isVisible(), 'nil is false')
a:setContentSize(10, 20)
local size = a:getContentSize()
check(size.width == 10 and size.height == 20, 'content size')
a:setContentSize(10)
check(a:getContentSize().height == 20, 'one number does nothing')
a:setAnchorPoint({x = 0.5, y = 0.5})
check(a:getAnchorPointInPoints().x == 5, 'anchor in points')

-- Colour and opacity keep their low 8 bits; numeric strings are numbers.
a:setOpacity(300)
check(a:getOpacity() == 44, 'opacity 300')
a:setOpacity('128')
check(a:getOpacity() == 128, 'opacity from a string')
a:setOpacity(256)
check(a:getOpacity() == 0, 'opacity 256')
a:setColor({r = 256 + 7, g = 1, b = 2})
local color = a:getColor()
check(color.r == 7 and color.g == 1 and color.b == 2, 'colour')
check(a:getDescription() ~= '', 'description')
check(a:getPosition3D() == nil, 'no Lua form of a 3D vector')

-- Removal: one argument cleans up.
root:removeChildByTag(42)
check(root:getChildrenCount() == 2, 'removed by tag')
b:removeFromParent()
check(b:getParent() == nil and root:getChildrenCount() == 1, 'removed from parent')

-- Reference counts.
local count = root:getReferenceCount()
root:retain()
check(root:getReferenceCount() == count + 1, 'retain')
root:release()

-- A scheduled script function and a per-frame update run through the frame loop.
local scheduler = root:getScheduler()
check(tolua.type(scheduler) == 'cc.Scheduler', 'scheduler type')
local ticks, updates = 0, 0
local entry
entry = scheduler:scheduleScriptFunc(function(dt)
  ticks = ticks + 1
  check(type(dt) == 'number', 'elapsed time')
  if ticks == 3 then
    scheduler:unscheduleScriptEntry(entry)
    check(updates == 0, 'a node that is not running gets no updates')
    root:release()
    os.exit(0)
  end
end, 0, false)
check(entry > 0, 'entry id')
root:scheduleUpdateWithPriorityLua(function() updates = updates + 1 end, 0)
root:unscheduleUpdate()
