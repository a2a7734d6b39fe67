-- The fuel crates: set on fire by the flame thrower, a crate's flame deals it damage every tick until it has
-- burnt down. The health left goes to "main" as "fx" ("burn_health", value) each time it falls.

local health = {}   -- crate -> health left
local crates = {}   -- in the order they came

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            local crate = StringToPointer(params[1])
            health[crate] = 100
            table.insert(crates, crate)
        elseif command == "delete_object" then
            health, crates = {}, {}
        elseif command == "damage" then
            -- A flame's tick does not say whose it is: the first crate still standing takes it.
            local amount = tonumber(params[1]) or 0
            for _, crate in ipairs(crates) do
                if health[crate] > 0 and amount > 0 then
                    health[crate] = math.max(0, health[crate] - amount)
                    SendCommandByName("main", "fx", "burn_health," .. health[crate])
                    break
                end
            end
        end
    end
    Update()
end
