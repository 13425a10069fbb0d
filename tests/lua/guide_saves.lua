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

-- Left out: values of other kinds, and the keys of a list other than 1, 2, ...
local list = {"a", "b", extra = "x"}
expectEqual(files:writeToFile({f = print, node = cc.Node:create(), list = list}, "left.plist"), true,
            'a table with values left out')
local left = files:getValueMapFromFile(files:getWritablePath() .. "left.plist")
expectEqual(left.f, nil, 'a function')
expectEqual(left.node, nil, 'a node')
expectEqual(#left.list, 2, 'a list')
expectEqual(left.list.extra, nil, 'a key of a list')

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
local refused = {
  {name = "a\0b"}, {["a\0b"] = 1}, nested(70), cycle, {best = 1, list = {1, nil, 3}},
}
for i, map in ipairs(refused) do
  expectEqual(files:writeToFile(map, "save.plist"), false, 'refused ' .. i)
  expectEqual(files:getStringFromFile(path), kept, 'the save kept after ' .. i)
end
expectEqual(files:writeToFile(nested(64), "deep.plist"), true, '64 levels')
os.exit(0)
