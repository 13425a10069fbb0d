-- The guide's section on saving a game as it runs: its code block is copied here word for word
-- (the samples test checks that), followed by what the guide says of it.
local helper = require 'modules.helper'
local expectEqual = helper.expectEqual

local files = cc.FileUtils:getInstance()
local save = {best = 120, name = "Ada", sound = false, levels = {"forest", "cave"}}
files:writeToFile(save, "save.plist")           -- into the writable folder

local path = files:getWritablePath() .. "save.plist"
local loaded = files:getValueMapFromFile(path)  -- not "save.plist": that is looked up in the search paths
local best = tonumber(loaded.best)              -- 120: a number comes back as text

-- Written into the writable folder, read back by its full path only.
expectEqual(files:writeToFile(save, "save.plist"), true, 'the save written')
expectEqual(next(files:getValueMapFromFile("save.plist")), nil, 'the save by its relative name')
expectEqual(files:getStringFromFile("save.plist"), "", 'the text by its relative name')
expectEqual(files:getStringFromFile(path):find("<key>best</key>") ~= nil, true, 'the text')

-- What comes back: numbers as text, booleans, strings and lists as written.
expectEqual(loaded.best, "120", 'a number')
expectEqual(best, 120, 'tonumber')
expectEqual(loaded.name, "Ada", 'a string')
expectEqual(loaded.sound, false, 'a boolean')
expectEqual(#loaded.levels, 2, 'the list')
expectEqual(loaded.levels[2], "cave", 'the second of the list')

-- Left out: values of other kinds in a map. The table given is a map whatever its keys.
expectEqual(files:writeToFile({f = print, node = cc.Node:create(), list = {"a", "b"}}, "left.plist"),
            true, 'a table with values left out')
local left = files:getValueMapFromFile(files:getWritablePath() .. "left.plist")
expectEqual(left.f, nil, 'a function')
expectEqual(left.node, nil, 'a node')
expectEqual(#left.list, 2, 'a list')
expectEqual(files:writeToFile({"first", "second", name = "x"}, "left.plist"), true, 'a map at the top')
expectEqual(files:getValueMapFromFile(files:getWritablePath() .. "left.plist")["1"], "first",
            'its key 1 comes back as text')

-- Every digit a number needs; a number 14 digits hold is written as Lua prints it.
expectEqual(files:writeToFile({id = 123456789012345, sum = 0.1 + 0.2, small = 0.1}, "ids.plist"),
            true, 'numbers')
local ids = files:getValueMapFromFile(files:getWritablePath() .. "ids.plist")
expectEqual(ids.id, "123456789012345", 'all the digits')
expectEqual(tonumber(ids.sum), 0.1 + 0.2, 'the same number')
expectEqual(ids.small, "0.1", 'as Lua prints it')

-- A table's own fields are saved, not what __index answers.
local proxy = setmetatable({}, {__index = {hidden = 1}})
expectEqual(files:writeToFile({proxy = proxy}, "ids.plist"), true, 'a proxy')
expectEqual(next(files:getValueMapFromFile(files:getWritablePath() .. "ids.plist").proxy), nil,
            'by its raw fields')

-- Every character but the zero byte reads back as written.
local odd = "\1\11\31\r\239\191\190\239\191\191"
expectEqual(files:writeToFile({[odd] = odd}, "save.plist"), true, 'control characters')
expectEqual(files:getValueMapFromFile(path)[odd], odd, 'control characters read back')

-- Refused, the file left as it was.
local kept = files:getStringFromFile(path)
local function nested(levels)
  local root = {}
  for _ = 2, levels do root = {inner = root} end
  return root
end
local cycle = {}
cycle.self = cycle
local shared = {string.rep("x", 1024 * 1024)}
for _ = 1, 20 do shared = {a = shared, b = shared} end
local functions = {}
for i = 1, 50000 do functions[i .. ""] = print end
for _ = 1, 14 do functions = {a = functions, b = functions} end
local refused = {
  {name = "a\0b"}, {["a\0b"] = 1}, nested(70), cycle, {best = 1, list = {1, nil, 3}},
  {list = {1, 2, name = "x"}}, {list = {[0] = "z", "a"}}, {list = {"a", [2.5] = "b"}},
  {inventory = {1, print, 3}}, {[2] = "a", ["2"] = "b"}, {[true] = "t"}, {graph = shared},
  {graph = functions},
}
if jit then table.insert(refused, {big = loadstring("return 9007199254740993LL")()}) end
for i, map in ipairs(refused) do
  expectEqual(files:writeToFile(map, "save.plist"), false, 'refused ' .. i)
  expectEqual(files:getStringFromFile(path), kept, 'the save kept after ' .. i)
end
expectEqual(files:writeToFile(nested(64), "deep.plist"), true, '64 levels')
os.exit(0)
