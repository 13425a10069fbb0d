-- The demo game: shows its scene, logs in through the publisher SDK and talks to the game
-- server. Each part lives in its own module under LuaScript/.
local Scene = require("DemoScene")
local Net = require("DemoNet")
local Shell = require("DemoShell")

local scene = Scene.create()

Net.onMessage = function(kind, text)
  scene:showMessage(kind, text)
end

Shell.onLoggedIn = function(account)
  scene:showLogin(account)
  Net.connect(GameConfig.Server_Host, GameConfig.Server_Port, account)
end

Shell.start()
