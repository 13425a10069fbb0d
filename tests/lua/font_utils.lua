-- Fonts registered for the rich-text labels, as a game script registers them.
local helper = require 'modules.helper'
local expectEqual = helper.expectEqual

local dejavu = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
local cases = {
  -- alias, arguments after the alias, expected answer
  {'script-plain', {dejavu, 0xffffffff, 18}, true},
  {'script-outline', {dejavu, 0xff00ffff, 24, 2, 2.0}, true},
  {'script-shadow', {dejavu, 0xffffffff, 20, 3, 1.5, 0xff202020, 0, 96}, true},
  {'script-all-nine', {dejavu, 0xffffffff, 16, 1, 1.0, 0xff000000, 0, 12}, true},
  -- Registered once: a second call answers true and changes nothing.
  {'script-plain', {'Fonts/other.ttf', 0xff0000ff, 40, 3}, true},
  -- A missing file: drawn with the fallback face, answered false.
  {'script-missing', {'Fonts/missing.ttf', 0xffffffff, 18}, false},
  {'script-empty', {'', 0xffffffff, 18}, false},
}
for _, case in ipairs(cases) do
  local answer = FontUtils:createFont(case[1], unpack(case[2]))
  expectEqual(answer, case[3], case[1])
end
-- Fewer than four arguments, or more than nine: no form, nothing answered.
expectEqual(FontUtils:createFont('script-short', dejavu, 0xffffffff), nil, 'three arguments')
expectEqual(select('#', FontUtils:createFont('script-long', dejavu, 1, 2, 3, 4, 5, 6, 7, 8)), 0,
            'ten arguments')
FontUtils:setDefaultFontFile(dejavu)
expectEqual(FontUtils:createFont('script-default-file', 'Fonts/missing.ttf', 0xffffffff, 18), false,
            'default file stands in')
FontUtils:removeAllFontCache()
expectEqual(FontUtils:createFont('script-plain', dejavu, 0xffffffff, 18), true, 'kept after removeAll')

os.exit(0)
