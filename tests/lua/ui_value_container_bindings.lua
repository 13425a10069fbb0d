-- The generated "ccui" bindings of the check box, loading bar, slider, scroll, list and page
-- views and the search helper against the real engine. Run headless by the program with
-- tests/lua as the bundle folder.
local function check(cond, what) if not cond then error(what, 2) end end

local FRAME = '../fixtures/ui/ui_frame.png'           -- 12 x 12
local BAR = '../fixtures/ui/ui_loading_bar.png'       -- 40 x 8
local BOX = '../fixtures/ui/ui_check_box.png'         -- 16 x 16
local CROSS = '../fixtures/ui/ui_check_cross.png'
local BALL = '../fixtures/ui/ui_slider_ball.png'      -- 8 x 8
local TRACK = '../fixtures/ui/ui_slider_bar.png'      -- 40 x 6

-- The module's classes with their function counts and Lua bases: every class present has
-- exactly its own functions and reaches its base's.
local classes = {
  Widget = {53, 'ProtectedNode'}, CheckBox = {11, 'Widget'}, Layout = {31, 'Widget'},
  TextAtlas = {7, 'Widget'}, TextBMFont = {6, 'Widget'}, LoadingBar = {12, 'Widget'},
  TextField = {36, 'Widget'}, RichText = {10, 'Widget'}, RichElement = {2, 'Ref'},
  RichElementCustomNode = {4, 'RichElement'}, Slider = {18, 'Widget'},
  ScrollView = {34, 'Layout'}, ListView = {20, 'ScrollView'}, Button = {29, 'Widget'},
  LayoutParameter = {6, 'Ref'}, LinearLayoutParameter = {4, 'LayoutParameter'},
  ImageView = {9, 'Widget'}, RichElementText = {4, 'RichElement'}, PageView = {13, 'Layout'},
  Helper = {3, nil}, Text = {18, 'Widget'}, RichElementImage = {3, 'RichElement'},
  RelativeLayoutParameter = {8, 'LayoutParameter'},
}
local function ownFunctions(classTable)
  local own = 0
  for key, value in pairs(classTable) do
    if type(value) == 'function' and type(key) == 'string' and key:sub(1, 2) ~= '__' then
      own = own + 1
    end
  end
  return own
end
-- A function that only the base class table holds itself.
local probe = {ProtectedNode = 'addProtectedChild', Ref = 'retain', Widget = 'setSize',
               Layout = 'setBackGroundColor', ScrollView = 'jumpToTop',
               LayoutParameter = 'clone', RichElement = 'init'}
local present, total = 0, 0
for name, classTable in pairs(ccui) do
  local expected = classes[name]
  check(expected ~= nil, 'ccui.' .. name .. ' is no class of the module')
  present = present + 1
  local own = ownFunctions(classTable)
  check(own == expected[1], name .. ' has ' .. own .. ' functions, not ' .. expected[1])
  total = total + own
  local base = expected[2]
  if base then
    local baseTable = ccui[base] or cc[base]
    local method = probe[base]
    if rawget(classTable, method) == nil then
      check(classTable[method] == baseTable[method], name .. ' reaches ' .. base)
    end
  end
end
for _, mine in ipairs({'CheckBox', 'LoadingBar', 'Slider', 'ScrollView', 'ListView',
                       'PageView', 'Helper'}) do
  check(ccui[mine] ~= nil, 'ccui.' .. mine .. ' is registered')
end
if present == 23 then check(total == 341, 'the 341 functions') end
check(ccui.Helper.setPosition == nil and ccui.Helper.retain == nil, 'Helper has no base')
check(ccui.CheckBox.addProtectedChild == cc.ProtectedNode.addProtectedChild, 'deep base')

-- The slider's misspelt progress-bar insets: the setter answers only to its own spelling.
check(ccui.Slider.setCapInsetProgressBarRebderer ~= nil, 'setter spelling')
check(ccui.Slider.setCapInsetsProgressBarRebderer == nil, 'no "Insets" setter')
local slider = ccui.Slider:create()
check(tolua.type(slider) == 'ccui.Slider', 'slider type')
slider:setScale9Enabled(true)
slider:setCapInsetProgressBarRebderer({x = 1, y = 2, width = 3, height = 4})
slider:setCapInsetsBarRenderer({x = 5, y = 5, width = 1, height = 1})
local insets = slider:getCapInsetsProgressBarRebderer()
check(insets.x == 1 and insets.y == 2 and insets.width == 3 and insets.height == 4,
      'progress bar insets')
check(slider:getCapInsetsBarRenderer().x == 5 and slider:isScale9Enabled(), 'bar insets')
slider:setCapInsets({x = 2, y = 2, width = 2, height = 2})
check(slider:getCapInsetsBarRenderer().x == 2 and
      slider:getCapInsetsProgressBarRebderer().x == 2, 'both insets at once')
