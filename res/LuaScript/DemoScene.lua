-- The demo's scene: a backdrop, a field of stars, the player's ship turning in the middle,
-- a badge sliding to and fro, and one dot per message exchanged with the server.
local DemoScene = {}
DemoScene.__index = DemoScene

local WHITE = {r = 1, g = 1, b = 1, a = 1}

local function starField(width, height)
  local stars = cc.DrawNode:create()
  -- A fixed pattern, the same on every run.
  local seed = 7
  local function nextNumber(limit)
    seed = (seed * 1103515245 + 12345) % 2147483648
    return math.floor(seed / 65536) % limit
  end
  for _ = 1, 80 do
    local x, y, size = nextNumber(width), nextNumber(height), 1 + nextNumber(3)
    stars:drawDot({x = x, y = y}, size, {r = 0.8, g = 0.85, b = 1, a = 0.4 + size * 0.2})
  end
  return stars
end

function DemoScene.create()
  local self = setmetatable({}, DemoScene)
  local director = cc.Director:getInstance()
  local size = director:getVisibleSize()
  self.size = size

  self.scene = cc.Scene:create()
  local backdrop = cc.LayerColor:create({r = 16, g = 24, b = 48, a = 255})
  self.scene:addChild(backdrop)
  backdrop:addChild(starField(size.width, size.height))

  local ship = cc.Sprite:create("Image/ship.png")
  ship:setPosition(size.width / 2, size.height / 2)
  ship:setScale(1.5)
  ship:runAction(cc.RepeatForever:create(cc.RotateBy:create(4, 360)))
  backdrop:addChild(ship)

  local badge = cc.Sprite:create("Image/badge.png")
  badge:setPosition(size.width / 2 - 200, size.height / 2 - 260)
  badge:runAction(cc.RepeatForever:create(cc.Sequence:create(
      cc.MoveBy:create(1.5, {x = 400, y = 0}), cc.MoveBy:create(1.5, {x = -400, y = 0}))))
  backdrop:addChild(badge)

  -- A row of dots, one per message: yellow for what was sent, green for what came back.
  self.messages = cc.DrawNode:create()
  backdrop:addChild(self.messages)
  self.messageCount = 0

  self.loginMark = cc.DrawNode:create()
  backdrop:addChild(self.loginMark)

  director:runWithScene(self.scene)
  return self
end

function DemoScene:showLogin(account)
  -- A white bar at the top once the player is logged in.
  self.loginMark:drawSegment({x = 40, y = self.size.height - 60},
                             {x = self.size.width - 40, y = self.size.height - 60}, 6, WHITE)
end

function DemoScene:showMessage(kind, text)
  self.messageCount = self.messageCount + 1
  local x = 40 + (self.messageCount - 1) * 36
  local colour = kind == "sent" and {r = 0.95, g = 0.76, b = 0.3, a = 1}
      or {r = 0.4, g = 0.9, b = 0.5, a = 1}
  self.messages:drawDot({x = x, y = 80}, 12, colour)
end

return DemoScene
