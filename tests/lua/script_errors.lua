-- Errors inside protected calls stay inside them; the run goes on.
local ok, message = pcall(error, 'contained')
assert(not ok and message == 'contained')

-- A handler of the scripts' own catches errors that the host runs.
local caught
local runnerHandler = __G__TRACKBACK__
__G__TRACKBACK__ = function(message) caught = message return message end
local handled = pcall(function() error('inside') end)
assert(not handled)
__G__TRACKBACK__ = runnerHandler

-- The silent print of the host is replaced by the runner's, which writes its line.
print('script_errors', 1, true, nil)
os.exit(0)
