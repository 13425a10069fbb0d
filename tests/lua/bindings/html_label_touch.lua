-- The rich-text label's listeners: a font registered by alias, a label of buttons made from
-- markup, click and moved listeners, removal by function. The test drives the touches.
local function check(condition, what)
  if not condition then error(what, 2) end
end

local dejavu = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
check(FontUtils:createFont('touch-script', dejavu, 0xffffffff, 20), 'font')

scene = cc.Scene:create()
label = CCHTMLLabel:createWithString(
    'Pay: <button name="buy" value="10 gold" id="4"><img src="quad.png"/></button> ' ..
    '<a name="home" href="http://example.invalid/" id="9"><img src="quad.png"/></a>',
    {width = 150, height = 0}, 'touch-script')
label:setPosition(10, 10)
scene:addChild(label)
cc.Director:getInstance():runWithScene(scene)

clicks = {}
moves = {}
local function onClick(id, name, value)
  clicks[#clicks + 1] = {id = id, name = name, value = value}
end
local function onMoved(id, name, value, x, y, dx, dy)
  moves[#moves + 1] = {id = id, name = name, value = value, x = x, y = y, dx = dx, dy = dy}
end
label:registerLuaClickListener(onClick)
label:registerLuaMovedListener(onMoved)
-- Ignored: not a function.
label:registerLuaClickListener(42)

function checkAfterTaps()
  -- buy: begun and ended on it; home then dragged onto buy: no click.
  check(#clicks == 1, 'one click, got ' .. #clicks)
  check(clicks[1].id == 4 and clicks[1].name == 'buy' and clicks[1].value == '10 gold', 'click args')
  check(#moves == 2, 'two moves, got ' .. #moves)
  check(moves[1].name == 'buy' and moves[1].dx == 0 and moves[1].dy == 0, 'move on buy')
  local m = moves[2]
  check(m.id == 9 and m.name == 'home' and m.value == 'http://example.invalid/', 'move on home')
  check(m.dx < 0, 'dragged left: ' .. m.dx)
  check(type(m.x) == 'number' and type(m.y) == 'number', 'location')
  label:removeLuaListener(onClick)
  clicks = {}
  moves = {}
end

function checkAfterRemoval()
  check(#clicks == 0, 'click listener removed')
  check(#moves == 1, 'moved listener stays')
  label:removeLuaListener(onMoved)
  label:removeLuaListener(onMoved)
  label:removeLuaListener(function() end)
end

relayouts = 0
function relayoutOnClick()
  -- Sets the text and removes itself while it is called.
  local handler
  handler = function(id, name)
    relayouts = relayouts + 1
    label:setString('<button name="buy" value="again"><img src="quad.png"/></button>')
    label:appendString('more')
    label:removeLuaListener(handler)
  end
  label:registerLuaClickListener(handler)
end

function checkRelayout()
  check(relayouts == 1, 'relayout handler ran once, got ' .. relayouts)
  check(label:getString() == '<button name="buy" value="again"><img src="quad.png"/></button>more',
        'text after the handler')
end
