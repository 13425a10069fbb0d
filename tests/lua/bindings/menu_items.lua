-- The menu bindings: image, sprite and toggle items, menus, activation with tap handlers, and
-- the layouts. Set by the test: BADGE (96 by 96) and SHIP (128 by 128), two picture paths.
local function check(cond, what) if not cond then error(what, 2) end end
local function near(a, b) return math.abs(a - b) < 1e-3 end
local function at(node, x, y)
  local px, py = node:getPosition()
  return near(px, x) and near(py, y)
end

local taps = {}
local function record(tag, item) taps[#taps + 1] = {tag = tag, item = item} end

-- Image items and their images.
local badge = cc.MenuItemImage:create(BADGE, BADGE)
check(tolua.type(badge) == 'cc.MenuItemImage', 'image item')
check(badge:getContentSize().width == 96, 'item takes the size of its normal image')
check(tolua.type(badge:getNormalImage()) == 'cc.Sprite', 'normal image pushed as its class')
local lone = cc.MenuItemImage:create(SHIP)
check(lone:getNormalImage() ~= nil and lone:getSelectedImage() == nil,
      'no selected image without its name')
check(tolua.type(cc.MenuItemImage:create()) == 'cc.MenuItemImage', 'empty image item')
local ship = cc.MenuItemImage:create(SHIP, BADGE)
ship:setTag(7)
badge:setTag(3)
badge:registerScriptTapHandler(record)
ship:registerScriptTapHandler(record)

-- Base-class methods answer on derived items; a nil normal image is refused.
check(badge:isEnabled() and not badge:isSelected(), 'enabled, not selected')
badge:selected()
check(badge:isSelected() and not badge:getNormalImage():isVisible() and
      badge:getSelectedImage():isVisible(), 'selected shows the selected image')
badge:unselected()
check(not badge:isSelected() and badge:getNormalImage():isVisible(), 'unselected')
local normal = badge:getNormalImage()
badge:setNormalImage(nil)
check(badge:getNormalImage() == normal, 'a nil normal image changes nothing')
badge:setDisabledImage(cc.Sprite:create(SHIP))
check(badge:getDisabledImage() ~= nil, 'disabled image')
badge:setDisabledImage(nil)
check(badge:getDisabledImage() == nil, 'nil removes the disabled image')

-- Sprite items: the normal node is required.
local spriteItem = cc.MenuItemSprite:create(cc.Sprite:create(BADGE), cc.Sprite:create(SHIP))
check(tolua.type(spriteItem) == 'cc.MenuItemSprite', 'sprite item')
check(cc.MenuItemSprite:create(nil, cc.Sprite:create(SHIP)) == nil, 'nil normal node')
check(cc.MenuItemSprite:create(cc.Sprite:create(BADGE)) == nil, 'one node matches no form')

-- rect: the item's rectangle in its parent.
spriteItem:setPosition(100, 50)
local r = spriteItem:rect()
check(r.x == 52 and r.y == 2 and r.width == 96 and r.height == 96, 'rect')

-- Toggles: item arguments in order, anything else skipped; the first is shown.
local on = cc.MenuItemImage:create(BADGE)
local off = cc.MenuItemImage:create(SHIP)
local toggle = cc.MenuItemToggle:create(on, 'not an item', 42, off)
check(tolua.type(toggle) == 'cc.MenuItemToggle', 'toggle')
check(toggle:getSelectedIndex() == 0 and toggle:getSelectedItem() == on, 'first item shown')
toggle:setTag(11)
toggle:registerScriptTapHandler(record)
toggle:setSelectedIndex(1)
check(toggle:getSelectedItem() == off, 'select by index')
toggle:setSelectedIndex(0)
check(cc.MenuItemToggle:create() == nil, 'a toggle needs an argument')

-- Menus: items in argument order, other values skipped.
local menu = cc.Menu:create(badge, ship, toggle)
check(tolua.type(menu) == 'cc.Menu', 'menu')
check(menu:getChildrenCount() == 3, 'three items')
local children = menu:getChildren()
check(children[1] == badge and children[2] == ship and children[3] == toggle, 'argument order')
check(cc.Menu:create():getChildrenCount() == 0, 'empty menu')
check(cc.Menu:create({}, cc.MenuItemImage:create(BADGE), 'x', 5):getChildrenCount() == 1,
      'values that are not items are skipped')
check(cc.Menu:create(cc.Sprite:create(BADGE)):getChildrenCount() == 0,
      'a node that is not an item is skipped')
check(menu:isEnabled(), 'menus start enabled')
menu:setEnabled(false)
check(not menu:isEnabled(), 'menu disabled')
menu:setEnabled(true)

-- Activation through the script interface runs the tap handlers with tag and item.
badge:activate()
ship:activate()
toggle:activate()
check(#taps == 3, 'three taps, got ' .. #taps)
check(taps[1].tag == 3 and taps[1].item == badge, 'badge tap')
check(taps[2].tag == 7 and taps[2].item == ship, 'ship tap')
check(taps[3].tag == 11 and taps[3].item == toggle and tolua.type(taps[3].item) ==
      'cc.MenuItemToggle', 'toggle tap, item pushed as its class')
check(toggle:getSelectedIndex() == 1, 'activation moves the toggle on')
toggle:activate()
check(toggle:getSelectedIndex() == 0, 'and wraps around')
ship:setEnabled(false)
ship:activate()
check(#taps == 4 and not ship:isEnabled(), 'a disabled item does not activate')
ship:setEnabled(true)
badge:unregisterScriptTapHandler()
badge:activate()
check(#taps == 4, 'no tap after unregistering')

-- Sub-items: objects of other classes and non-objects are skipped; a string changes nothing.
local third = cc.MenuItemImage:create(BADGE)
toggle:setSubItems({on, 'skip', cc.Sprite:create(BADGE), third})
check(toggle:getSelectedItem() == on, 'sub-items replaced')
toggle:setSelectedIndex(1)
check(toggle:getSelectedItem() == third, 'second sub-item is the third argument')
toggle:setSubItems('nope')
check(toggle:getSelectedItem() == third, 'a string changes nothing')
toggle:addSubItem(nil)
toggle:setSelectedIndex(2)
check(toggle:getSelectedItem() == third, 'nil is not added')
toggle:addSubItem(off)
toggle:setSelectedIndex(2)
check(toggle:getSelectedItem() == off, 'added sub-item')

-- Layouts of a menu of the badge (96 high and wide) and the ship (128).
local pair = cc.Menu:create(cc.MenuItemImage:create(BADGE), cc.MenuItemImage:create(SHIP))
local first, second = pair:getChildren()[1], pair:getChildren()[2]
pair:alignItemsVerticallyWithPadding(5)
check(at(first, 0, 66.5) and at(second, 0, -50.5), 'vertical with padding')
pair:alignItemsHorizontallyWithPadding(10)
check(at(first, -69, 0) and at(second, 53, 0), 'horizontal with padding')
pair:alignItemsVerticallyWithPadding()
check(at(first, -69, 0), 'no padding matches no form')
pair:alignItemsVertically()
check(at(first, 0, 66.5), 'vertical, default padding 5')
pair:alignItemsHorizontally()
check(at(first, -66.5, 0) and at(second, 50.5, 0), 'horizontal, default padding 5')
pair:alignItemsInColumns(1, 1)
local _, y1 = first:getPosition()
local _, y2 = second:getPosition()
check(y1 > y2 and near(first:getPositionX(), 0), 'two rows of one')
pair:alignItemsInColumns(2)
check(first:getPositionX() < 0 and near(first:getPositionX(), -second:getPositionX()),
      'one row of two, spread over the window')
pair:alignItemsInRows(1, 1)
check(first:getPositionX() < second:getPositionX(), 'two columns of one')

-- A wrong receiver is refused, not passed on.
check(cc.MenuItem.isEnabled(menu) == nil, 'a menu is no menu item')
check(cc.Menu.isEnabled(badge) == nil, 'an item is no menu')
