-- wrk script: asks the paths of a file (one a line) in turn, so that a
-- server cannot answer the whole run from one remembered reply. Each wrk
-- thread starts at another place of the list.
--   wrk -s bench/rotate.lua URL -- PATHS_FILE
local paths = {}
local next = 0
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("start", threads)
end

function init(args)
  for line in io.lines(args[1]) do
    if line ~= "" then
      paths[#paths + 1] = line
    end
  end
  next = ((tonumber(start) or 1) * 7919) % #paths
end

function request()
  next = next % #paths + 1
  return wrk.format(nil, paths[next])
end
