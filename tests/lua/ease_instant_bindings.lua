-- The generated ease and instant action bindings against the real engine: every ease class
-- created through its forms and run on a node over real frames, a few eases checked mid-way
-- against their curves, and the instant actions changing visibility, flip, position and
-- parent.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end
local function near(a, b, eps) return math.abs(a - b) <= (eps or 1e-3) end

local function move() return cc.MoveBy:create(0.25, {x = 100, y = 0}) end

-- name, extra arguments of create, wrong forms that must give nothing, curve (or nil), end
-- position when the curve does not end at 1 (the exponential curves end short of it).
local ONE = {{1}}
local eases = {
  {'EaseIn', {2}, {{}, {2, 3}}, function(t) return t ^ 2 end},
  {'EaseOut', {3}, {{}, {2, 3}}},
  {'EaseInOut', {2}, {{}, {2, 3}}},
  {'EaseExponentialIn', {}, ONE, nil, 99.9}, {'EaseExponentialOut', {}, ONE},
  {'EaseExponentialInOut', {}, ONE, nil, 99.951},
  {'EaseSineIn', {}, ONE, function(t) return 1 - math.cos(t * math.pi / 2) end},
  {'EaseSineOut', {}, ONE}, {'EaseSineInOut', {}, ONE},
  {'EaseElasticIn', {}, {{1, 2}}}, {'EaseElasticOut', {0.5}, {{1, 2}}},
  {'EaseElasticInOut', {}, {{1, 2}}},
  {'EaseBounceIn', {}, ONE}, {'EaseBounceOut', {}, ONE}, {'EaseBounceInOut', {}, ONE},
  {'EaseBackIn', {}, ONE}, {'EaseBackOut', {}, ONE}, {'EaseBackInOut', {}, ONE},
  {'EaseBezierAction', {}, ONE},
  {'EaseQuadraticActionIn', {}, ONE}, {'EaseQuadraticActionOut', {}, ONE},
  {'EaseQuadraticActionInOut', {}, ONE},
  {'EaseQuarticActionIn', {}, ONE}, {'EaseQuarticActionOut', {}, ONE},
  {'EaseQuarticActionInOut', {}, ONE},
  {'EaseQuinticActionIn', {}, ONE}, {'EaseQuinticActionOut', {}, ONE},
  {'EaseQuinticActionInOut', {}, ONE},
  {'EaseCircleActionIn', {}, ONE}, {'EaseCircleActionOut', {}, ONE},
  {'EaseCircleActionInOut', {}, ONE},
  {'EaseCubicActionIn', {}, ONE},
  {'EaseCubicActionOut', {}, ONE, function(t) return (t - 1) ^ 3 + 1 end},
  {'EaseCubicActionInOut', {}, ONE},
}

