-- UI widgets and a layout file: a button, a check box and a slider made in the script, and
-- a panel read from UI/panel.json whose button and texts the script finds by name.

local function callShell(callType, params)
  return LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                        {callType = callType, jsonParams = params})
end
callShell("ToShell_Register_callGameFunction", function(event)
  if event == "ToGame_StartUp@BR@" then callShell("ToShell_ToCloseLogo", "") end
end)

local size = cc.Director:getInstance():getVisibleSize()
local scene = cc.Scene:create()
local layer = cc.LayerColor:create({r = 24, g = 26, b = 36, a = 255})
scene:addChild(layer)

local status = ccui.Text:create("Touch a widget", "sans-serif", 26)
status:setPosition({x = size.width / 2, y = size.height - 60})
layer:addChild(status)

-- Widget touch kinds: 0 began, 1 moved, 2 ended, 3 cancelled.
local button = ccui.Button:create("UI/button.png", "UI/button_pressed.png")
button:setTitleText("Press me")
button:setTitleFontSize(24)
button:setPosition({x = size.width / 2, y = size.height - 160})
button:addTouchEventListener(function(sender, kind)
  if kind == 2 then status:setText("The button was pressed") end
end)
layer:addChild(button)

-- Check box kinds: 0 selected, 1 unselected.
local check = ccui.CheckBox:create("UI/check_box.png", "UI/check_box.png",
                                   "UI/check_cross.png", "UI/check_box.png",
                                   "UI/check_cross.png")
check:setSelectedState(true)
check:setPosition({x = size.width / 2, y = size.height - 250})
check:addEventListenerCheckBox(function(sender, kind)
  status:setText(kind == 0 and "Checked" or "Unchecked")
end)
layer:addChild(check)

local slider = ccui.Slider:create()
slider:loadBarTexture("UI/slider_bar.png")
slider:loadProgressBarTexture("UI/slider_progress.png")
slider:loadSlidBallTextures("UI/slider_ball.png", "UI/slider_ball.png", "")
slider:setPercent(30)
slider:setPosition({x = size.width / 2, y = size.height - 330})
slider:addEventListenerSlider(function(sender, kind)
  status:setText("Slider at " .. sender:getPercent() .. "%")
end)
layer:addChild(slider)

-- The layout file: its images are found beside it.
local panel = ccs.GUIReader:getInstance():widgetFromJsonFile("UI/panel.json")
panel:setPosition({x = 40, y = 120})
layer:addChild(panel)
local bought = 0
local label = panel:getChildByName("status")
panel:getChildByName("buy"):addTouchEventListener(function(sender, kind)
  if kind == 2 then
    bought = bought + 1
    label:setText("Bought " .. bought)
  end
end)

cc.Director:getInstance():runWithScene(scene)
