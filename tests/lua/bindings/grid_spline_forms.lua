-- Grid effects, progress, tween, spline and Bezier actions, call-function actions and the
-- layer classes as scripts see them. Leaves a scene in "scene" whose actions the test runs;
-- then it calls afterFrames().
local function check(cond, what) if not cond then error(what, 2) end end

-- Grid effects: forms by count, amplitudes as floats, a fresh typed grid per call.
local waves3d = cc.Waves3D:create(2, {width = 15, height = 10}, 5, 40)
check(tolua.type(waves3d) == 'cc.Waves3D' and waves3d:getAmplitude() == 40, 'waves 3D')
check(cc.Waves3D:create(2, {width = 15, height = 10}, 5) == nil, 'last argument missing')
waves3d:setAmplitude(0.1)
check(waves3d:getAmplitude() == 0.10000000149011612, 'the float nearest 0.1')
local grid = waves3d:getGrid()
check(tolua.type(grid) == 'cc.Grid3D' and grid ~= waves3d:getGrid(), 'a fresh vertex grid')
local size = grid:getGridSize()
check(size.width == 15 and size.height == 10, 'grid of the action size')
local shuffle = cc.ShuffleTiles:create(1, {width = 4, height = 3}, 7)
check(tolua.type(shuffle:getGrid()) == 'cc.TiledGrid3D', 'a tile grid')
check(shuffle:placeTile({x = 0, y = 0}, {}) == nil and shuffle:shuffle({1, 2}, 2) == nil,
      'no Lua form of tiles and arrays')
local delta = shuffle:getDelta({width = 0, height = 0})
check(delta.width == 0 and delta.height == 0, 'no delta before the action starts')
check(cc.TurnOffTiles:create(1, {width = 2, height = 2}) and
      cc.TurnOffTiles:create(1, {width = 2, height = 2}, 3), 'turn-off forms')
check(cc.TurnOffTiles:create(1) == nil and cc.TurnOffTiles:create(1, {}, 1, 2) == nil,
      'turn-off wrong counts')
check(cc.Waves:create(1, {width = 2, height = 2}, 1, 1, nil, true) ~= nil, 'nil flag is false')
check(cc.Waves:create(1, {width = 2, height = 2}, 1, 1, 1, true) == nil, 'number flag refused')
local lens = cc.Lens3D:create(1, {width = 4, height = 4}, {x = 5, y = 6}, 10)
local centre = lens:getPosition()
centre.x = 99
check(lens:getPosition().x == 5 and lens:getPosition() ~= lens:getPosition(), 'fresh tables')
lens:setLensEffect(0.5)
check(lens:getLensEffect() == 0.5, 'lens effect')
local fade = cc.FadeOutTRTiles:create(1, {width = 2, height = 2})
check(fade:testFunc({width = 0, height = 0}, 0) == 1, 'test function')
check(fade:turnOffTile({x = 50, y = 50}) == nil, 'a tile outside the grid does nothing')
check(tolua.type(cc.FadeOutUpTiles:create(1, {width = 2, height = 2})) == 'cc.FadeOutUpTiles',
      'fade out up')
for _, made in ipairs({
    cc.FlipX3D:create(1), cc.FlipY3D:create(1), cc.PageTurn3D:create(1, {width = 2, height = 2}),
    cc.Ripple3D:create(1, {width = 2, height = 2}, {x = 0, y = 0}, 5, 2, 3),
    cc.Shaky3D:create(1, {width = 2, height = 2}, 2, false),
    cc.Liquid:create(1, {width = 2, height = 2}, 2, 3),
    cc.Twirl:create(1, {width = 2, height = 2}, {x = 0, y = 0}, 2, 3),
    cc.ShakyTiles3D:create(1, {width = 2, height = 2}, 2, false),
    cc.ShatteredTiles3D:create(1, {width = 2, height = 2}, 2, false),
    cc.FadeOutBLTiles:create(1, {width = 2, height = 2}),
    cc.FadeOutDownTiles:create(1, {width = 2, height = 2}),
    cc.WavesTiles3D:create(1, {width = 2, height = 2}, 2, 3),
    cc.JumpTiles3D:create(1, {width = 2, height = 2}, 2, 3),
    cc.SplitRows:create(1, 3), cc.SplitCols:create(1, 3), cc.StopGrid:create(),
    cc.ReuseGrid:create(2), cc.ProgressTo:create(1, 50), cc.ProgressFromTo:create(1, 0, 50)}) do
  check(made:getDuration() >= 0, 'grid, progress and tween actions')
