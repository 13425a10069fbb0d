-- The demo's side of the shell bridge: it registers its event handler, asks the publisher
-- SDK to log the player in once the application has started, and reports the login.
local DemoShell = {}

DemoShell.onLoggedIn = function(account) end

local function callShell(callType, params)
  local ok, result = LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                                    {callType = callType, jsonParams = params})
  return ok, result
end

local handlers = {
  -- Once at registration (payload "nil") and once when the application has started: the
  -- loading screen goes and the player logs in.
  ToGame_StartUp = function(payload)
    if payload == "" then
      callShell("ToShell_ToCloseLogo", "")
      callShell("ToShell_SdkLogin", "")
    end
  end,
  ToGame_LoginSuccess = function()
    DemoShell.onLoggedIn("player")
  end,
}

local function onShellEvent(event)
  local name, payload = string.match(event, "^(.-)@BR@(.*)$")
  local handler = handlers[name or event]
  if handler then handler(payload) end
end

function DemoShell.start()
  local ok = callShell("ToShell_Register_callGameFunction", onShellEvent)
  if not ok then
    -- A client without the shell bridge: play as a guest.
    DemoShell.onLoggedIn("guest")
  end
end

return DemoShell
