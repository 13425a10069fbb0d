-- The guide's section 11 on how long objects live and on scene transitions, as it runs: its
-- code blocks are copied here word for word (the samples test checks that), each followed by
-- what the guide says of it.
local helper = require 'modules.helper'
local frameLoop = require 'modules.frame_loop'
local expectEqual = helper.expectEqual

local director = cc.Director:getInstance()
local first = cc.Scene:create()
director:runWithScene(first)

-- Objects held by nothing but a variable.
local shop = cc.Scene:create()  -- held by this variable only: gone at the end of the frame
local inn = cc.Scene:create()
inn:retain()                    -- held until inn:release()

expectEqual(shop:getChildrenCount(), 0, 'the scene lives through its own frame')

local heard = 0
local events = director:getEventDispatcher()
events:addEventListenerWithFixedPriority(cc.EventListenerCustom:create("ping", function()
  heard = heard + 1
end), 1)

local frames = 0
local fading
frameLoop.everyFrame(function()
  frames = frames + 1
  if frames == 2 then
    -- A frame later.
    director:replaceScene(shop)    -- shop is gone: a log line, and the running scene stays
    director:replaceScene(cc.TransitionFade:create(0.5, inn))
    inn:release()                  -- the transition holds it now

    expectEqual(shop:getChildrenCount(), nil, 'a call on a gone object answers nothing')
    return false
  end
  if frames == 4 then
    fading = director:getRunningScene()
    expectEqual(tolua.type(fading), 'cc.TransitionFade', 'the transition runs, not shop')
    -- During the transition.
    expectEqual(events:isEnabled(), false, 'the event dispatcher is off during a transition')
    events:dispatchEvent(cc.EventCustom:new("ping"))
    expectEqual(heard, 0, 'no listener hears an event during a transition')
    return false
  end
  if frames < 60 then return false end
  expectEqual(director:getRunningScene(), inn, 'the retained scene came in')
  expectEqual(events:isEnabled(), true, 'the event dispatcher is on again')
  events:dispatchEvent(cc.EventCustom:new("ping"))
  expectEqual(heard, 1, 'a listener hears an event after the transition')
  os.exit(0)
end)
