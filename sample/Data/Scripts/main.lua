-- The sample game's conductor. It starts the menus, runs a race when the menu asks for one, ends it, pays the
-- rewards and saves the profile. The menus live in "gamemenu", the race HUD in "game_interface", the player's car
-- in "jeep" and the opponents in "rival".

-- What the race looks like from outside; an autoplay script (Data\Scripts\autoplay.lua) reads it.
Game = {
    racing = false,
    rivals = {},        -- the opponents' racers, as "rival" announced them
    hits = 0,           -- damage the opponents took this run
    place = nil,        -- "1st", "2nd", "3rd" once the player holds a place
    over = false,       -- the player has finished or lost
    lapTime = nil,      -- minutes, seconds, hundredths of the first lap, once driven
    races = 0,          -- races ended this run
    result = nil,       -- what the results screen showed: place, lap, points, money, outcome
    loadTime = nil,     -- the frame time of the load, which the race did not count
    startClock = nil,   -- the lap clock (minutes, seconds, hundredths) when the cars were let go
    minesDropped = 0,   -- mines the player's car dropped this run
    elapsed = 0,        -- game time since the start, in seconds
}

-- The race kind ("lap" or "run", the checkpoint run), the pickups on the road by handle with their kind, the
-- pickups the player took by kind, and whether the racer's own defeat ended the race.
Game.kind, Game.pickups, Game.taken, Game.defeated = "lap", {}, {}, false
dofile("Data\\Scripts\\checkpoint_run.lua")

local REWARDS = { ["1st"] = { 30, 300 }, ["2nd"] = { 20, 200 }, ["3rd"] = { 10, 100 } }
local END_DELAY = 3
-- The checkpoint run is no lap race: more laps than anyone drives in its time, so that crossing the line neither
-- finishes it nor lets three opponents finish first.
local RUN_LAPS = 99

local hud = nil
local results = nil     -- the results screen; its script "results" fills it
local raceEndsAt = nil
local endMessage = nil  -- the race's closing message once the time is up, the car wrecked or the race given up
local lostAtGate = false -- the time to reach the next checkpoint gate ran out
local COUNTDOWN = 3
local countdown = nil   -- seconds before the cars are let go
local levelTime = nil   -- the race's time limit, which runs from the moment the cars are let go
local loadPass = false  -- the next pass's frame time is the load's, which the race must not count

local function Send(script, command, params)
    SendCommandByName(script, command, params or "")
end

-- What the other scripts tell is kept only as far as the game means it, so that no script's commands grow these
-- tables without end: the names the race's effects report (script "race_fx" and the fuel crates), the pickups'
-- kinds (script "race_bonus"), and at most as many pickups and opponents as a race has, each a live object once.
local FX_NAMES = { fuel = true, burn_health = true, burn_ticks = true, bolts = true, bolt_frames = true,
    bar_x = true, bar_y = true, bar_fill = true, map_start_x = true, map_start_y = true }
for i = 0, 5 do
    FX_NAMES["map_dot" .. i] = true
end
local PICKUP_KINDS = { repair = true, speed = true, brake = true, minus = true, plus = true, gloom = true }
local MAX_PICKUPS, MAX_RIVALS = 64, 16

-- The object a handle's text names, and its own text; nothing for one that names no live object.
local function LiveHandle(text)
    local object = StringToPointer(text or "")
    local key = PointerToString(object)
    if key == "0" then
        return nil
    end
    return object, key
end

local function Count(t)
    local n = 0
    for _ in pairs(t) do
        n = n + 1
    end
    return n
end

local function AddRival(text)
    local racer = LiveHandle(text)
    if racer == nil or #Game.rivals >= MAX_RIVALS then
        return
    end
    for _, known in ipairs(Game.rivals) do
        if known == racer then
            return
        end
    end
    table.insert(Game.rivals, racer)
end