end
check(waves3d:reverse() ~= nil and waves3d.reverse(5) == nil, 'grid action reverse')
cc.ActionCamera:new():reverse()
check(cc.ActionCamera.reverse(waves3d) == nil, 'camera reverse checks its receiver')
check(cc.ActionTween:create(1, 5, 0, 1) ~= nil and cc.ActionTween:create(1, nil, 0, 1) ~= nil,
      'tween keys from numbers and nil')

-- Splines and Beziers.
local points = {{x = 0, y = 0}, {x = 10, y = 0}, {x = 10, y = 10}}
check(tolua.type(cc.CardinalSplineBy:create(2, points, 0.5)) == 'cc.CardinalSplineBy', 'spline')
check(cc.CardinalSplineBy:create(2, {}, 0.5) == nil, 'empty point table')
check(cc.CardinalSplineBy:create(2, points) == nil, 'tension missing')
check(cc.CatmullRomTo:create(2, {{x = 1, y = 1}, 5}) == nil, 'a point that is no table')
check(cc.CatmullRomTo:create(2, {{x = 1, y = 1}, nil, {x = 2, y = 2}}) == nil, 'a hole')
local romTo = cc.CatmullRomTo:create(1, points)
check(tolua.type(romTo) == 'cc.CatmullRomTo' and romTo:getPoints() == nil,
      'point arrays have no Lua form')
local spline = cc.CardinalSplineTo:new()
check(tolua.type(spline) == 'cc.CardinalSplineTo', 'an uninitialised spline')
check(spline:initWithDuration(3, nil, 0.5) == false, 'nil points reach the engine, which refuses')
check(romTo:initWithDuration(3, nil, 0.5) == nil, 'no tension on Catmull-Rom')
check(cc.BezierBy:create(1, {{x = 1, y = 1}, {x = 2, y = 2}}) == nil, 'two points')
local bezier = cc.BezierBy:create(1, {{x = 0, y = 20}, {x = 30, y = 20}, {x = 30, y = 0},
                                      {x = 99, y = 99}})
check(tolua.type(bezier) == 'cc.BezierBy' and tolua.type(cc.BezierTo:create(1, points)) ==
      'cc.BezierTo', 'Beziers')

-- Layers.
local first, second = cc.Layer:create(), cc.LayerColor:create({r = 255, g = 0, b = 0, a = 255})
check(cc.LayerMultiplex:create(first, cc.Node:create()) == nil, 'a node that is no layer')
local multiplex = cc.LayerMultiplex:create(first, 5, second)
check(tolua.type(multiplex) == 'cc.LayerMultiplex' and multiplex:getChildren()[1] == first,
      'first layer shown, numbers skipped')
multiplex:switchTo(1)
check(multiplex:getChildren()[1] == second, 'switched')
check(multiplex:switchTo(9) == nil and multiplex:getChildren()[1] == second, 'no such layer')
check(multiplex:addLayer(nil) == nil, 'nil layer refused')
local gradient = cc.LayerGradient:create({r = 1, g = 2, b = 3, a = 4}, {r = 5, g = 6, b = 7, a = 8})
gradient:setStartOpacity(300)
check(gradient:getStartOpacity() == 44 and gradient:getEndColor().g == 6, 'gradient')
check(cc.LayerGradient:create({r = 1, g = 2, b = 3, a = 4}, {r = 5, g = 6, b = 7, a = 8}, {x = 1}) ~= nil,
      'a point with a missing key reads it as 0')
gradient:changeWidth(12)
check(gradient:getContentSize().width == 12, 'through cc.LayerColor')
gradient:setBlendFunc(1, 771)
check(gradient:setBlendFunc(1) == nil, 'one number')

-- Call-function actions: the extra table on every run, a number never.
runs = {}
local node = cc.Node:create()
local extra = {tag = 'extra'}
local call = cc.CallFunc:create(function(target, value)
  runs[#runs + 1] = {target = target, value = value}
end, extra)
check(tolua.type(call) == 'cc.CallFunc', 'call-function action')
local withNumber = cc.CallFunc:create(function(target, value)
  runs.number = value or 'none'
end, 5)
check(cc.CallFunc:create() == nil, 'no handler')
local broken = cc.CallFunc:create(function() error('handler fails') end)
scene = cc.Scene:create()
scene:addChild(node)
node:runAction(cc.Sequence:create(broken, call, cc.DelayTime:create(0.05), call:clone(),
                                  withNumber, bezier))

function afterFrames()
  check(#runs == 2, 'both runs: ' .. #runs)
  for i = 1, 2 do
    check(runs[i].target == node and runs[i].value == extra, 'node and table on run ' .. i)
  end
  check(runs.number == 'none', 'a number is never passed')
  local x, y = node:getPosition()
  check(math.abs(x - 30) < 1e-3 and math.abs(y) < 1e-3, 'the Bezier ends at point 3: ' .. x .. ',' .. y)
end
