-- Plays the sample game as a player would, from inside "main": it presses the menus' buttons, types a profile
-- name, buys a car, drives one race along the path (firing at opponents straight ahead, driving through the pickups
-- and firing the super weapon once), looks at the records, drives the checkpoint run (a new profile's: it reaches
-- two checkpoints, passes the third by, drives on across the start line and is wrecked there) and quits, then writes
-- what happened to autoplay.txt. A new profile's lap race has three opponents taken out at the start; a continued
-- profile's stops after the first gate and is lost when the gate's time runs out. Main calls Autoplay() once a
-- pass.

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
local minesAtStart = nil    -- the fitted mine's count as the catalogue gives it
local mineTapped = false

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

-- The race's events: pickups the player took and what they did, the super weapon, the checkpoint run and the
-- defeat. The lap race is remembered when it ends, since the checkpoint run that follows starts a new race.
local PICKUP_REACH = 70     -- how far ahead a pickup draws the car off the line
local PICKUP_WIDTH = 48     -- the road's width and more: the pickups lie on both sides, one soon after another
local events = { nitro = false, gloom = false, abilityUp = false, abilityDown = false }
local superBefore, superAfter = nil, nil
local lapResult = nil
local takenInAll = {}       -- pickups the player took by kind, in every race of this run
local racesSeen = 0
local raceClock = 0
local wrecked = false

local function SuperCount()
    local setup = { GetRealCarInfo() }
    return setup[10] or 0
end

-- The pickup to drive through: the nearest one ahead, close to the car's line.
local function PickupTarget(x, y, dx, dy)
    local best, bestAlong = nil, nil
    for _, pickup in pairs(Game.pickups) do
        local px, py = GetPosition(pickup.object)
        local ax, ay = px - x, py - y
        local along = ax * dx + ay * dy
        local beside = math.abs(ax * dy - ay * dx)
        if along > 1 and along < PICKUP_REACH and beside < PICKUP_WIDTH and (bestAlong == nil or along < bestAlong) then
            best, bestAlong = { px, py }, along
        end
    end
    return best
end

-- Watches what the pickups taken so far did to the player's car.
local taken = {}
local mostAbilities = 0
local function WatchPickups()
    local abilities = ActivateAbilities() or 0
    for kind, count in pairs(Game.taken) do
        if (taken[kind] or 0) < count then
            taken[kind] = count
            if kind == "plus" and abilities > 0 then
                events.abilityUp = true
            elseif kind == "minus" and abilities < mostAbilities then
                events.abilityDown = true
            end
        end
    end
    mostAbilities = math.max(mostAbilities, abilities)
    if (Game.taken.speed or 0) > 0 and IsNitro() then
        events.nitro = true
    end
    if (Game.taken.gloom or 0) > 0 and Game.player and IsInGloom(Game.player) then
        events.gloom = true
    end
end

-- Once in the lap race, a few seconds in: the super weapon's key.
local function FireSuper()
    if superBefore == nil and raceClock > 4 then
        superBefore = SuperCount()
        Tap("super")
    elseif superBefore ~= nil and superAfter == nil then
        superAfter = SuperCount()
    end
end

-- Which way the car rolls along its nose: GetPlayerSpeed is the length of its velocity and has no sign, so the way
-- it came since the last pass tells (a pass that moved it too little to tell keeps the last answer). The brake key
-- reverses a car that is not rolling forward, so the car brakes only while it rolls forward. A hard stop leaves it
-- rolling back (it rocks back on its springs, and a long pass carries the brake on past the stop); a brake held
-- then would drive it off backwards, round the lap through the gates and over the line.
local lastX, lastY = nil, nil
local rollingBack = false

local function WatchRolling(x, y, dx, dy)
    if lastX then
        local along = (x - lastX) * dx + (y - lastY) * dy
        if along > 0.01 then
            rollingBack = false
        elseif along < -0.01 then
            rollingBack = true
        end
    end
    lastX, lastY = x, y
end

-- The brake while the car rolls forward faster than `speed`.
local function BrakeAbove(speed)
    Hold("down", not rollingBack and GetPlayerSpeed() > speed)
end