local root = cc.Node:create()
root:retain()
local manager = root:getActionManager()
local running = {}
for _, case in ipairs(eases) do
  local name, extra, wrong, curve, ends = case[1], case[2], case[3], case[4], case[5] or 100
  local class = cc[name]
  check(class and class:create() == nil, name .. ' registered, nothing made of no arguments')
  for _, args in ipairs(wrong) do
    check(class:create(move(), unpack(args)) == nil, name .. ' with ' .. #args + 1 .. ' arguments')
  end
  local inner = move()
  local ease = class:create(inner, unpack(extra))
  check(tolua.type(ease) == 'cc.' .. name, name .. ' typed ' .. tolua.type(ease))
  check(ease:getInnerAction() == inner and tolua.type(ease:getInnerAction()) == 'cc.MoveBy',
        name .. ' inner action')
  check(near(ease:getDuration(), 0.25), name .. ' lasts as its inner action')
  local node = cc.Node:create()
  root:addChild(node)
  ease:retain()
  running[#running + 1] = {name = name, node = node, ease = ease, curve = curve, ends = ends}
end

-- Forms and conversions.
local rate = cc.EaseIn:create(move(), 2)
check(rate:getRate() == 2, 'rate')
check(rate:setRate('fast') == nil and rate:getRate() == 2, 'a non-numeric rate changes nothing')
rate:setRate('4')
check(rate:getRate() == 4, 'numeric string rate')
check(rate.getRate(cc.Node:create()) == nil and rate.getRate(nil) == nil, 'receiver checked')
local elastic = cc.EaseElasticOut:create(move())
check(near(elastic:getPeriod(), 0.3), 'default period')
check(near(cc.EaseElasticOut:create(move(), 0.3):getPeriod(), 0.3), 'period 0.3')
elastic:setPeriod(0.45)
check(near(elastic:getPeriod(), 0.45), 'set period')
check(cc.EaseElasticIn:create(move(), 'long') == nil, 'a failed period form gives nothing')
check(cc.EaseSineIn.create(move()) == nil, 'create with a dot')
check(cc.EaseSineIn:create(cc.Node:create()) == nil, 'a node is no interval action')
check(cc.EaseSineIn:create(nil) == nil, 'no inner action, no ease')
check(cc.EaseSineIn:create(cc.Hide:create()) == nil, 'an instant action is no interval')
local bezier = cc.EaseBezierAction:create(move())
check(bezier:setBezierParamer(0, 0.5, 0.5) == nil, 'three Bezier values')
check(bezier:setBezierParamer(0, 0.5, 0.5, 1) == nil, 'four Bezier values return nothing')
local bounce = cc.EaseBounceIn:create(move())
check(bounce:getElapsed() == 0 and tolua.type(bounce:getInnerAction()) == 'cc.MoveBy' and
      bounce:getDuration() > 0, 'bounce answers its base chain')
check(tolua.type(bounce:clone()) == 'cc.EaseBounceIn', 'clone typed by its class')
check(tolua.type(bounce:reverse()) == 'cc.EaseBounceOut', 'reverse typed by its class')

-- Instant actions: wrong counts and kinds give nothing.
check(cc.Show:create(1) == nil and cc.Hide:create(true) == nil, 'show and hide take nothing')
check(cc.ToggleVisibility:create({}) == nil, 'toggle takes nothing')
check(cc.RemoveSelf:create(true, 1) == nil, 'remove self with two')
check(cc.FlipX:create() == nil and cc.FlipY:create(true, true) == nil, 'flip counts')
check(cc.FlipX:create(1) == nil, 'a number is no boolean')
check(tolua.type(cc.FlipX:create(nil)) == 'cc.FlipX', 'nil reads as false')
check(cc.Place:create() == nil and cc.Place:create(3) == nil, 'place needs a point')
check(tolua.type(cc.Show:create():reverse()) == 'cc.Hide', 'show reverses to hide')

local shown = cc.Node:create()
shown:setVisible(false)
local hidden, toggled = cc.Node:create(), cc.Node:create()
local sprite = cc.Sprite:create()
local placed, origin = cc.Node:create(), cc.Node:create()
placed:setPosition(1, 1)
origin:setPosition(9, 9)
local removed, kept = cc.Node:create(), cc.Node:create()
for _, node in ipairs({shown, hidden, toggled, sprite, placed, origin, removed, kept}) do
  root:addChild(node)
end
removed:retain()
kept:retain()
manager:addAction(cc.Show:create(), shown, false)
manager:addAction(cc.Hide:create(), hidden, false)
manager:addAction(cc.ToggleVisibility:create(), toggled, false)
manager:addAction(cc.FlipX:create(true), sprite, false)
manager:addAction(cc.FlipY:create(true), sprite, false)
manager:addAction(cc.Place:create({x = 5, y = 7}), placed, false)
manager:addAction(cc.Place:create({}), origin, false)
-- A long action beside each removal shows whether the removal cleaned the node up.
manager:addAction(cc.DelayTime:create(10), removed, false)
manager:addAction(cc.RemoveSelf:create(), removed, false)
manager:addAction(cc.DelayTime:create(10), kept, false)
manager:addAction(cc.RemoveSelf:create(false), kept, false)

local function checkInstants()
  check(shown:isVisible() and not hidden:isVisible() and not toggled:isVisible(), 'visibility')
  check(sprite:isFlippedX() and sprite:isFlippedY(), 'flipped')
  check(placed:getPositionX() == 5 and placed:getPositionY() == 7, 'placed')
  check(origin:getPositionX() == 0 and origin:getPositionY() == 0, 'placed at the origin')
  check(removed:getParent() == nil and kept:getParent() == nil, 'removed from the parent')
  check(manager:getNumberOfRunningActionsInTarget(removed) == 0, 'removal with cleanup')
  check(manager:getNumberOfRunningActionsInTarget(kept) == 1, 'removal without cleanup')
end

-- The eases start on the first frame. The run steps frames by a fixed time (--fixed-step),
-- so that the frames falling mid-way are the same however loaded the machine is.
local frames, midChecked = 0, {}
local interval = cc.Director:getInstance():getAnimationInterval()
frameLoop.everyFrame(function(dt)
  check(near(dt, interval, 1e-6), 'a frame of ' .. dt .. ' s: run the script with --fixed-step')
  frames = frames + 1
  if frames == 1 then
    for _, run in ipairs(running) do manager:addAction(run.ease, run.node, false) end
    return
  end
  local done = true
  for _, run in ipairs(running) do
    local t = run.ease:getElapsed() / run.ease:getDuration()
    if run.curve and t > 0.2 and t < 0.8 then
      local expected = 100 * run.curve(t)
      check(near(run.node:getPositionX(), expected, 0.05),
            run.name .. ' at ' .. t .. ': ' .. run.node:getPositionX() .. ' not ' .. expected)
      midChecked[run.name] = true
    end
    done = done and run.ease:isDone()
  end
  if done then
    for _, run in ipairs(running) do
      check(near(run.node:getPositionX(), run.ends, 0.01) and run.node:getPositionY() == 0,
            run.name .. ' ends at ' .. run.node:getPositionX())
      run.ease:release()
    end
    check(midChecked.EaseIn and midChecked.EaseSineIn and midChecked.EaseCubicActionOut,
          'no frame fell mid-way')
    checkInstants()
    manager:removeAllActionsFromTarget(kept)
    removed:release()
    kept:release()
    root:release()
    os.exit(0)
  elseif frames > 600 then
    error('the eases never finished')
  end
end)
