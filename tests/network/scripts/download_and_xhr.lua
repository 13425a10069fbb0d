-- Run by ScriptDownloadTest through `tavrin --headless --script`: downloads two files with
-- the three handlers and makes an XMLHttpRequest GET and POST. The test puts FILES (the
-- ranged file server's "/files/" URL), WEB (an HTTP peer) and the MD5 texts of the two
-- files in front of this text.
local completed, failed, progressCalls = {}, {}, 0
assert(FileUtilsEx:MkMulDir('dl/sub'))
MFDownloader:setWritePath('dl/sub/')
assert(MFDownloader:getWritePath() == 'dl/sub/')
MFDownloader:registerLuaFileComplete(function(path) completed[#completed + 1] = path end)
MFDownloader:registerLuaDownLoadBytes(function(current, size)
  assert(type(current) == 'number' and type(size) == 'number')
  progressCalls = progressCalls + 1
end)
MFDownloader:registerLuaDownloadFailed(function(code, text, path)
  failed[#failed + 1] = code .. ' ' .. text .. ' ' .. path
end)
MFDownloader:addTaskFile(FILES .. 'small.bin')
MFDownloader:addTaskFile(FILES .. 'large.bin')
assert(not MFDownloader:empty())
MFDownloader:start(2)
assert(MFDownloader:isDownloading())

local answers = {}
local function send(key, method, path, body, prepare)
  local xhr = cc.XMLHttpRequest:new()
  xhr:retain()
  xhr:open(method, WEB .. path)
  if prepare then prepare(xhr) end
  xhr:registerScriptHandler(function() answers[key] = xhr end)
  if body then xhr:send(body) else xhr:send() end
end
send('get', 'GET', '/hello', nil, function(xhr) xhr:setRequestHeader('X-Asked', 'yes') end)
send('post', 'POST', '/echo', 'p\0q', function(xhr) xhr.responseType = 1 end)

local scheduler = cc.Director:getInstance():getScheduler()
local entry
entry = scheduler:scheduleScriptFunc(function()
  MFDownloader:tick()
  if MFDownloader:isDownloading() or not answers.get or not answers.post then return end
  scheduler:unscheduleScriptEntry(entry)
  assert(#failed == 0, 'a download failed: ' .. tostring(failed[1]))
  assert(#completed == 2, 'completed: ' .. #completed)
  assert(progressCalls >= 1)
  local digests = {}
  for _, path in ipairs(completed) do digests[FileUtilsEx:FileMd5(path)] = true end
  assert(digests[SMALL_MD5] and digests[LARGE_MD5], 'the downloaded files differ')

  local get, post = answers.get, answers.post
  assert(get.readyState == 4 and get.status == 200, 'GET status ' .. get.status)
  assert(get.responseText == 'hello yes', get.responseText)
  assert(get:getResponseHeader('X-Reply') == 'done')
  assert(get:getAllResponseHeaders():find('X-Reply: done\n', 1, true))
  local bytes = post.response
  assert(#bytes == 3 and bytes[1] == 112 and bytes[2] == 0 and bytes[3] == 113)
  get:release()
  post:release()
  MFDownloader:fini()
  print('downloads and requests done')
  os.exit(0)
end, 0, false)