-- The fuel crate beside the first straight: as it comes near, the car takes the flame thrower (the third weapon,
-- one step back from the first), drives up to the crate and stops beside it, aims at it and fires until it burns,
-- then takes its gun again and drives on. Stopping makes it work whatever the frame times: a flame flies only 11
-- to 15 units.
local TORCH_NEAR = 45       -- how near the crate the car turns to it
local TORCH_STAND = 7       -- how near the crate the car stops
local TORCH_REACH = 12      -- within this the flames are aimed at the crate
local TORCH_BURN = 1.5      -- how long the car keeps firing once the crate burns
local TORCH_GIVE_UP = 15    -- seconds after which the car drives on, burning or not
local torch = "ahead"       -- "ahead", "near", "done"
local torchTime, burningFor = 0, 0

local function TorchDone()
    Hold("fire", false)
    Hold("down", false)
    SendCommandByName("jeep", "aim_at", "")
    Tap("next")
    torch = "done"
end

-- While the car sees to the crate: the point to steer for, the crate's.
local function Torch(x, y, dt)
    local fuel = Game.fx and Game.fx.fuel
    if torch == "done" or fuel == nil then
        return nil
    end
    -- A car without the flame thrower (a continued profile's, which cannot pay for it) passes the crate by.
    if ({ GetRealCarInfo() })[3] ~= "firethrower" then
        torch = "done"
        return nil
    end
    local cx, cy, cz = GetPosition(StringToPointer(fuel))
    local distance = math.sqrt((cx - x) ^ 2 + (cy - y) ^ 2)
    if torch == "ahead" then
        if distance > TORCH_NEAR then
            return nil
        end
        Tap("prev")
        SendCommandByName("jeep", "aim_at", string.format("%.2f,%.2f,%.2f", cx, cy, cz))
        torch, torchTime, burningFor = "near", 0, 0
    end
    torchTime = torchTime + dt
    if Game.fx.burn_health ~= nil then
        burningFor = burningFor + dt
    end
    if burningFor >= TORCH_BURN or torchTime >= TORCH_GIVE_UP then
        TorchDone()
        return nil
    end
    -- Slower the nearer the crate.
    local wanted = math.min(10, math.max(0, (distance - TORCH_STAND) * 0.5))
    Hold("up", GetPlayerSpeed() < wanted)
    BrakeAbove(wanted + 2)
    Hold("fire", distance < TORCH_REACH)
    return { cx, cy }
end

-- The weapon chosen stays through a burst: while the trigger is held, the HUD as the race draws it (redrawn each
-- pass from the player's car on a screen of the autoplay's own) shows the ammunition of the weapon last chosen:
-- the flame thrower's by the crate, the gun's after it.
local weaponProbe = nil
local weaponSeen = { flame = {}, gun = {} }

local function WatchWeapon()
    if not held.fire or torch == "ahead" then
        return
    end
    weaponProbe = weaponProbe or CreateInterface("hud", 0)
    UpdateGameInterface(weaponProbe)
    local seen = torch == "near" and weaponSeen.flame or weaponSeen.gun
    seen[GetCursor(weaponProbe) or "none"] = true
end

local function ReportWeapon(out)
    for _, kind in ipairs({ "flame", "gun" }) do
        local names = {}
        for name in pairs(weaponSeen[kind]) do
            names[#names + 1] = name
        end
        table.sort(names)
        out:write(string.format("weapon_%s %s\n", kind, #names > 0 and table.concat(names, ",") or "none"))
    end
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

-- The race line's nodes, read once a race: where GetClosestLineCenter finds no node near the car (a car gone 20
-- units off the line for a pickup), the car steers for the node a few ahead of the nearest.
local lineNodes = nil

-- GetSplineLineCount answers 1 whatever the path: the nodes are walked until the ring comes back to the first.
local function ReadLine()
    lineNodes = {}
    local fx, fy = GetSplineLinePoint(0)
    if fx == nil then
        return
    end
    lineNodes[1] = { fx, fy }
    for n = 1, 5000 do
        local lx, ly = GetSplineLinePoint(n)
        if lx == nil or (lx == fx and ly == fy) then
            break
        end
        lineNodes[#lineNodes + 1] = { lx, ly }
    end
end

local function LineTarget(x, y, z)
    local cx, cy = GetClosestLineCenter(x, y, z, 3)
    if cx or not lineNodes or #lineNodes == 0 then
        return cx, cy
    end
    local nearest, best = 1, nil
    for i, node in ipairs(lineNodes) do
        local d = (node[1] - x) ^ 2 + (node[2] - y) ^ 2
        if best == nil or d < best then
            nearest, best = i, d
        end
    end
    -- Three nodes on: the race runs along each node's prev, against the order GetSplineLinePoint counts in.
    local ahead = lineNodes[(nearest - 4) % #lineNodes + 1]
    return ahead[1], ahead[2]
end

-- In the checkpoint run, the next flag once it lies ahead: it comes before the pickups. The third flag is passed
-- by on its outer side, out of its reach, so that the run goes on to the start line unfinished.
local FLAG_REACH = 100
local FLAGS_TAKEN = 2
local FLAG_MISS = 26        -- beyond the flag's reach of 15
local function FlagTarget(x, y, dx, dy)
    if Game.kind ~= "run" then
        return nil
    end
    local fx, fy = GetCheckPointInfo(#CheckpointRun.reached)
    if not fx or (fx == 0 and fy == 0) then
        return nil
    end
    local along = (fx - x) * dx + (fy - y) * dy
    if along > -10 and along < FLAG_REACH then
        if #CheckpointRun.reached >= FLAGS_TAKEN then
            -- Outwards: the side away from the middle of the lap, where nothing stands.
            local side = fy > 0 and 1 or -1
            return { fx, fy + side * FLAG_MISS }
        end
        return along > 0 and { fx, fy } or nil
    end
end

local PICKUP_SPEED = 22     -- what the car slows to while it turns off the line for a pickup

-- The run's car, back on the start straight after its flags, waits short of the start line while a gate's clock
-- runs, and crosses once it has run out: a run lost there must not enter the lap driven after the loss. (The run
-- has no gates: it crosses at once.)
local LINE_X, GRID_X = 173, 222

local function WaitingAtTheLine(x, y)
    local m, s, h = GetCheckpointTime()
    return Game.kind == "run" and #CheckpointRun.reached >= FLAGS_TAKEN and GetCurrentRound() == 1
        and y < -120 and x > LINE_X and x < GRID_X and (m or 0) + (s or 0) + (h or 0) > 0
end

-- A lost race: the continued profile's lap race stops once the first gate is passed, and three opponents are
-- taken out then, so that the time to reach the next gate is what runs out. The race must then end by itself on the
-- results screen, saying why it was lost; lostAfter is how long that took.
local lostAt, lostAfter = nil, nil

local function Losing()
    return continued and Game.kind == "lap"
end

-- True while the car waits for the gate's time to run out.
local function Stalling()
    if not Losing() then
        return false
    end
    local m, s, h = GetCheckpointTime()
    return (m or 0) + (s or 0) + (h or 0) > 0 or lostAt ~= nil
end

local function WatchLoss()
    if lostAt == nil and Game.over and not Game.place and not Game.defeated then
        lostAt = raceClock
    end
end

-- A new profile's lap race is raced against two opponents: three are taken out of the race once the cars are let
-- go, so that the lap driven with its detours (the pickups, the crate) still earns a place and a best time before
-- three others finish.
local RIVALS_OUT = 3
local rivalsOut = false

local function TakeRivalsOut()
    if rivalsOut or Game.kind ~= "lap" or not IsRaceStarted() or (continued and not Stalling()) then
        return
    end
    for i = 1, RIVALS_OUT do
        if Game.rivals[i] then
            KillPlayer(Game.rivals[i])
        end
    end
    rivalsOut = true
end

local function Drive(dt)
    local x, y, z = GetPlayerPosition()
    local dx, dy = GetPlayerDirection()
    if dx == nil then
        return
    end
    WatchRolling(x, y, dx, dy)
    if lineNodes == nil then
        ReadLine()
    end
    local cx, cy = LineTarget(x, y, z)
    local target = Torch(x, y, dt) or FlagTarget(x, y, dx, dy)
    local pickup = target == nil and PickupTarget(x, y, dx, dy)
    target = target or pickup
    if target then
        cx, cy = target[1], target[2]
    end
    if cx then
        local tx, ty = cx - x, cy - y
        -- Seen with Z up in this left-handed frame, a target on the car's left gives a negative cross product.
        local err = math.atan2(dx * ty - dy * tx, dx * tx + dy * ty)
        Hold("left", err < -0.05)
        Hold("right", err > 0.05)
    else
        Hold("left", false)
        Hold("right", false)
    end
    if torch == "near" then
        return
    end
    if Stalling() or WaitingAtTheLine(x, y) then
        Hold("up", false)
        BrakeAbove(1)
        Hold("fire", false)
        return
    end
    -- Turning off the line for a pickup the car slows down, braking if it must: the pickups lie on both sides of
    -- the road, one soon after another.
    local speed = GetPlayerSpeed()
    Hold("up", speed < (pickup and PICKUP_SPEED or TARGET_SPEED))
    Hold("down", pickup and speed > PICKUP_SPEED + 4 or false)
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

-- In the garage, before Auto: Weapon pressed round the weapons on offer twice. Each round buys every weapon
-- offered once (the press after it sells it back) and ends on the weapon the car came with, the money as it was;
-- the second round buys the weapons sold in the first again, in the same order.
local weaponRound = nil     -- offered, first weapon, money before and after, the weapons bought in turn

-- Presses Weapon once a step, noting what the last press bought; true once both rounds are over.
local function WeaponRound()
    local fitted = ({ GetCarInfo() })[1]
    if weaponRound == nil then
        -- The names on offer leave out the weapons fitted; a new or continued car has only its first.
        weaponRound = { offered = GetWeaponNames() + 1, first = fitted, money = GetMoney(), bought = {} }
    else
        table.insert(weaponRound.bought, fitted)
    end
    if #weaponRound.bought == 2 * weaponRound.offered then
        weaponRound.moneyAfter = GetMoney()
        return true
    end
    Button("weapon")
    return false
end

local function ReportWeaponRound(out)
    local r = weaponRound or { offered = 0, bought = {} }
    local rounds, named = { {}, {} }, true
    for i, name in ipairs(r.bought) do
        table.insert(rounds[i <= r.offered and 1 or 2], name)
        named = named and (GetWeaponInfo(name) or "") ~= ""
    end
    local function List(names)
        return #names > 0 and table.concat(names, ",") or "none"
    end
    out:write(string.format("weapons_offered %d\nweapon_first %s\nweapon_round1 %s\nweapon_round2 %s\n", r.offered,
        r.first or "none", List(rounds[1]), List(rounds[2])))
    out:write(string.format("weapons_named %s\nweapon_money_kept %s\n", tostring(named),
        tostring(r.money ~= nil and r.moneyAfter == r.money)))
end

-- Once the cars are let go, one mine is dropped on the road.
local function DropMine()
    if mineTapped or not Game.startClock then
        return
    end
    local setup = { GetRealCarInfo() }
    local _, _, _, _, _, count = GetMineInfo(setup[11])
    minesAtStart = count
    Tap("mine")
    mineTapped = true
end

-- The intro film is skipped, then the options screen visited: the sound volume goes one step down and "fire" moves to the key F. The
-- input task's report of the released key is made here as the input task makes it ("key_assign" to the
-- interface scripts). Then the keys are saved and the screen left.
local NEW_FIRE_KEY = "F"
local optionsStep = "intro"
local fireKey = "none"
-- Each step's commands go through two or three scripts before the screen shows their effect, one pass each: a
-- step waits for some passes besides the time, so that a slow machine's long passes do not outrun them.
local STEP_PASSES = 6
local passes, stepPass = 0, 0

local function OptionsButton(name)
    SendCommandByName("options", "button", name)
end

local function KeyOf(text)
    local count, keys, texts = GetActionNames()
    for i = 1, count do
        if texts[i] == text then
            return i, keys[i]
        end
    end
end

local function OptionsStep()
    if optionsStep == "intro" then
        -- The intro film has played its first frames: a key skips it, as the input task reports one.
        SendCommandByName("main", "any_key", "")
        optionsStep = "open"
    elseif optionsStep == "open" then
        Button("options")
        optionsStep = "sound"
    elseif optionsStep == "sound" then
        OptionsButton("sound_down")
        optionsStep = "key"
    elseif optionsStep == "key" then
        OptionsButton("key" .. (KeyOf("Fire") or 0))
        optionsStep = "assign"
    elseif optionsStep == "assign" then
        SendCommandByCategory("interface", "key_assign", NEW_FIRE_KEY .. ",false")
        optionsStep = "save"
    elseif optionsStep == "save" then
        OptionsButton("save")
        optionsStep = "back"
    elseif optionsStep == "back" then
        local _, key = KeyOf("Fire")
        fireKey = key or "none"
        OptionsButton("back")
        optionsStep = "closing"
    elseif optionsStep == "closing" then
        -- The main menu is back before the first button of the game is pressed.
        optionsStep = "done"
    end
end

-- In the race the view key is pressed three times, a second apart; before each press the eye's distance from
-- the car is taken, so that the three views can be told apart.
local viewTimes = { 3, 4.5, 6 }
local viewDistances = {}
local raceTime = 0

local function ViewStep(dt)
    raceTime = raceTime + dt
    local n = #viewDistances + 1
    if viewTimes[n] and raceTime >= viewTimes[n] then
        local ex, ey, ez = GetCameraPositions()
        local x, y, z = GetPlayerPosition()
        if ex and x then
            viewDistances[n] = math.sqrt((ex - x) ^ 2 + (ey - y) ^ 2 + (ez - z) ^ 2)
        else
            viewDistances[n] = -1
        end
        Tap("camera")
    end
end

local function ReportOptions(out)
    local views = {}
    for i, d in ipairs(viewDistances) do
        views[i] = string.format("%.1f", d)
    end
    out:write(string.format("sound %.2f\nfirekey %s\nviews %s\n", GetSoundVolume(), fireKey,
        #views > 0 and table.concat(views, "/") or "none"))
end

-- What the race's effects reported to "main": the longest bolt in frames, the first health bar given over an
-- opponent, and the health left of the burning crate with the ticks it took burning. (The flare's sightings are
-- the level's own, in its log.)
local function FxReport(out)
    local fx = Game.fx or {}
    for _, name in ipairs({ "bolt_frames", "bolts", "bar_x", "bar_y", "bar_fill", "burn_health", "burn_ticks" }) do
        out:write(string.format("%s %s\n", name, fx[name] or "none"))
    end
    -- The race map: where the player's dot stood first on the map's picture, and how far each car's dot travelled.
    for _, name in ipairs({ "map_start_x", "map_start_y", "map_dot0", "map_dot1", "map_dot2", "map_dot3", "map_dot4",
        "map_dot5" }) do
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
    local result = lapResult or {}
    local lap = result.lap and string.format("%d:%02d.%02d", result.lap[1], result.lap[2], result.lap[3])
        or "none"
    local out = io.open("autoplay.txt", "w")
    out:write(string.format("profile %s\nplace %s\nlap %s\nslot %d\nfire %d\nhits %d\ncontinued %s\n",
        GetProfileName(), result.place or "none", lap, slot, firePresses, Game.hits, tostring(continued)))
    -- The lap race's results screen, the mines and the race clock at the start.
    local r = result.screen or {}
    local function Word(text)
        return (text == nil or text == "") and "none" or text
    end
    out:write(string.format("result_place %s\nresult_lap %s\nresult_points %s\nresult_money %s\nresult_outcome %s\n",
        Word(r.place), Word(r.lap), tostring(r.points), tostring(r.money), Word(r.outcome)))
    out:write(string.format("mines_fitted %s\nmines_dropped %d\n", tostring(minesAtStart), Game.minesDropped))
    local c = result.startClock or {}
    out:write(string.format("start_clock %s:%s.%s\n", tostring(c[1]), tostring(c[2]), tostring(c[3])))
    for _, kind in ipairs({ "repair", "speed", "brake", "plus", "minus", "gloom" }) do
        out:write(string.format("taken_%s %d\n", kind, takenInAll[kind] or 0))
    end
    out:write(string.format("nitro %s\ngloom %s\nability_up %s\nability_down %s\n", tostring(events.nitro),
        tostring(events.gloom), tostring(events.abilityUp), tostring(events.abilityDown)))
    out:write(string.format("super_before %d\nsuper_after %d\n", superBefore or -1, superAfter or -1))
    local reached = table.concat(CheckpointRun.reached, ",")
    out:write(string.format("run_reached %s\nrun_added %d\nrun_place %s\ndefeat %s\n",
        reached ~= "" and reached or "none", CheckpointRun.added, Game.kind == "run" and (Game.place or "none")
        or "none", tostring(Game.defeated)))
    out:write(string.format("lost_after %s\n", lostAfter and string.format("%.1f", lostAfter) or "none"))
    ReportOptions(out)
    FxReport(out)
    ReportWeaponRound(out)
    ReportWeapon(out)
    out:close()
end

function Autoplay()
    local dt = GetDeltaTime()
    if phase == "race" then
        if Game.racing then
            raceClock = raceClock + dt
            Drive(dt)
            ViewStep(dt)
            DropMine()
            WatchPickups()
            WatchLoss()
            TakeRivalsOut()
            WatchWeapon()
            if Game.kind == "lap" then
                FireSuper()
            elseif not wrecked and #CheckpointRun.reached >= FLAGS_TAKEN and GetCurrentRound() > 1 then
                -- The run, unfinished, ends in a wreck once its lap is driven: the racer itself announces the defeat.
                SendCommandByName("jeep", "damage", "1000000")
                wrecked = true
            end
        elseif Game.races > racesSeen then
            racesSeen = Game.races
            if Game.kind == "lap" then
                lapResult = { place = Game.place, lap = Game.lapTime, screen = Game.result, startClock = Game.startClock }
                lostAfter = lostAt and raceClock - lostAt
            end
            for kind, count in pairs(Game.taken) do
                takenInAll[kind] = (takenInAll[kind] or 0) + count
            end
            ReleaseAll()
            raceClock, taken, mostAbilities, lineNodes = 0, {}, 0, nil
            lastX, lastY, rollingBack = nil, nil, false
            phase, wait = "results", 1
        end
        return
    end
    wait = wait - dt
    if wait > 0 then
        return
    end
    if optionsStep ~= "done" then
        passes = passes + 1
        if passes - stepPass >= STEP_PASSES then
            wait, stepPass = 0.3, passes
            OptionsStep()
        end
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
            Button("new")
            for _, code in ipairs({ 100, 32, 101, 109, 111 }) do -- "demo", and a space the name refuses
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
        if WeaponRound() then
            Button("auto")
            phase = "super"
        end
    elseif phase == "super" then
        -- A continued profile's car has no super weapon: the shop fits one charge.
        if ({ GetCarInfo() })[10] == 0 then
            Button("super")
        end
        phase = "buy"
    elseif phase == "buy" then
        FitFlameThrower()
        Button("race")
        phase = "race"
    elseif phase == "results" then
        SendCommandByName("results", "button", "continue")
        phase, wait = "records", 1
    elseif phase == "records" then
        Report()
        Button("back")
        phase = (Game.kind == "run" or continued) and "quit" or "run"
    elseif phase == "run" then
        -- The checkpoint run, on the profile just saved.
        Button("run")
        phase = "run_profile"
    elseif phase == "run_profile" then
        Button("continue")
        phase = "run_slot"
    elseif phase == "run_slot" then
        Button("slot1")
        phase = "run_shop"
    elseif phase == "run_shop" then
        Button("race")
        phase = "race"
    elseif phase == "quit" then
        Button("quit")
        phase = "done"
    end
end

-- Some seconds into the first race (its load counted among them), a line on standard output tells the test that a
-- race is under way: the test may end the program there (SIGTERM) and check that the settings written are the
-- player's own.
local playOnePass = Autoplay
local racingFor = 0
function Autoplay()
    playOnePass()
    if racingFor < 5 and Game.racing then
        racingFor = racingFor + GetDeltaTime()
        if racingFor >= 5 then
            -- Flushed: the test reads the line while the program runs, through a pipe.
            io.stdout:write("autoplay: racing\n")
            io.stdout:flush()
        end
    end
end

-- The race's world steps at most a twentieth of a second a pass (the physics; the camera a tenth), while its clocks
-- (the countdown, the race's three minutes, the gates' 45 seconds, this script's waits) take the whole frame time: on
-- a machine whose passes are longer the cars crawl against the clocks and the race is lost on time. The autoplay
-- holds the game's time to the world's step by the time scale, set each pass from the length of the pass before, so
-- that it plays the same game at any speed of the machine; where the passes are short enough the scale stays 1.
local PACE = 0.04           -- game time a pass at most: short of the world's step, since the next pass may be longer
local unpacedPass = Autoplay
function Autoplay()
    unpacedPass()
    local scale, dt = GetTemp(), GetDeltaTime()
    if scale > 0 and dt > 0 then
        SetTemp(math.min(1, PACE * scale / dt))
    end
end
