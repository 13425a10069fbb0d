-- The console's script commands over loopback: a handler hears the connection's identity as
-- its third argument, and text sent later with that identity, from a scheduled function or
-- from the script's own thread, reaches that connection only: once it has gone, a client
-- holding the descriptor gets none of it (the console may well give the next client the
-- same descriptor). Without an identity, send goes to whoever holds the descriptor.
local frameLoop = require 'modules.frame_loop'
local socket = require 'socket.core'
local function check(cond, what) if not cond then error(what, 2) end end

local console = cc.Director:getInstance():getConsole()
local listener = assert(socket.tcp())
assert(listener:bind('127.0.0.1', 0))
assert(listener:listen(4))
local _, port = listener:getsockname()
check(console:listenOnFileDescriptor(listener:getfd()), 'the console listens')
listener:setfd(-1) -- the console owns the socket now

local heard = {}
console:addCommand({name = 'later', help = 'answers later'}, function(fd, args, connection)
  heard[#heard + 1] = {fd = fd, args = args, connection = connection}
end)

local function newClient() return {sock = assert(socket.tcp()), text = ''} end
local function open(client)
  assert(client.sock:connect('127.0.0.1', port))
  client.sock:settimeout(0)
end
-- Takes what has arrived; true once the console has closed the connection.
local function read(client)
  local data, err, partial = client.sock:receive(65536)
  client.text = client.text .. (data or partial or '')
  return err == 'closed'
end
local function has(client, text) return client.text:find(text, 1, true) ~= nil end
-- What arrived, printable (the prompts end with a zero byte).
local function shown(client) return (client.text:gsub('%z', '')) end

local first, second = newClient(), newClient()
open(first)
first.sock:send('later one\n')

local answered = false
local steps = {
  function()
    if #heard < 1 then return false end
    check(heard[1].args == 'one', 'the argument text')
    check(type(heard[1].connection) == 'number' and heard[1].connection > 0, 'an identity')
    first.sock:send('exit\n')
    return true
  end,
  function()
    if not read(first) then return false end
    open(second)
    second.sock:send('later two\n')
    return true
  end,
  function()
    if #heard < 2 then return false end
    local gone, now = heard[1], heard[2]
    check(now.connection ~= gone.connection, 'each connection its own identity')
    -- Answers for the gone connection to the descriptor the second client holds, on this
    -- script's thread (a coroutine's in the coroutine run) ...
    console:send(now.fd, 'stale from the script\n', gone.connection)
    console:send(now.fd, 'from the script\n', now.connection)
    -- ... and from a function the scheduler calls on a later frame.
    local scheduler = cc.Director:getInstance():getScheduler()
    local entry
    entry = scheduler:scheduleScriptFunc(function()
      scheduler:unscheduleScriptEntry(entry)
      console:send(now.fd, 'stale from the scheduler\n', gone.connection)
      console:send(now.fd, 'from the scheduler\n', now.connection)
      console:send(now.fd, 'to whoever holds it\n')
      answered = true
    end, 0, false)
    return true
  end,
  function()
    read(second)
    if not (answered and has(second, 'to whoever holds it\n')) then return false end
    check(has(second, 'from the script\n') and has(second, 'from the scheduler\n'),
          'the answers with the right identity arrive: ' .. shown(second))
    check(not has(second, 'stale'), 'an answer for the gone connection arrived: ' .. shown(second))
    console:stop()
    first.sock:close()
    second.sock:close()
    os.exit(0)
  end,
}
local step = 1
frameLoop.everyFrame(function()
  if steps[step]() then step = step + 1 end
end)
