-- This script lives only in the pack archive Data\game1.dat. The script list loads it before "main", so a game
-- folder whose pack is broken stops at this line and never starts.
while true do
    Update()
end
