-- The peer engine's bunnymark (see main.lua): the client's view size, no sound, no vsync.
function love.conf(t)
  t.identity = "tavrin-bunnymark-peer"
  t.window.title = "bunnymark"
  t.window.width = 640
  t.window.height = 960
  t.window.vsync = 0
  t.window.resizable = false
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.video = false
end
