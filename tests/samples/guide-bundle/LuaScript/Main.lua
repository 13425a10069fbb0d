-- The guide's section 10 as it runs: a module, the chunk names its errors show, and a game
-- that quits by itself. Its blocks are copied here word for word (the samples test checks
-- that); it reports on standard error, as print writes nothing in a game run.
local shop = require "ui.shop"       -- runs LuaScript/ui/shop.lua once
local coins = shop.price({cost = 10}) -- 20

io.stderr:write("coins " .. coins .. "\n")
io.stderr:write("again " .. tostring(require("ui.shop") == shop) .. "\n")
io.stderr:write("other spelling " .. tostring(require("ui/shop.lua") == shop) .. "\n")
local _, inModule = pcall(shop.price, nil)
io.stderr:write("module error: " .. inModule .. "\n")
local _, inMain = pcall(function() error("from Main.lua") end)
io.stderr:write("main error: " .. inMain .. "\n")

local best = 120
local function quit()
  cc.UserDefault:getInstance():setIntegerForKey("best", best)
  cc.Director:getInstance():endToLua()   -- ends the program at the next frame, status 0
end

local frames = 0
cc.Director:getInstance():getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  io.stderr:write("frame " .. frames .. "\n")
  if frames == 3 then
    quit()
    io.stderr:write("after endToLua\n")
  end
end, 0, false)

local scene = cc.Scene:create()
cc.Director:getInstance():runWithScene(scene)