slider:setScale9Enabled(false)
slider:loadBarTexture(TRACK)
check(slider:getVirtualRendererSize().width == 40, 'bar texture as a local file')
slider:loadProgressBarTexture(TRACK, 0)
slider:loadSlidBallTextures(BALL, BALL, BALL)
slider:loadSlidBallTextureNormal(BALL)
slider:loadSlidBallTexturePressed(BALL, 0)
slider:loadSlidBallTextureDisabled(BALL)
slider:setPercent(40)
check(slider:getPercent() == 40, 'slider percent')
slider:setPercent(70, 1)
check(slider:getPercent() == 40, 'two arguments do nothing')
check(tolua.type(ccui.Slider:createInstance()) == 'ccui.Slider', 'slider instance')

-- Loading bar: the script's create starts at 0 percent unless told otherwise.
local bar = ccui.LoadingBar:create(BAR)
check(tolua.type(bar) == 'ccui.LoadingBar' and bar:getPercent() == 0, 'create(name) at 0')
check(ccui.LoadingBar:create(BAR, 50):getPercent() == 50, 'create(name, 50)')
check(ccui.LoadingBar:create():getPercent() == 100, 'the plain create')
check(bar:getVirtualRendererSize().width == 40, 'bar texture')
bar:setPercent(75.9)
check(bar:getPercent() == 75, 'an int percent')
bar:setDirection(1)
check(bar:getDirection() == 1, 'direction')
bar:setScale9Enabled(true)
bar:setCapInsets({x = 2, y = 1, width = 4, height = 2})
check(bar:isScale9Enabled() and bar:getCapInsets().width == 4, 'bar insets')
local empty = ccui.LoadingBar:new()
check(tolua.type(empty) == 'ccui.LoadingBar', 'new')
check(tolua.type(ccui.LoadingBar:createInstance()) == 'ccui.LoadingBar', 'bar instance')

-- Check box: five names (four do nothing), a texture type that may be left out.
check(ccui.CheckBox:create(BOX, BOX, CROSS, BOX) == nil, 'four names create nothing')
local box = ccui.CheckBox:create(BOX, BOX, CROSS, BOX, CROSS)
check(tolua.type(box) == 'ccui.CheckBox', 'check box type')
check(box:getVirtualRendererSize().width == 16, 'check box image')
local plainBox = ccui.CheckBox:create()
plainBox:loadTextures(BOX, BOX, CROSS, BOX)
check(plainBox:getVirtualRendererSize().width == 0, 'loadTextures with four names')
plainBox:loadTextures(BOX, BOX, CROSS, BOX, CROSS, 0)
check(plainBox:getVirtualRendererSize().width == 16, 'loadTextures with a type')
plainBox:loadTextureBackGround(FRAME)
check(plainBox:getVirtualRendererSize().width == 12, 'background alone')
plainBox:loadTextureBackGroundSelected(BOX)
plainBox:loadTextureBackGroundDisabled(BOX, 0)
plainBox:loadTextureFrontCross(CROSS)
plainBox:loadTextureFrontCrossDisabled(CROSS)
check(not box:getSelectedState(), 'not selected')
box:setSelectedState(true)
check(box:getSelectedState(), 'selected')
check(tolua.type(ccui.CheckBox:createInstance()) == 'ccui.CheckBox', 'check box instance')

-- Scroll view: the inner container, jumps and timed scrolls.
local scroll = ccui.ScrollView:create()
check(tolua.type(scroll) == 'ccui.ScrollView', 'scroll view type')
scroll:setSize({width = 100, height = 100})
scroll:setInnerContainerSize({width = 100, height = 300})
local inner = scroll:getInnerContainer()
check(tolua.type(inner) == 'ccui.Layout', 'inner container')
check(scroll:getInnerContainerSize().height == 300, 'inner size')
scroll:jumpToBottom()
check(inner:getPositionY() == 0, 'jump to bottom')
scroll:jumpToTop()
check(inner:getPositionY() == -200, 'jump to top')
scroll:jumpToPercentVertical(50)
check(inner:getPositionY() == -100, 'half way')
scroll:jumpToPercentBothDirection({x = 0, y = 100})
check(inner:getPositionY() == -100, 'both directions only in that direction')
scroll:setDirection(3)
check(scroll:getDirection() == 3, 'direction')
scroll:jumpToPercentBothDirection({x = 0, y = 100})
check(inner:getPositionY() == 0, 'both directions')
scroll:setBounceEnabled(true)
scroll:setInertiaScrollEnabled(false)
check(scroll:isBounceEnabled() and not scroll:isInertiaScrollEnabled(), 'flags')
scroll:scrollToTop(1.5)
scroll:scrollToPercentVertical(30, 1)
check(inner:getPositionY() == 0, 'a scroll without its flag does nothing')
scroll:scrollToTop(0.5, true)
scroll:scrollToPercentBothDirection({x = 0, y = 0}, 0.5, false)
for _, jump in ipairs({'jumpToLeft', 'jumpToRight', 'jumpToTopLeft', 'jumpToTopRight',
                       'jumpToBottomLeft', 'jumpToBottomRight'}) do
  scroll[jump](scroll)
end
check(ccui.ScrollView:createInstance() ~= nil, 'scroll view instance')

