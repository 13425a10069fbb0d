-- An online game: it says hello to its game server, shows the welcome, and connects again
-- whenever the connection ends or is refused (a server restart, a server not up yet).

local director = cc.Director:getInstance()
local size = director:getVisibleSize()
local scheduler = director:getScheduler()

local scene = cc.Scene:create()
local layer = cc.LayerColor:create({r = 20, g = 30, b = 60, a = 255})
scene:addChild(layer)
local status = cc.Label:createWithSystemFont("Connecting...", "sans-serif", 32)
status:setPosition(size.width / 2, size.height / 2)
layer:addChild(status)

-- Each step is shown on screen and written to standard error, as one piece: the network
-- thread logs there too, and could cut a line written in parts.
local function say(text)
  status:setString(text)
  io.stderr:write("online: " .. text .. "\n")
end

-- The loading screen goes when the shell says the game has started.
local function callShell(callType, params)
  return LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                        {callType = callType, jsonParams = params})
end
callShell("ToShell_Register_callGameFunction", function(event)
  if event == "ToGame_StartUp@BR@" then callShell("ToShell_ToCloseLogo", "") end
  if event == "ToGame_LogoClosed@BR@nil" then say("loading screen closed") end
end)
scene:registerScriptHandler(function(event)
  if event == "enter" then say("scene entered") end
end)

-- The server's address; ONLINE_PORT, when set, picks another port.
local host = GameConfig.Server_Host
local port = tonumber(os.getenv("ONLINE_PORT") or "") or GameConfig.Server_Port

-- Message ids: what the game and its server agreed on.
local HELLO, WELCOME = 1, 2
-- Game event ids.
local CONNECTED, CLOSED, REFUSED = 12, 13, 15

Game:startup()
local dispatcher = Game:getDispatcher()
local net = {}  -- the owner of the handlers below: dispatcher:detachActionEventLua(net) ends them

-- One connect a second later, however many closes and refusals ask for it.
local retry
local function connectLater()
  if retry then return end
  retry = scheduler:scheduleScriptFunc(function()
    scheduler:unscheduleScriptEntry(retry)
    retry = nil
    dispatcher:startup(host, port)
  end, 1, false)
end

dispatcher:attachEventLua(net, CONNECTED, function(bundle)
  say("connected")
  local hello = DataEncoder:new()
  hello:putShort(HELLO)       -- the message id comes first
  hello:putString("Ada")
  dispatcher:dispatchActionLua(hello)
end)
dispatcher:attachActionLua(net, WELCOME, function(decoder)
  local text = decoder:getString()  -- the fields in the order the server wrote them
  local count = decoder:getInt()
  say(text .. " (hello number " .. count .. ")")
end)
dispatcher:attachEventLua(net, CLOSED, function(bundle)
  say("connection closed")
  connectLater()
end)
dispatcher:attachEventLua(net, REFUSED, function(bundle)
  say("connect refused")
  connectLater()
end)

director:runWithScene(scene)
dispatcher:startup(host, port)