local function StartRace(kind)
    ClearGameData()
    Game.pickups = {}
    -- The player races for the Ferrane side; the level puts the computer cars on the other.
    SetPlayerType(false)
    SetMaxAbilityCount(3)
    SetLevelTransportCount(0)
    SetNumRounds(kind == "run" and RUN_LAPS or 1)
    SetRoundTime(0)
    SetDifficult(false)
    -- The run is raced in single mode, which leaves the level's checkpoint gates out: their clock would end the run
    -- beside the run's own.
    if not InitLevel("level1", kind == "run", false) then
        DeleteLevel()
        Send("gamemenu", "race_failed")
        return
    end
    if kind == "run" and not CheckpointRun.Load() then
        ClearBonuses()
        DeleteLevel()
        Send("gamemenu", "run_refused")
        return
    end
    if hud == nil then
        hud = CreateInterface("hud", 0)
        Send("gamemenu", "hud", PointerToString(hud))
    end
    ActivateInterface(hud)
    Send("game_interface", "race_kind", kind)
    Game.racing, Game.rivals, Game.place, Game.lapTime, Game.over = true, {}, nil, nil, false
    Game.kind, Game.defeated, Game.taken = kind, false, {}
    raceEndsAt = nil
    endMessage = nil
    lostAtGate = false
    StartLevel()
    -- The three rewarded places finish the race; only three others ahead of the player lose it.
    SetPlaceToFinish(2)
    -- The chase camera has no field of view until a script gives it one: the level's first view's.
    SetFOV(GetFov1())
    levelTime = 180
    SetLevelTime(levelTime)
    -- The race has a track of its own, played once; the theme comes back when it ends or the race does. It plays
    -- at the player's music volume: the track itself is mixed to sit beside the engine and the guns, since
    -- SetMusicVolume would change the setting that config.cfg keeps.
    PlayMusicNoLoop("race.ogg")
    -- The brightness setting lights the race: its default 0.5 gives the renderer's own coefficient, 2.
    if GetBrightness() > 0 then
        SetLightCoeff(4 * GetBrightness())
    end
    SetLevelStarted(true)
    SetActions(true)
    if kind == "run" then
        levelTime = CheckpointRun.Start()
    end
    -- The cars wait for the countdown; the race clock starts when they are let go.
    LockPlayers(true)
    countdown = COUNTDOWN
    Send("game_interface", "show_message", "count" .. COUNTDOWN)
    loadPass = true
end

-- How the race ended, as the results screen says it: finished, or why it was lost or left.
local function Outcome()
    if Game.place then
        return "finish!"
    elseif lostAtGate then
        return "lost_checkpoint"
    elseif endMessage == "timeout!" then
        return "lost_time"
    elseif endMessage then
        return endMessage
    end
    -- The level said "lost!" without a place or a gate's time-out: three other cars finished first.
    return "lost_places"
end

local function EndRace()
    if not Game.racing then
        return
    end
    Game.racing = false
    local outcome = Outcome()
    -- Only a finished race enters its lap: a lap driven after the race was lost is no result.
    if outcome == "finish!" and GetCurrentRound() > GetRoundsNumber() then
        local count, laps = UpdateRoundsTime()
        Game.lapTime = { laps[1], laps[2], laps[3] }
        CheckPlayerRecords(1)
        SaveScore()
    end
    local reward = REWARDS[Game.place or ""]
    if reward then
        SetPoints(GetPoints() + reward[1])
        SetMoney(GetMoney() + reward[2])
    end
    -- The results screen shows how the race ended before the records.
    local t = Game.lapTime
    local lap = t and string.format("%d:%02d.%02d", t[1], t[2], t[3]) or ""
    Game.result = { place = Game.place or "", lap = lap, points = reward and reward[1] or 0,
        money = reward and reward[2] or 0, outcome = outcome }
    SetNumRacesPassed(GetNumRacesPassed() + 1)
    SetActions(false)
    ClearBonuses()
    StopLevel()
    DeleteLevel()
    DeactivateInterface(hud)
    PlayMusic("theme.ogg")
    Send("game_interface", "hud_off")
    -- The mines left on the road go with the level.
    Send("jeep", "race_over")
    SaveGame()
    Game.races = Game.races + 1
    if results == nil then
        results = CreateInterface("results", 0)
    end
    ActivateInterface(results)
    Send("results", "show", string.format("%s,%s,%d,%d,%s", Game.result.place, lap, Game.result.points,
        Game.result.money, outcome))
end

-- No default camera: it would take render layer 19, and with it the cars' layer 20, from the race's chase camera.
-- The sample shows no 3D objects in its menus that would need one.
-- The menu screen's script is "gamemenu": activating the screen starts it. Every screen takes layer 0: the
-- engine draws the fonts' texts one layer above it and the mouse cursor five above, so both stay on top.
local function ShowMenu()
    PlayMusic("theme.ogg")
    ActivateInterface(CreateInterface("menu", 0))
end

-- The intro film comes first (script "intro"); the menu shows when it is over ("intro_over"). Without the film
-- the menu shows at once.
local intro = nil
if IsFileExists("Data\\Video\\intro.avi") then
    intro = CreateInterface("intro", 0)
    ActivateInterface(intro)
else
    ShowMenu()
end

if IsFileExists("Data\\Scripts\\autoplay.lua") then
    dofile("Data\\Scripts\\autoplay.lua")
