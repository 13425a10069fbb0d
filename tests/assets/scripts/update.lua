-- Run by ScriptUpdateTest through `tavrin --headless --script`, with PACKAGE, VERSION and
-- STORAGE (and QUIT_DURING_DOWNLOAD for the second run) put in front of this text. The
-- manager is dropped by the script as soon as its update has started.
assert(cc.AssetsManager:new('a', 'b', 'c', 'd') == nil, 'new with four strings')
assert(cc.AssetsManager:create('a', 'b', 'c') == nil, 'create with three arguments')
local made = cc.AssetsManager:create('a', 'b', 'c', nil, nil, nil)
assert(made and made:getPackageUrl() == 'a' and made:getStoragePath() == 'c/', 'create')
local one = cc.AssetsManager:new(PACKAGE)
assert(one:getPackageUrl() == PACKAGE and one:getVersionFileUrl() == '' and
       one:getStoragePath() == '', 'new with one string')

local events = {}
local manager = cc.AssetsManager:new(PACKAGE, VERSION, STORAGE)
manager:setConnectionTimeout(7)
assert(manager:getConnectionTimeout() == 7)
manager:setDelegate(function(percent) events[#events + 1] = 'progress ' .. percent end, 0)
manager:setDelegate(function(...) events[#events + 1] = 'success ' .. select('#', ...) end, 1)
manager:setDelegate(function(code) events[#events + 1] = 'error ' .. code end, 2)
manager:update()
assert(manager:getFileNames() == '')
manager = nil
collectgarbage()

local scheduler = cc.Director:getInstance():getScheduler()
local entry
entry = scheduler:scheduleScriptFunc(function()
  local last = events[#events]
  if QUIT_DURING_DOWNLOAD then
    if last then
      print('quitting during the download')
      os.exit(0)
    end
    return
  end
  if not last or last:find('^progress') then return end
  scheduler:unscheduleScriptEntry(entry)
  assert(last == 'success 0', 'the last notice: ' .. last)
  local previous = -1
  for i = 1, #events - 1 do
    local percent = tonumber(events[i]:match('^progress (%d+)$'))
    assert(percent and percent > previous, 'notice ' .. i .. ': ' .. events[i])
    previous = percent
  end
  assert(previous >= 1000, 'no unpack progress')
  local file = assert(io.open(STORAGE .. 'dir/b.txt', 'rb'))
  assert(file:read('*a') == 'b in dir\n')
  file:close()
  print('update done after ' .. #events .. ' notices')
  os.exit(0)
end, 0, false)
