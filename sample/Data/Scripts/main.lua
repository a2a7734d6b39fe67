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

local REWARDS = { ["1st"] = { 30, 300 }, ["2nd"] = { 20, 200 }, ["3rd"] = { 10, 100 } }
local END_DELAY = 3

local hud = nil
local raceEndsAt = nil

local function Send(script, command, params)
    SendCommandByName(script, command, params or "")
end

local function StartRace()
    ClearGameData()
    SetLevelTransportCount(0)
    SetNumRounds(1)
    SetRoundTime(0)
    SetDifficult(false)
    if not InitLevel("level1", false, false) then
        DeleteLevel()
        Send("gamemenu", "race_failed")
        return
    end
    if hud == nil then
        hud = CreateInterface("hud", 0)
        Send("gamemenu", "hud", PointerToString(hud))
    end
    ActivateInterface(hud)
    Game.racing, Game.rivals, Game.place, Game.lapTime, Game.over = true, {}, nil, nil, false
    raceEndsAt = nil
    StartLevel()
    -- The chase camera has no field of view until a script gives it one: the level's first view's.
    SetFOV(GetFov1())
    SetLevelTime(180)
    SetUpdateTime(true)
    SetLevelStarted(true)
    SetActions(true)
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
            StartRace()
        elseif command == "level_failed" or command == "abort" then
            EndRace()
        elseif command == "player_dead" then
            if Game.racing and IsPlayerDead() then
                EndRace()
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
        -- What the race's effects saw (script "race_fx" and the fuel crates): bolts, the flare, health bars, fire.
        elseif command == "fx" then
            Game.fx = Game.fx or {}
            Game.fx[params[1] or ""] = params[2]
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
    end
    if Autoplay then
        Autoplay()
    end
    Update()
end
