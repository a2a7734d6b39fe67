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
    elapsed = 0,        -- game time since the start, in seconds
}

-- The race kind ("lap" or "run", the checkpoint run), the pickups on the road by handle with their kind, the
-- pickups the player took by kind, and whether the racer's own defeat ended the race.
Game.kind, Game.pickups, Game.taken, Game.defeated = "lap", {}, {}, false
dofile("Data\\Scripts\\checkpoint_run.lua")

local REWARDS = { ["1st"] = { 30, 300 }, ["2nd"] = { 20, 200 }, ["3rd"] = { 10, 100 } }
local END_DELAY = 3

local hud = nil
local raceEndsAt = nil

local function Send(script, command, params)
    SendCommandByName(script, command, params or "")
end

local function StartRace(kind)
    ClearGameData()
    Game.pickups = {}
    -- The player races for the Ferrane side; the level puts the computer cars on the other.
    SetPlayerType(false)
    SetMaxAbilityCount(3)
    SetLevelTransportCount(0)
    SetNumRounds(1)
    SetRoundTime(0)
    SetDifficult(false)
    if not InitLevel("level1", false, false) then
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
    Game.racing, Game.rivals, Game.place, Game.lapTime, Game.over = true, {}, nil, nil, false
    Game.kind, Game.defeated, Game.taken = kind, false, {}
    raceEndsAt = nil
    StartLevel()
    -- The chase camera has no field of view until a script gives it one: the level's first view's.
    SetFOV(GetFov1())
    SetLevelTime(180)
    SetUpdateTime(true)
    SetLevelStarted(true)
    SetActions(true)
    if kind == "run" then
        CheckpointRun.Start()
    end
end

local function EndRace()
    if not Game.racing then
        return
    end
    Game.racing = false
    if GetCurrentRound() > GetRoundsNumber() then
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
    SetNumRacesPassed(GetNumRacesPassed() + 1)
    SetActions(false)
    ClearBonuses()
    StopLevel()
    DeleteLevel()
    DeactivateInterface(hud)
    Send("game_interface", "hud_off")
    SaveGame()
    Game.races = Game.races + 1
    Send("gamemenu", "show_records")
end

-- No default camera: it would take render layer 19, and with it the cars' layer 20, from the race's chase camera.
-- The sample shows no 3D objects in its menus that would need one.
PlayMusic("theme.ogg")
-- The menu screen's script is "gamemenu": activating the screen starts it. Every screen takes layer 0: the
-- engine draws the fonts' texts one layer above it and the mouse cursor five above, so both stay on top.
ActivateInterface(CreateInterface("menu", 0))

if IsFileExists("Data\\Scripts\\autoplay.lua") then
    dofile("Data\\Scripts\\autoplay.lua")
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "start_race" then
            StartRace(params[1] == "run" and "run" or "lap")
        elseif command == "level_failed" or command == "abort" then
            EndRace()
        elseif command == "player_dead" then
            -- The wrecked racer announces its defeat itself ("defeat", a few seconds later).
            Game.over = true
        elseif command == "defeat" then
            Game.defeated = true
            EndRace()
        elseif command == "player" then
            Game.player = StringToPointer(params[1])
        elseif command == "pickup_placed" then
            Game.pickups[params[1]] = { object = StringToPointer(params[1]), kind = params[2] }
        elseif command == "pickup_taken" then
            Game.pickups[params[1]] = nil
            if params[3] == "player" then
                Game.taken[params[2]] = (Game.taken[params[2]] or 0) + 1
            end
        elseif command == "race_over" then
            -- The player's result is settled; the race itself goes on until the lap or the time is over.
            Game.over = true
        elseif command == "place" then
            Game.place = params[1]
        elseif command == "rival" then
            table.insert(Game.rivals, StringToPointer(params[1]))
        elseif command == "rival_hit" then
            Game.hits = Game.hits + 1
        end
    end
    Game.elapsed = Game.elapsed + GetDeltaTime()
    if Game.racing then
        if raceEndsAt == nil and GetCurrentRound() > GetRoundsNumber() then
            raceEndsAt = Game.elapsed + END_DELAY
        end
        if raceEndsAt and Game.elapsed >= raceEndsAt then
            EndRace()
        end
        if Game.racing and Game.kind == "run" and CheckpointRun.Update(GetDeltaTime()) then
            Game.place = "1st"
            EndRace()
        end
    end
    if Autoplay then
        Autoplay()
    end
    Update()
end