-- The short name "ScrollView" casts to this module's class, not the extension's.
check(cc.ScrollView ~= nil, 'the extension class exists')
check(tolua.type(tolua.cast(scroll, 'ScrollView')) == 'ccui.ScrollView', 'cast by short name')

-- List view: items under their own classes, index checks, the item model.
local list = ccui.ListView:create()
check(tolua.type(list) == 'ccui.ListView', 'list type')
list:setSize({width = 100, height = 100})
local button = ccui.Button:create(FRAME)
local text = ccui.Text:create('row', 'Thonburi', 12)
list:pushBackCustomItem(button)
list:pushBackCustomItem(text)
local items = list:getItems()
check(#items == 2 and tolua.type(items[1]) == 'ccui.Button' and
      tolua.type(items[2]) == 'ccui.Text', 'items under their own classes')
check(items[1] == button and items[2] == text, 'the same user data')
check(list:getItem(-1) == nil and list:getItem(2) == nil, 'out of range items')
check(tolua.type(list:getItem(1)) == 'ccui.Text', 'item by index')
check(list:getIndex(text) == 1 and list:getIndex(ccui.Text:create()) == -1, 'index of')
list:removeItem(5)
list:removeItem(-1)
list:insertCustomItem(ccui.Widget:create(), 3)
list:insertDefaultItem(0)
check(#list:getItems() == 2, 'out of range indices change nothing')
list:setItemModel(ccui.ImageView:create(FRAME))
list:insertDefaultItem(1)
list:pushBackDefaultItem()
items = list:getItems()
check(#items == 4 and tolua.type(items[2]) == 'ccui.ImageView' and
      tolua.type(items[4]) == 'ccui.ImageView', 'default items')
list:insertCustomItem(ccui.Button:create(), 0)
check(tolua.type(list:getItem(0)) == 'ccui.Button' and list:getIndex(button) == 1,
      'inserted at the front')
list:setItemsMargin(4.5)
list:setGravity(2)
check(list:getItemsMargin() == 4.5, 'margin')
list:requestRefreshView()
list:refreshView()
check(list:getCurSelectedIndex() == 0, 'nothing selected yet')
list:removeItem(0)
list:removeLastItem()
check(#list:getItems() == 3 and list:getItem(0) == button, 'removed')
list:removeAllItems()
check(#list:getItems() == 0, 'emptied')
list:removeLastItem()
check(ccui.ListView.getItems(ccui.ScrollView:create()) == nil, 'a base-class receiver')
check(ccui.ListView.jumpToTop == ccui.ScrollView.jumpToTop, 'list reaches scroll view')

-- Page view: pages by index (ssize) and by int, out of range refused.
local pages = ccui.PageView:create()
pages:setSize({width = 50, height = 40})
local first, second = ccui.Layout:create(), ccui.Layout:create()
pages:addPage(first)
pages:insertPage(second, 0)
local all = pages:getPages()
check(#all == 2 and all[1] == second and all[2] == first, 'pages in order')
check(tolua.type(pages:getPage(0)) == 'ccui.Layout' and pages:getPage(2) == nil, 'page')
check(pages:getPage(-1) == nil, 'negative page')
pages:insertPage(ccui.Layout:create(), -1)
pages:removePageAtIndex(7)
pages:scrollToPage(9)
check(#pages:getPages() == 2 and pages:getCurPageIndex() == 0, 'out of range pages')
local marker = ccui.Widget:create()
pages:addWidgetToPage(marker, 5, false)
check(marker:getParent() == nil and #pages:getPages() == 2, 'no page without force')
pages:addWidgetToPage(marker, 5, true)
check(#pages:getPages() == 3 and marker:getParent() == pages:getPage(2), 'forced page')
pages:scrollToPage(1)
pages:removePage(first)
pages:removePageAtIndex(0)
check(#pages:getPages() == 1, 'removed pages')
pages:removeAllPages()
check(#pages:getPages() == 0, 'no pages')
check(tolua.type(ccui.PageView:createInstance()) == 'ccui.PageView', 'page view instance')

-- Helper: static searches through the class table; a dot call shifts the arguments.
local root = ccui.Layout:create()
local leaf = ccui.Button:create()
leaf:setName('leaf')
leaf:setTag(7)
leaf:setActionTag(9)
local middle = ccui.Layout:create()
middle:addChild(leaf)
root:addChild(middle)
check(ccui.Helper:seekWidgetByName(root, 'leaf') == leaf, 'by name')
check(tolua.type(ccui.Helper:seekWidgetByTag(root, 7)) == 'ccui.Button', 'by tag')
check(ccui.Helper:seekActionWidgetByActionTag(root, 9) == leaf, 'by action tag')
check(ccui.Helper:seekWidgetByName(root, 'nobody') == nil, 'not found')
check(ccui.Helper.seekWidgetByName(root, 'leaf') == nil, 'a dot call')
check(ccui.Helper:seekWidgetByTag(nil, 7) == nil, 'a nil root')

os.exit(0)