end

-- Counts the cars down at the start on the HUD, then lets them go and starts the race clock.
local function CountDown(dt)
    local before = math.ceil(countdown)
    countdown = countdown - dt
    -- The level's clock runs down from the race's start; the countdown holds it at the whole time.
    SetLevelTime(levelTime)
    if countdown <= 0 then
        countdown = nil
        LockPlayers(false)
        SetUpdateTime(true)
        Game.startClock = { GetTime() }
        Send("game_interface", "show_message", "go!")
    elseif math.ceil(countdown) ~= before then
        Send("game_interface", "show_message", "count" .. math.ceil(countdown))
    end
end

while true do
    -- The first pass after the race's first drawn frame: what the timer measured is the load, not the race.
    if loadPass and Game.racing then
        Game.loadTime = GetDeltaTime()
        ClearTimer()
        loadPass = false
    end
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "start_race" then
            StartRace(params[1] == "run" and "run" or "lap")
        elseif command == "level_failed" and Game.racing and endMessage == nil then
            -- The HUD says the time is up before the results do.
            endMessage = "timeout!"
            Send("game_interface", "show_message", endMessage)
            raceEndsAt = Game.elapsed + END_DELAY
        elseif command == "abort" then
            -- Leaving a race already lost or finished does not undo its outcome.
            if not Game.over then
                endMessage = endMessage or "given_up"
            end
            EndRace()
        elseif command == "checkpoint_timeout" and Game.racing then
            -- The HUD heard that the time to the next gate ran out; the level itself says "lost!".
            lostAtGate = true
        elseif command == "player_dead" then
            -- Every wrecked racer says so. The player's own wreck ends the race when its racer announces its
            -- defeat ("defeat", a few seconds later).
            if Game.racing and IsPlayerDead() then
                Game.over = true
                endMessage = endMessage or "proigrish!"
            end
        elseif command == "defeat" then
            Game.defeated = true
            endMessage = endMessage or "proigrish!"
            EndRace()
        elseif command == "player" then
            Game.player = StringToPointer(params[1])
        elseif command == "pickup_placed" then
            local object, key = LiveHandle(params[1])
            if object and PICKUP_KINDS[params[2]] and (Game.pickups[key] or Count(Game.pickups) < MAX_PICKUPS) then
                Game.pickups[key] = { object = object, kind = params[2] }
            end
        elseif command == "pickup_taken" then
            local _, key = LiveHandle(params[1])
            if key then
                Game.pickups[key] = nil
            end
            if params[3] == "player" and PICKUP_KINDS[params[2]] then
                Game.taken[params[2]] = (Game.taken[params[2]] or 0) + 1
            end
        elseif command == "race_over" then
            -- The player's result is settled ("finish!" or "lost!"): the HUD shows it, then the results do. A
            -- wrecked car's race ends with its racer's "defeat" instead.
            Game.over = true
            if not IsPlayerDead() then
                raceEndsAt = raceEndsAt or Game.elapsed + END_DELAY
            end
        elseif command == "place" then
            Game.place = params[1]
        elseif command == "rival" then
            AddRival(params[1])
        elseif command == "rival_hit" then
            Game.hits = Game.hits + 1
        elseif command == "mine_dropped" then
            Game.minesDropped = Game.minesDropped + 1
        elseif command == "any_key" and intro then
            Send("intro", "skip")
        elseif command == "intro_over" and intro then
            -- The film's button covers the screen: left current, it would take every later press.
            DeselectCurrentButton(intro)
            DeactivateInterface(intro)
            intro = nil
            ShowMenu()
        elseif command == "stop_music" and Game.racing then
            PlayMusic("theme.ogg")
        -- What the race's effects saw (script "race_fx" and the fuel crates): bolts, the flare, health bars, fire.
        elseif command == "fx" and FX_NAMES[params[1]] then
            Game.fx = Game.fx or {}
            Game.fx[params[1]] = params[2]
        end
    end
    Game.elapsed = Game.elapsed + GetDeltaTime()
    if Game.racing and countdown then
        CountDown(GetDeltaTime())
    end
    if Game.racing then
        if raceEndsAt == nil and GetCurrentRound() > GetRoundsNumber() then
            raceEndsAt = Game.elapsed + END_DELAY
        end
        if raceEndsAt and Game.elapsed >= raceEndsAt then
            EndRace()
        end
        if Game.racing and Game.kind == "run" and countdown == nil and CheckpointRun.Update(GetDeltaTime()) then
            Game.place = "1st"
            EndRace()
        end
    end
    if Autoplay then
        Autoplay()
    end
    Update()
end
