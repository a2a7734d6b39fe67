-- The opponents. Each one's car announces itself with "add_object" and is handed to "main". The opponents share
-- this script, and a "damage" command does not say whose car took it: it is counted against the opponent nearest
-- the player, whose guns and mines are what hits them.

local rivals = {}
-- More than a race has are no opponents' cars: a script that sends "add_object" on and on adds nothing past them.
local MAX_RIVALS = 16

-- An opponent's car once: a live object not known yet. The cars of a race before are gone.
local function Add(text)
    local racer = StringToPointer(text or "")
    if PointerToString(racer) == "0" then
        return false
    end
    local live = {}
    for _, known in ipairs(rivals) do
        if known == racer then
            return false
        end
        if PointerToString(known) ~= "0" then
            table.insert(live, known)
        end
    end
    rivals = live
    if #rivals >= MAX_RIVALS then
        return false
    end
    table.insert(rivals, racer)
    return true
end

local function NearestToPlayer()
    local px, py, pz = GetPlayerPosition()
    local best, bestDistance = nil, nil
    for _, racer in ipairs(rivals) do
        local x, y, z = GetPosition(racer)
        local d = (x - px) ^ 2 + (y - py) ^ 2 + (z - pz) ^ 2
        if bestDistance == nil or d < bestDistance then
            best, bestDistance = racer, d
        end
    end
    return best
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" and Add(params[1]) then
            SendCommandByName("main", "rival", params[1])
            -- The player's mines go off under opponents.
            SendCommandByName("jeep", "rival", params[1])
            SendCommandByName("race_fx", "rival", params[1]) -- its health bar
        elseif command == "damage" then
            local racer = NearestToPlayer()
            if racer then
                DamagePlayer(racer, tonumber(params[1]) or 0)
                SendCommandByName("main", "rival_hit", "")
            end
        end
    end
    Update()
end
