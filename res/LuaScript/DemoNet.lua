-- The demo's conversation with the game server (shipped enciphered in the built bundle).
-- Messages are a 16-bit id followed by typed fields; the demo server echoes every message
-- and answers 2001 (one field of each type) with 2002.
local DemoNet = {}

local HELLO = 1100
local ALL_TYPES = 2001
local ALL_TYPES_REPLY = 2002

local CONNECTED, CLOSED, FAILED = 12, 13, 15
local BACKGROUND, FOREGROUND = 16, 17

DemoNet.onMessage = function(kind, text) end

local function send(dispatcher, message, what)
  dispatcher:dispatchActionLua(message)
  DemoNet.onMessage("sent", what)
end

function DemoNet.connect(host, port, account)
  if not port then return end
  Game:startup()
  local dispatcher = Game:getDispatcher()
  local owner = DemoNet

  dispatcher:attachEventLua(owner, CONNECTED, function()
    local hello = DataEncoder:new()
    hello:putShort(HELLO)
    hello:putString(account or "guest")
    send(dispatcher, hello, "hello")

    local sample = DataEncoder:new()
    sample:putShort(ALL_TYPES)
    sample:putByte(1)
    sample:putBool(true)
    sample:putShort(640)
    sample:putInt(960)
    sample:putLong("123456789012")
    sample:putFloat(0.5)
    sample:putString("Tavrin")
    send(dispatcher, sample, "sample")
  end)
  dispatcher:attachActionLua(owner, HELLO, function(decoder)
    DemoNet.onMessage("received", "hello " .. decoder:getString())
  end)
  dispatcher:attachActionLua(owner, ALL_TYPES_REPLY, function(decoder)
    DemoNet.onMessage("received", string.format("sample %d %s %d %d %s %g %s",
        decoder:getByte(), tostring(decoder:getBool()), decoder:getShort(), decoder:getInt(),
        decoder:getLong(), decoder:getFloat(), decoder:getString()))
  end)
  for _, id in ipairs({CLOSED, FAILED, BACKGROUND, FOREGROUND}) do
    dispatcher:attachEventLua(owner, id, function() end)
  end
  dispatcher:startup(host, port)
end

return DemoNet
