-- Plays the sample game as a player would, from inside "main": it presses the menus' buttons, types a profile
-- name, buys a car, drives one race along the path (firing at opponents straight ahead), looks at the records and
-- quits, then writes what happened to autoplay.txt. Main calls Autoplay() once a pass.

local TARGET_SPEED = 30     -- what the car is held at, in the units GetPlayerSpeed reports
local REACH = 60            -- how far ahead an opponent draws fire
local AIM_WIDTH = 3         -- how far beside the car's line it may be
local STUCK_TIME = 3

local phase = "start"
local wait = 0.5
local held = {}
local firePresses = 0
local stuckFor = 0
local continued = false

local function Button(name)
    SendCommandByName("gamemenu", "button", name)
end

local function Hold(action, on)
    if (held[action] or false) ~= on then
        held[action] = on
        SendCommandByCategory("action_listener", "key_action", action .. (on and ",1" or ",0"))
        if action == "fire" and on then
            firePresses = firePresses + 1
        end
    end
end

local function Tap(action)
    Hold(action, true)
    Hold(action, false)
end

local function ReleaseAll()
    for action, on in pairs(held) do
        if on then
            Hold(action, false)
        end
    end
end

-- The fuel crate beside the first straight: the car slows down as it comes near, takes the flame thrower (the
-- third weapon, one step back from the first), sets the crate alight as it passes and takes its gun again.
local TORCH_NEAR = 45       -- how far before the crate the car slows down
local TORCH_REACH = 8       -- within this, along the road, the flames are aimed at the crate
local TORCH_SPEED = 5
local torch = "ahead"       -- "ahead", "near" (braking), "slow", "done"

local function Torch(x, y, dx, dy)
    local fuel = Game.fx and Game.fx.fuel
    if torch == "done" or fuel == nil then
        return false
    end
    local cx, cy, cz = GetPosition(StringToPointer(fuel))
    local along = (cx - x) * dx + (cy - y) * dy
    if along > TORCH_NEAR then
        return false
    end
    if along < -TORCH_REACH then
        Hold("fire", false)
        Hold("down", false)
        SendCommandByName("jeep", "aim_at", "")
        Tap("next")
        torch = "done"
        return false
    end
    if torch == "ahead" then
        Tap("prev")
        SendCommandByName("jeep", "aim_at", string.format("%.2f,%.2f,%.2f", cx, cy, cz))
        torch = "near"
    end
    -- Braking only until the car is slow: held on, the brake would drive it backwards.
    local speed = GetPlayerSpeed()
    if speed <= TORCH_SPEED + 3 then
        torch = "slow"
    end
    Hold("up", speed < TORCH_SPEED)
    Hold("down", torch == "near" and speed > TORCH_SPEED + 3)
    Hold("fire", along < TORCH_REACH)
    return true
end

-- The flame thrower goes into the third weapon place, paid for like any part; when the money is short, the second
-- gun is sold back for it.
local function FitFlameThrower()
    local setup = { GetCarInfo() }
    local _, price = GetWeaponInfo("firethrower")
    local money = GetMoney()
    if setup[3] ~= "" or price == nil then
        return
    end
    if price > money and setup[2] ~= "" then
        local _, back = GetWeaponInfo(setup[2])
        money, setup[2] = money + (back or 0), ""
    end
    if price <= money then
        setup[3] = "firethrower"
        SetCarInfo(unpack(setup))
        SetMoney(money - price)
    end
end

local function Drive(dt)
    local x, y, z = GetPlayerPosition()
    local dx, dy = GetPlayerDirection()
    if dx == nil then
        return
    end
    local cx, cy = GetClosestLineCenter(x, y, z, 3)
    if cx then
        local tx, ty = cx - x, cy - y
        -- Seen with Z up in this left-handed frame, a target on the car's left gives a negative cross product.
        local err = math.atan2(dx * ty - dy * tx, dx * tx + dy * ty)
        Hold("left", err < -0.05)
        Hold("right", err > 0.05)
    end
    if Torch(x, y, dx, dy) then
        return
    end
    local speed = GetPlayerSpeed()
    Hold("up", speed < TARGET_SPEED)
    if speed < 1 then
        stuckFor = stuckFor + dt
        if stuckFor > STUCK_TIME then
            Tap("recover")
            stuckFor = 0
        end
    else
        stuckFor = 0
    end
    local aim = false
    for _, rival in ipairs(Game.rivals) do
        local rx, ry = GetPosition(rival)
        local px, py = rx - x, ry - y
        local along = px * dx + py * dy
        local beside = math.abs(px * dy - py * dx)
        if along > 2 and along < REACH and beside < AIM_WIDTH then
            aim = true
        end
    end
    Hold("fire", aim)
end

-- What the race's effects reported to "main": the longest bolt in frames, the first health bar given over an
-- opponent, and the health left of the burning crate with the ticks it took burning. (The flare's sightings are
-- the level's own, in its log.)
local function FxReport(out)
    local fx = Game.fx or {}
    for _, name in ipairs({ "bolt_frames", "bolts", "bar_x", "bar_y", "bar_fill", "burn_health", "burn_ticks" }) do
        out:write(string.format("%s %s\n", name, fx[name] or "none"))
    end
end

local function Report()
    local count, saves = GetSaves()
    local slot = -1
    for i = 1, count do
        if saves[i] == GetProfileName() then
            slot = i - 1
            break
        end
    end
    local lap = Game.lapTime and string.format("%d:%02d.%02d", Game.lapTime[1], Game.lapTime[2], Game.lapTime[3])
        or "none"
    local out = io.open("autoplay.txt", "w")
    out:write(string.format("profile %s\nplace %s\nlap %s\nslot %d\nfire %d\nhits %d\ncontinued %s\n",
        GetProfileName(), Game.place or "none", lap, slot, firePresses, Game.hits, tostring(continued)))
    FxReport(out)
    out:close()
end

function Autoplay()
    local dt = GetDeltaTime()
    if phase == "race" then
        if Game.racing then
            Drive(dt)
        elseif Game.races > 0 then
            ReleaseAll()
            phase, wait = "records", 1
        end
        return
    end
    wait = wait - dt
    if wait > 0 then
        return
    end
    wait = 0.3
    if phase == "start" then
        Button("start")
        phase = "profile"
    elseif phase == "profile" then
        local _, saves = GetSaves()
        if saves[1] ~= nil and saves[1] ~= "" then
            continued = true
            Button("continue")
            phase = "slot"
        else
            for _, code in ipairs({ 100, 101, 109, 111 }) do -- "demo"
                SendCommandByCategory("interface", "key", tostring(code))
            end
            phase = "name"
        end
    elseif phase == "slot" then
        Button("slot1")
        phase = "shop"
    elseif phase == "name" then
        Button("ok")
        phase = "shop"
    elseif phase == "shop" then
        Button("auto")
        phase = "buy"
    elseif phase == "buy" then
        FitFlameThrower()
        Button("race")
        phase = "race"
    elseif phase == "records" then
        Report()
        Button("back")
        phase = "quit"
    elseif phase == "quit" then
        Button("quit")
        phase = "done"
    end
end
