-- The generated "ccui" bindings of the rich text and its elements against the real engine.
-- Run headless by the program with tests/lua as the bundle folder.
local function check(cond, what) if not cond then error(what, 2) end end

local FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'
local WHITE = {r = 255, g = 255, b = 255}

-- Elements: creation forms, init on a "new" element, the custom node kept.
check(ccui.RichElementText:create(0, WHITE, 255, 'abc', FONT) == nil, 'five arguments')
local run = ccui.RichElementText:create(1, {r = 255, g = 0, b = 0}, 300, 'abc', FONT, 16)
check(tolua.type(run) == 'ccui.RichElementText', 'text element type')
check(run.retain == cc.Ref.retain and run.init ~= ccui.RichElement.init, 'element bases')
local bare = ccui.RichElement:new()
check(tolua.type(bare) == 'ccui.RichElement' and bare:init(1, WHITE, 255) == true, 'new + init')
local plain = ccui.RichElementText:new()
check(plain:init(2, WHITE, 255, 'x', FONT, 12) == true, 'text init')
check(ccui.RichElement.init(plain, 2, WHITE, 255) == true, 'base init on a derived element')
local image = ccui.RichElementImage:create(3, WHITE, 255, '../fixtures/ui/ui_frame.png')
check(tolua.type(image) == 'ccui.RichElementImage', 'image element type')
check(ccui.RichElementImage:new():init(0, WHITE, 255, 'a.png') == true, 'image init')
local function block(width, height)
  local node = cc.Node:create()
  node:setContentSize({width = width, height = height})
  return ccui.RichElementCustomNode:create(0, WHITE, 255, node), node
end
local customA, nodeA = block(10, 4)
local customB, nodeB = block(20, 6)
local customC, nodeC = block(40, 8)
check(tolua.type(customA) == 'ccui.RichElementCustomNode' and customA:getCustomNode() == nodeA,
      'custom node kept')
check(ccui.RichElementCustomNode:new():init(0, WHITE, 255, nodeA) == true, 'custom init')
local empty = ccui.RichElementCustomNode:create(0, WHITE, 255, nil)
check(empty ~= nil and empty:getCustomNode() == nil, 'a nil node is kept as none')

-- One line: the widget takes the sum of the widths.
local rich = ccui.RichText:create()
check(tolua.type(rich) == 'ccui.RichText' and rich:getDescription() == 'RichText', 'rich text')
check(rich.setSize == ccui.Widget.setSize, 'rich text reaches Widget')
rich:pushBackElement(customA)
rich:pushBackElement(customB)
rich:pushBackElement(customC)
rich:pushBackElement(empty)
rich:pushBackElement(bare)
rich:formatText()
local function width() return rich:getSize().width end
check(width() == 70 and rich:getSize().height == 8, 'one line')
check(nodeB:getPositionX() == 10 and nodeC:getPositionX() == 30, 'placed left to right')

-- removeElement: the element form first, then the index form; a table does nothing.
rich:removeElement(0)
rich:formatText()
check(width() == 60 and nodeA:getParent() == nil, 'removed by index')
rich:removeElement(customC)
rich:formatText()
check(width() == 20, 'removed by element')
rich:removeElement({})
rich:removeElement(customC)
rich:removeElement(9)
rich:setTextDirty(true)
rich:formatText()
check(width() == 20, 'nothing else removed')
-- Indices out of range change nothing.
rich:insertElement(customA, 5)
rich:insertElement(customA, -1)
rich:setTextDirty(true)
rich:formatText()
check(width() == 20, 'no insertion out of range')
rich:insertElement(customA, 0)
rich:insertElement(customC, 4)
rich:formatText()
check(width() == 70 and nodeA:getPositionX() == 0 and nodeC:getPositionX() == 30, 'inserted')

-- The dirty flag written directly holds a rebuild back.
rich:removeElement(customC)
rich:setTextDirty(false)
rich:formatText()
check(width() == 70, 'not rebuilt while clean')
rich:setTextDirty(true)
rich:formatText()
check(width() == 30, 'rebuilt when marked')

-- The anchor point reaches the renderer container.
rich:setAnchorPoint({x = 0, y = 1})
local container = rich:getProtectedChildByTag(-1)
check(container:getAnchorPoint().x == 0 and container:getAnchorPoint().y == 1, 'anchor')

-- Wrapped lines with vertical space; the new text of an element shows once marked.
rich:ignoreContentAdaptWithSize(false)
rich:setSize({width = 25, height = 50})
rich:setVerticalSpace(2)
rich:formatText()
check(nodeA:getPositionY() == 44 and nodeB:getPositionY() == 36, 'two lines')
check(rich:getSize().width == 25, 'custom size in wrapped mode')
local text = ccui.RichText:create()
text:pushBackElement(run)
text:formatText()
local label = text:getProtectedChildByTag(-1):getChildByTag(0)
check(label:getString() == 'abc' and label:getColor().r == 255 and label:getOpacity() == 44,
      'label from the element (opacity in 8 bits)')
run:setString('abcdef')
text:formatText()
check(text:getProtectedChildByTag(-1):getChildByTag(0):getString() == 'abc', 'not yet')
text:setTextDirty(true)
text:formatText()
check(text:getProtectedChildByTag(-1):getChildByTag(0):getString() == 'abcdef', 'new text')

-- Receivers of other classes are refused.
check(ccui.RichText.formatText(ccui.Widget:create()) == nil, 'widget receiver')
check(ccui.RichElementText.setString(customA, 'x') == nil, 'sibling element receiver')
check(ccui.RichElementCustomNode.getCustomNode(run) == nil, 'another element class')

os.exit(0)
