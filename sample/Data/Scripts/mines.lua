-- The player's mines on the road, run by the player's car ("jeep" loads this file). The car says where it dropped
-- one ("mine_dropped" x, y, z, kind); a mine arms after a second, blinks while it lies, and the first opponent
-- that comes near sets it off and takes its damage (the mine's fourth number, times ten).

local ARM_TIME = 1
local BLINK = 0.5
local REACH = 4
-- The road holds no more of the player's mines than this (a car carries a few), and a race no more opponents: what
-- the commands say past them is dropped, so that no script's commands grow the lists without end.
local MAX_LAID = 32
local MAX_RIVALS = 16

Mines = { laid = {}, rivals = {}, clock = 0 }

-- A new race: the road is clear and the opponents are announced again.
function Mines.Reset()
    Mines.laid, Mines.rivals = {}, {}
end

function Mines.AddRival(racer)
    if PointerToString(racer) == "0" or #Mines.rivals >= MAX_RIVALS then
        return
    end
    for _, known in ipairs(Mines.rivals) do
        if known == racer then
            return
        end
    end
    table.insert(Mines.rivals, racer)
end

function Mines.Drop(x, y, z, kind)
    if #Mines.laid >= MAX_LAID then
        return
    end
    local _, _, _, _, power = GetMineInfo(kind)
    table.insert(Mines.laid, { x = x, y = y, z = z, armsAt = Mines.clock + ARM_TIME, blinkAt = Mines.clock,
        damage = (tonumber(power) or 1) * 10 })
    SendCommandByName("main", "mine_dropped", kind)
end

-- The first armed mine an opponent is near goes off under it; the others blink.
function Mines.Update(dt)
    Mines.clock = Mines.clock + dt
    for i = #Mines.laid, 1, -1 do
        local m = Mines.laid[i]
        if Mines.clock >= m.armsAt then
            for _, racer in ipairs(Mines.rivals) do
                local x, y, z = GetPosition(racer)
                if x and (x - m.x) ^ 2 + (y - m.y) ^ 2 + (z - m.z) ^ 2 < REACH * REACH then
                    Explosion("sparks4red", m.x, m.y, m.z)
                    DamagePlayer(racer, m.damage)
                    SendCommandByName("main", "rival_hit", "")
                    table.remove(Mines.laid, i)
                    m = nil
                    break
                end
            end
        end
        if m and Mines.clock >= m.blinkAt then
            Explosion("sparks", m.x, m.y, m.z)
            m.blinkAt = Mines.clock + BLINK
        end
    end
end
