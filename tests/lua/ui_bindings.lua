-- The generated "ccui" bindings of widgets, layouts and layout parameters against the real
-- engine. Run headless by the program; the binding tests run it too, with
-- UI_BINDINGS_IN_FIXTURE set, and stop before the frames.
local function check(cond, what) if not cond then error(what, 2) end end

-- The module holds the classes built so far, each with its functions and its base.
local functions = {
  Widget = {'setSizePercent', 'getCustomSize', 'setFlippedY', 'setFlippedX', 'getLeftInParent',
    'getTouchEndPos', 'setPositionPercent', 'getLayoutSize', 'setPositionType', 'getName',
    'isIgnoreContentAdaptWithSize', 'getBottomInParent', 'getLayoutParameter', 'getPositionType',
    'getWidgetType', 'getChildByName', 'isEnabled', 'isFocused', 'getVirtualRendererSize',
    'isTouchEnabled', 'getActionTag', 'getWorldPosition', 'didNotSelectSelf', 'setFocused',
    'setTouchEnabled', 'clone', 'getTouchMovePos', 'setEnabled', 'getVirtualRenderer',
    'setBrightStyle', 'setName', 'setLayoutParameter', 'getSizePercent', 'getTouchStartPos',
    'setActionTag', 'isBright', 'clippingParentAreaContainPoint', 'getTopInParent',
    'updateSizeAndPosition', 'getSize', 'getRightInParent', 'getSizeType',
    'ignoreContentAdaptWithSize', 'getPositionPercent', 'hitTest', 'isFlippedX', 'isFlippedY',
    'setSizeType', 'checkChildInfo', 'setSize', 'setBright', 'new', 'create'},
  Layout = {'setBackGroundColorVector', 'setClippingType', 'setBackGroundColorType',
    'setBackGroundImageColor', 'getBackGroundColorVector', 'getClippingType',
    'removeBackGroundImage', 'getBackGroundColorOpacity', 'isClippingEnabled',
    'setBackGroundImageOpacity', 'setBackGroundImage', 'setBackGroundColor', 'requestDoLayout',
    'getBackGroundImageCapInsets', 'getBackGroundColor', 'setClippingEnabled',
    'getBackGroundImageColor', 'isBackGroundImageScale9Enabled', 'getBackGroundColorType',
    'getBackGroundEndColor', 'setBackGroundColorOpacity', 'getBackGroundImageOpacity',
    'setBackGroundImageCapInsets', 'getBackGroundImageTextureSize', 'getLayoutType',
    'getBackGroundStartColor', 'setBackGroundImageScale9Enabled', 'setLayoutType', 'new',
    'create', 'createInstance'},
  LayoutParameter = {'clone', 'getLayoutType', 'createCloneInstance', 'copyProperties', 'new',
    'create'},
  LinearLayoutParameter = {'setGravity', 'getGravity', 'new', 'create'},
  RelativeLayoutParameter = {'setAlign', 'setRelativeToWidgetName', 'getRelativeName',
    'getRelativeToWidgetName', 'setRelativeName', 'getAlign', 'new', 'create'},
}
-- Hand-written additions that join the generated class tables later.
local handWritten = {addTouchEventListener = true, setMargin = true, getMargin = true}
local total = 0
for class, names in pairs(functions) do
  local classTable = ccui[class]
  check(type(classTable) == 'table', 'ccui.' .. class)
  local own = 0
  for key, value in pairs(classTable) do
    if type(value) == 'function' and type(key) == 'string' and key:sub(1, 2) ~= '__'
        and not handWritten[key] then
      own = own + 1
    end
  end
  check(own == #names, class .. ' has ' .. own .. ' functions, not ' .. #names)
  for _, name in ipairs(names) do
    check(type(rawget(classTable, name)) == 'function', class .. '.' .. name)
  end
  total = total + #names
end
check(total == 102, 'the 102 functions')
local known = {'Widget', 'CheckBox', 'Layout', 'TextAtlas', 'TextBMFont', 'LoadingBar',
  'TextField', 'RichText', 'RichElement', 'RichElementCustomNode', 'Slider', 'ScrollView',
  'ListView', 'Button', 'LayoutParameter', 'LinearLayoutParameter', 'ImageView',
  'RichElementText', 'PageView', 'Helper', 'Text', 'RichElementImage', 'RelativeLayoutParameter'}
local isKnown = {}
for _, name in ipairs(known) do isKnown[name] = true end
for name in pairs(ccui) do check(isKnown[name], 'ccui.' .. name .. ' is no class of the module') end

-- Bases: a layout reaches Widget, ProtectedNode, Node and Ref functions.
local layout = ccui.Layout:create()
check(tolua.type(layout) == 'ccui.Layout', 'layout type')
check(layout.setSize == ccui.Widget.setSize, 'Widget base')
check(layout.addProtectedChild == cc.ProtectedNode.addProtectedChild, 'ProtectedNode base')
check(layout.setPosition == cc.Node.setPosition and layout.retain == cc.Ref.retain, 'Node base')
local linear = ccui.LinearLayoutParameter:create()
check(linear.clone == ccui.LayoutParameter.clone and linear.retain == cc.Ref.retain,
      'parameter bases')
check(ccui.Widget:create():getDescription() == 'Widget' and layout:getDescription() == 'Layout',
      'descriptions')

-- Creation: "create" takes nothing after the class table; "new" makes no renderers.
check(ccui.Widget:create(1) == nil, 'create with an argument')
local made = ccui.Layout:createInstance()
check(tolua.type(made) == 'ccui.Layout', 'createInstance arrives as a layout')
local bare = ccui.Widget:new()
check(tolua.type(bare) == 'ccui.Widget' and bare:getName() == 'default', 'new')
check(ccui.LinearLayoutParameter:new():getLayoutType() == 1, 'new linear parameter')
check(ccui.RelativeLayoutParameter:new():getLayoutType() == 2, 'new relative parameter')
check(ccui.LayoutParameter:new():getLayoutType() == 0, 'new parameter')

-- Children come back under their own class, the same user data every time.
layout:retain()
local child = ccui.Layout:create()
child:setName('panel')
layout:addChild(child)
local found = layout:getChildByName('panel')
check(tolua.type(found) == 'ccui.Layout' and found == child, 'child by name')
check(layout:getChildByName('panel') == found, 'same user data twice')
check(layout:getChildByName('nobody') == nil, 'no such child')
local plainWidget = ccui.Widget:create()
check(tolua.type(plainWidget:getVirtualRenderer()) == 'ccui.Widget', 'renderer of a widget')
local copy = layout:clone()
check(tolua.type(copy) == 'ccui.Layout' and copy ~= layout, 'clone')
check(tolua.type(copy:getChildByName('panel')) == 'ccui.Layout', 'cloned child')

-- Sizes, positions and percents through tables.
layout:setSize({width = 200, height = 100})
local size = layout:getSize()
check(size.width == 200 and size.height == 100, 'size')
child:setSize({width = 50, height = 20})
child:setPosition(10, 10)
check(child:getLeftInParent() == 10 and child:getTopInParent() == 30, 'edges')
child:updateSizeAndPosition({width = 400, height = 100}, 1)
check(child:getSizePercent().x == 0, 'two arguments do nothing')
child:updateSizeAndPosition({width = 400, height = 100})
check(child:getSizePercent().x == 0.125, 'parent size given')
child:updateSizeAndPosition()
check(child:getSizePercent().x == 0.25, 'parent size of the parent')

-- Opacity through 16 bits, its low 8 bits kept.
layout:setBackGroundImageOpacity(300)
check(layout:getBackGroundImageOpacity() == 44, 'opacity 300')
layout:setBackGroundImageOpacity(511)
check(layout:getBackGroundImageOpacity() == 255, 'opacity 511')
layout:setBackGroundColorOpacity(128)
check(layout:getBackGroundColorOpacity() == 128, 'colour opacity')

-- Colours and their overloads.
layout:setBackGroundColor({r = 1, g = 2, b = 3})
local c = layout:getBackGroundColor()
check(c.r == 1 and c.g == 2 and c.b == 3, 'solid colour')
layout:setBackGroundColor({r = 4, g = 5, b = 6}, {r = 7, g = 8, b = 9})
check(layout:getBackGroundStartColor().r == 4 and layout:getBackGroundEndColor().b == 9,
      'gradient colours')
layout:setBackGroundColor({r = 10, g = 10, b = 10}, 5)
check(layout:getBackGroundStartColor().r == 4 and layout:getBackGroundColor().r == 1,
      'a table and a number do nothing')
layout:setBackGroundColorType(2)
check(layout:getBackGroundColorType() == 2, 'colour type')
layout:setBackGroundColorVector({x = 1, y = 0})
check(layout:getBackGroundColorVector().x == 1, 'vector')

-- Layout parameters: fetched under their own class.
local relative = ccui.RelativeLayoutParameter:create()
relative:setAlign(12)
relative:setRelativeName('b')
relative:setRelativeToWidgetName('a')
child:setLayoutParameter(relative)
check(child:getLayoutParameter(1) == nil, 'no linear parameter')
local back = child:getLayoutParameter(2)
check(tolua.type(back) == 'ccui.RelativeLayoutParameter' and back:getAlign() == 12, 'relative')
local cloned = back:clone()
check(tolua.type(cloned) == 'ccui.RelativeLayoutParameter' and cloned:getRelativeName() == 'b'
      and cloned:getRelativeToWidgetName() == 'a', 'parameter clone')
linear:setGravity(6)
check(linear:getGravity() == 6, 'gravity')
linear:copyProperties(relative)
check(linear:getGravity() == 6, 'copy from another kind keeps the gravity')

-- Placement from Lua.
layout:setLayoutType(1)
check(layout:getLayoutType() == 1, 'layout type')
check(tolua.type(child:getLayoutParameter(1)) == 'ccui.LinearLayoutParameter', 'supplied')

-- Strings: nil is empty, numbers are text, a zero byte ends the string.
child:setName(nil)
check(child:getName() == '', 'nil name')
child:setName(5)
check(child:getName() == '5', 'number name')
child:setName('ab\0cd')
check(child:getName() == 'ab', 'cut at a zero byte')
child:setTouchEnabled(nil)
check(child:isTouchEnabled() == false, 'nil is false')

-- Wrong counts and kinds do nothing and return nothing.
check(child:getSize(1) == nil, 'getter with an argument')
child:setName('x', 'y')
check(child:getName() == 'ab', 'setter with two arguments')
check(layout:setBackGroundImage() == nil, 'no file name')
check(child:hitTest() == nil and child:hitTest(5) == nil, 'hit test without a point')

-- Receivers that are no live object of the class are refused.
check(ccui.Widget.getName({}) == nil, 'a table')
check(ccui.Widget.getName(cc.Node:create()) == nil, 'another class')
check(ccui.Layout.getLayoutType(ccui.Widget:create()) == nil, 'a base-class object')
check(ccui.Widget.getName(linear) == nil, 'an unrelated class')
check(ccui.Widget.getName(layout) ~= nil, 'a derived object')
-- Nil where the native method takes no null: nothing happens.
linear:copyProperties(nil)
check(linear:getGravity() == 6, 'nil model refused')
child:setLayoutParameter(nil)
check(child:getLayoutParameter(2) == relative, 'nil parameter ignored')

-- The protected-node base, described with this module.
local holder = cc.ProtectedNode:create()
holder:addProtectedChild(cc.Node:create(), 1, 7)
check(tolua.type(holder:getProtectedChildByTag(7)) == 'cc.Node', 'protected child')
holder:removeProtectedChildByTag(7)
check(holder:getProtectedChildByTag(7) == nil, 'protected child removed')

if UI_BINDINGS_IN_FIXTURE then
  layout:release()
  return
end

-- A widget nothing retains is gone after the frame: its user data answers nothing.
local frameLoop = require 'modules.frame_loop'
local orphan = ccui.Widget:create()
local frames = 0
frameLoop.everyFrame(function()
  frames = frames + 1
  if frames == 3 then
    check(orphan:getName() == nil, 'a dead object')
    check(layout:getChildByName('ab') == child, 'the retained tree lives')
    layout:release()
    os.exit(0)
  end
end)
