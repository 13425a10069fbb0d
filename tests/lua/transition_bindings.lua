-- The generated transition classes of "cc" against the running engine: every kind created
-- through its forms, the refused forms, the recipe operations, and each kind run to its end
-- through the director's replaceScene, one after the other over real frames.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end

local director = cc.Director:getInstance()
local duration = 0.05

-- Scenes kept across frames by the script.
local kept = {}
local function newScene()
  local scene = cc.Scene:create()
  scene:addChild(cc.LayerColor:create({r = 30, g = 90, b = 160, a = 255}))
  scene:retain()
  kept[#kept + 1] = scene
  return scene
end

-- Forms that give nothing.
local s = newScene()
check(cc.TransitionFade:create(duration, nil) == nil, 'nil scene')
check(cc.TransitionSceneOriented:create(duration, s) == nil, 'oriented with two arguments')
check(cc.TransitionCrossFade:create(duration, cc.Node:create()) == nil, 'a node is no scene')
check(cc.TransitionFlipX:create(duration) == nil, 'one argument')
check(cc.TransitionPageTurn:create(duration, s) == nil, 'page turn without its direction')
check(cc.TransitionFade:create(duration, s, 'white') == nil, 'a colour that is no table')

-- Recipe operations.
local moveInR = cc.TransitionMoveInR:create(2, s)
check(tolua.type(moveInR) == 'cc.TransitionMoveInR', 'move-in type ' .. tolua.type(moveInR))
local move = moveInR:action()
check(move ~= nil and move:getDuration() == 2, 'action through the Lua base')
local eased = moveInR:easeActionWithAction(move)
check(eased ~= nil and eased:getDuration() == 2, 'ease of the move-in')
local viaInterface = cc.TransitionEaseScene.easeActionWithAction(moveInR, cc.MoveBy:create(3, {x = 1, y = 0}))
check(viaInterface ~= nil and viaInterface:getDuration() == 3, 'ease through the interface')
check(tolua.type(viaInterface) == tolua.type(eased), 'the same ease ' .. tolua.type(viaInterface))
check(cc.TransitionEaseScene.easeActionWithAction(cc.TransitionScene:create(1, s), move) == nil,
      'a plain transition is no ease scene')
check(cc.TransitionEaseScene.easeActionWithAction(cc.Node:create(), move) == nil,
      'a node is no ease scene')
local turnOff = cc.TransitionTurnOffTiles:create(1, s)
check(turnOff:easeActionWithAction(move) == move, 'turn-off tiles do not ease')
local split = cc.TransitionSplitRows:create(2, s)
check(split:action():getDuration() == 1, 'split rows act over half the duration')
local fadeUp = cc.TransitionFadeUp:create(2, s)
check(fadeUp:actionWithSize({width = 4, height = 3}):getDuration() == 2, 'tile fade action')
check(cc.TransitionSlideInB:create(2, s):action():getDuration() == 2, 'slide action')
check(cc.TransitionShrinkGrow:create(2, s):easeActionWithAction(move) ~= nil, 'shrink-grow ease')

-- A page turn made by new is initialised by hand; the director refuses it before that.
local manual = cc.TransitionPageTurn:new()
check(tolua.type(manual) == 'cc.TransitionPageTurn', 'new page turn')
manual:retain()
check(manual:getScene() == manual, 'a transition is a scene')

-- Every kind, run to its end.
local cases = {
  function(d, sc) return cc.TransitionScene:create(d, sc), true end,
  function(d, sc) return cc.TransitionSceneOriented:create(d, sc, 1), true end,
  function(d, sc) return cc.TransitionRotoZoom:create(d, sc) end,
  function(d, sc) return cc.TransitionJumpZoom:create(d, sc) end,
  function(d, sc) return cc.TransitionMoveInL:create(d, sc) end,
  function(d, sc) return cc.TransitionMoveInR:create(d, sc) end,
  function(d, sc) return cc.TransitionMoveInT:create(d, sc) end,
  function(d, sc) return cc.TransitionMoveInB:create(d, sc) end,
  function(d, sc) return cc.TransitionSlideInL:create(d, sc) end,
  function(d, sc) return cc.TransitionSlideInR:create(d, sc) end,
  function(d, sc) return cc.TransitionSlideInT:create(d, sc) end,
  function(d, sc) return cc.TransitionSlideInB:create(d, sc) end,
  function(d, sc) return cc.TransitionShrinkGrow:create(d, sc) end,
  function(d, sc) return cc.TransitionFlipX:create(d, sc) end,
  function(d, sc) return cc.TransitionFlipX:create(d, sc, 0) end,
  function(d, sc) return cc.TransitionFlipY:create(d, sc) end,
  function(d, sc) return cc.TransitionFlipAngular:create(d, sc, 1) end,
  function(d, sc) return cc.TransitionZoomFlipX:create(d, sc) end,
  function(d, sc) return cc.TransitionZoomFlipY:create(d, sc, 1) end,
  function(d, sc) return cc.TransitionZoomFlipAngular:create(d, sc) end,
  function(d, sc) return cc.TransitionFade:create(d, sc) end,
  function(d, sc) return cc.TransitionFade:create(d, sc, {r = 255, g = 255, b = 255}) end,
  function(d, sc) return cc.TransitionCrossFade:create(d, sc) end,
  function(d, sc) return cc.TransitionTurnOffTiles:create(d, sc) end,
  function(d, sc) return cc.TransitionSplitCols:create(d, sc) end,
  function(d, sc) return cc.TransitionSplitRows:create(d, sc) end,
  function(d, sc) return cc.TransitionFadeTR:create(d, sc) end,
  function(d, sc) return cc.TransitionFadeBL:create(d, sc) end,
  function(d, sc) return cc.TransitionFadeUp:create(d, sc) end,
  function(d, sc) return cc.TransitionFadeDown:create(d, sc) end,
  function(d, sc) return cc.TransitionPageTurn:create(d, sc, false) end,
  function(d, sc) return cc.TransitionPageTurn:create(d, sc, true) end,
  function(d, sc)
    check(manual:initWithDuration(d, sc, true) == true, 'page turn initialised by hand')
    return manual
  end,
  function(d, sc) return cc.TransitionProgress:create(d, sc) end,
  function(d, sc) return cc.TransitionProgressRadialCCW:create(d, sc) end,
  function(d, sc) return cc.TransitionProgressRadialCW:create(d, sc) end,
  function(d, sc) return cc.TransitionProgressHorizontal:create(d, sc) end,
  function(d, sc) return cc.TransitionProgressVertical:create(d, sc) end,
  function(d, sc) return cc.TransitionProgressInOut:create(d, sc) end,
  function(d, sc) return cc.TransitionProgressOutIn:create(d, sc) end,
}

local current = 0
local incoming = nil
local finishLater = nil
local waited = 0
local function startNext()
  current = current + 1
  if current > #cases then
    manual:release()
    for _, scene in ipairs(kept) do scene:release() end
    os.exit(0)
  end
  incoming = newScene()
  local transition, noRecipe = cases[current](duration, incoming)
  check(transition ~= nil, 'case ' .. current .. ' made nothing')
  check(transition:getScene() == transition, 'case ' .. current .. ' is a scene')
  -- The bases have no recipe: the script ends them once they run (finish before that does
  -- nothing).
  finishLater = nil
  if noRecipe then
    transition:finish()
    finishLater = transition
  end
  director:replaceScene(transition)
  waited = 0
end

-- The director refuses a transition without an incoming scene.
director:runWithScene(newScene())
local first = true
frameLoop.everyFrame(function()
  if first then
    first = false
    local running = director:getRunningScene()
    director:replaceScene(cc.TransitionPageTurn:new())
    check(director:getRunningScene() == running, 'uninitialised transition refused')
    startNext()
    return
  end
  waited = waited + 1
  if finishLater and waited == 2 then finishLater:finish() end
  check(waited < 120, 'case ' .. current .. ' never ended')
  if director:getRunningScene() == incoming then startNext() end
end)
