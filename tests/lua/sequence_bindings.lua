-- cc.Sequence and cc.Spawn from lists and arrays of actions: values that are not finite
-- actions are skipped, and the sequence runs through real frames.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end
local function move(seconds, dx) return cc.MoveBy:create(seconds, {x = dx, y = 0}) end

check(tolua.type(cc.Sequence:create(move(0.1, 1), move(0.2, 2))) == 'cc.Sequence', 'sequence')
local listed = cc.Sequence:create(move(0.1, 1), move(0.2, 2), move(0.3, 3))
local tabled = cc.Sequence:create({move(0.1, 1), move(0.2, 2), move(0.3, 3)})
check(math.abs(listed:getDuration() - 0.6) < 1e-6, 'three listed')
check(math.abs(tabled:getDuration() - 0.6) < 1e-6, 'three in a table')
check(math.abs(cc.Sequence:create(move(0.1, 1)):getDuration() - 0.1) < 1e-6, 'one action')

-- Skipped: numbers, nil, tables, strings, nodes and actions that never end.
local mixed = cc.Sequence:create(move(0.1, 1), 5, nil, {}, 'x', cc.Node:create(),
                                 cc.RepeatForever:create(move(1, 1)), move(0.2, 2))
check(math.abs(mixed:getDuration() - 0.3) < 1e-6, 'only the two finite actions')
local holes = cc.Sequence:create({move(0.1, 1), 7, cc.Node:create(), move(0.2, 2)})
check(math.abs(holes:getDuration() - 0.3) < 1e-6, 'array entries skipped')
check(cc.Sequence:create(nil) == nil and cc.Sequence:create(3, cc.Node:create()) == nil,
      'no action: nil')
check(cc.Sequence:create({}) == nil, 'empty array: nil')
check(select('#', cc.Sequence:create()) == 0, 'no arguments: nothing')

local spawn = cc.Spawn:create(move(0.1, 1), 'x', move(0.4, 2))
check(tolua.type(spawn) == 'cc.Spawn' and math.abs(spawn:getDuration() - 0.4) < 1e-6, 'spawn')
check(math.abs(cc.Spawn:create({move(0.3, 1), move(0.2, 1)}):getDuration() - 0.3) < 1e-6,
      'spawn from an array')
check(cc.Spawn:create(cc.Node:create()) == nil, 'spawn without actions')

-- A sequence with a skipped value runs its actions one after the other.
local node = cc.Node:create()
node:retain()
local sequence = cc.Sequence:create(move(0.05, 10), false, move(0.05, 5))
sequence:retain()
cc.Director:getInstance():getActionManager():addAction(sequence, node, false)
local frames = 0
frameLoop.everyFrame(function()
  frames = frames + 1
  if sequence:isDone() then
    check(math.abs(node:getPositionX() - 15) < 1e-3, 'moved ' .. node:getPositionX())
    node:release()
    sequence:release()
    os.exit(0)
  elseif frames > 600 then
    error('the sequence never finished')
  end
end)
