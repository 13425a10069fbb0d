-- Reads each documented mode setter's getter on a new object. Set by the test: ENTRIES, a list
-- of {class = "cc.TableView", setter = "setVerticalFillOrder", value = "1"} read from
-- docs/api/values.md. Leaves FAILURES (one text per setter whose object starts elsewhere, or
-- that has no object or getter to read) and CALLED (the number of getters read).

local objects = dofile(debug.getinfo(1, 'S').source:match('^@(.*/)') .. 'objects.lua')

FAILURES, CALLED = {}, 0
for _, entry in ipairs(ENTRIES) do
  local what = entry.class .. ':' .. entry.setter
  local object = objects.make(entry.class)
  local name = entry.setter:sub(4)
  local getter = object and (object['get' .. name] or object['is' .. name])
  if not getter then
    FAILURES[#FAILURES + 1] = what .. ': no ' .. (object and 'getter' or 'object')
  else
    local value = getter(object)
    CALLED = CALLED + 1
    if value ~= tonumber(entry.value) then
      FAILURES[#FAILURES + 1] = what .. ': a new object starts at ' .. tostring(value) ..
                                ', the reference says ' .. entry.value
    end
  end
end
