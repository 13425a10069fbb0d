-- Calls every form the API reference writes with a "T or nil" argument, with nil there, and
-- every form whose answer says that a nil is refused with a log line, with nil for the types
-- it names. Set by the test: ENTRIES, a list of {class = "cc.Node", form =
-- "obj:setParent(cc.Node or nil)"} read from docs/api, where a refusing form also has
-- refusedTypes ("cc.PhysicsBody") and refusalLine (the start of the line the engine logs);
-- captureBegin() and captureEnd() around each call (captureEnd answers what the engine logged
-- meanwhile). Leaves FAILURES (one text per form that logged a line other than its refusal
-- line, missed that line, raised an error, or could not be called) and CALLED (the number of
-- calls made). A form that takes nil logs nothing.

local objects = dofile(debug.getinfo(1, 'S').source:match('^@(.*/)') .. 'objects.lua')
local classTable, make, plainValues = objects.classTable, objects.make, objects.plainValues

FAILURES, CALLED = {}, 0
local function fail(entry, why) FAILURES[#FAILURES + 1] = entry.form .. ' (' .. entry.class .. '): ' .. why end

-- Whether every line of a log text is one that `allowed(line)` accepts (given without the
-- "kite: " that the log puts first).
local function onlyLines(text, allowed)
  for line in text:gmatch('[^\n]+') do
    if not allowed((line:gsub('^kite: ', ''))) then return false end
  end
  return true
end

for _, entry in ipairs(ENTRIES) do
  local on, name, list = entry.form:match('^([%w_.]+):([%w_]+)%((.*)%)$')
  local receiver = on == 'obj' and make(entry.class) or classTable(on or '')
  local refused = {}
  for kind in (entry.refusedTypes or ''):gmatch('%S+') do
    if kind ~= 'or' then refused[kind] = true end
  end
  local args, count, missing = {}, 0, nil
  -- "[, T x or nil]" is an optional last argument: it is given, as nil.
  for arg in list:gsub('[%[%]]', ''):gmatch('[^,]+') do
    arg = arg:match('^%s*(.-)%s*$')
    count = count + 1
    if not arg:match(' or nil$') and not refused[arg] then
      local kind = arg:match('^(%S+)')
      local value = plainValues[kind]
      if value == nil then value = make(kind) end
      if value == nil then missing = kind end
      args[count] = value
    end
  end
  if not on then
    fail(entry, 'a form this list cannot read')
  elseif receiver == nil or receiver[name] == nil then
    fail(entry, 'no ' .. (receiver == nil and 'receiver' or 'function'))
  elseif missing then
    fail(entry, 'no value of kind ' .. missing)
  else
    captureBegin()
    local ok, err = pcall(receiver[name], receiver, unpack(args, 1, count))
    local logged = captureEnd()
    CALLED = CALLED + 1
    local line = entry.refusalLine
    if not ok then
      fail(entry, 'raised ' .. tostring(err))
    elseif line and (logged == '' or not onlyLines(logged, function(l)
      return l:sub(1, #line) == line
    end)) then
      fail(entry, 'logged "' .. logged .. '" where it should refuse with "' .. line .. '"')
    elseif not line and logged ~= '' then
      fail(entry, 'logged ' .. logged)
    end
  end
end
