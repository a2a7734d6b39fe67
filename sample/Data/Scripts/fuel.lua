-- The fuel crates: set on fire by the flame thrower, a crate's flame deals it damage every tick until it has
-- burnt down. Each crate is told to "main" as "fx" ("fuel", crate), and the health left of a burning crate as
-- "fx" ("burn_health", value) and the ticks it took burning as "fx" ("burn_ticks", count) each time it falls.

local health = {}   -- crate -> health left
local ticks = {}    -- crate -> damage ticks taken while burning
local crates = {}   -- in the order they came
local MAX_CRATES = 16 -- a level has a few: an "add_object" past them is no crate of a race

-- A crate on fire carries the flame's object, named "flame".
local function Burning(crate)
    return PointerToString(FindObject(crate, "flame")) ~= "0"
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            -- Each live crate once, and no more than a level has.
            local crate = StringToPointer(params[1] or "")
            if health[crate] == nil and PointerToString(crate) ~= "0" and #crates < MAX_CRATES then
                health[crate], ticks[crate] = 100, 0
                table.insert(crates, crate)
                SendCommandByName("main", "fx", "fuel," .. params[1])
            end
        elseif command == "delete_object" then
            health, ticks, crates = {}, {}, {}
        elseif command == "damage" then
            -- A damage tick does not say whose it is: the first crate still standing takes it.
            local amount = tonumber(params[1]) or 0
            for _, crate in ipairs(crates) do
                if health[crate] > 0 and amount > 0 then
                    health[crate] = math.max(0, health[crate] - amount)
                    if Burning(crate) then
                        ticks[crate] = ticks[crate] + 1
                        SendCommandByName("main", "fx", "burn_health," .. health[crate])
                        SendCommandByName("main", "fx", "burn_ticks," .. ticks[crate])
                    end
                    break
                end
            end
        end
    end
    Update()
end
