-- A module found by the host's loader through the file layer.
local helper = {}

function helper.expectEqual(actual, expected, what)
  if actual ~= expected then
    error(string.format('%s: expected %s, got %s', what or 'value', tostring(expected),
                        tostring(actual)), 2)
  end
end

return helper
