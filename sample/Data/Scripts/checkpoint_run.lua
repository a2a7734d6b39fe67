-- The checkpoint run: the race kind in which the player reaches the flags of a mission file in turn before the time
-- is up. "main" loads this file and calls CheckpointRun.Load after the level is built, Start once the race runs (it
-- returns the first leg's seconds), Update every pass. The mission names, per checkpoint, the seconds its leg gives,
-- its place and its reach; the shown check object of the level marks the next checkpoint, and each one reached may
-- drop a bonus there.

CheckpointRun = {
    MISSION = "level1_run.txt",
    reached = {},       -- the checkpoints reached, in order
    added = 0,          -- seconds the reached checkpoints added
}

local points = {}
local target = 1
local timeLeft = 0

local function Refuse(why)
    io.stderr:write("checkpoint_run: Data\\Levels\\" .. CheckpointRun.MISSION .. " " .. why
        .. "; the checkpoint run is refused\n")
    return false
end

-- Reads the mission; false (and a log line) when it is missing or holds no usable checkpoint.
function CheckpointRun.Load()
    points = {}
    if not IsFileExists("Data\\Levels\\" .. CheckpointRun.MISSION) then
        return Refuse("is missing")
    end
    LoadMissionInfo(CheckpointRun.MISSION)
    local count = GetCheckPointsCount()
    if count == 0 then
        return Refuse("holds no checkpoint")
    end
    for i = 0, count - 1 do
        local x, y, reach, seconds = GetCheckPointInfo(i)
        if not (seconds > 0 and reach > 0) then
            return Refuse("has a damaged line " .. (i + 1) .. " (its seconds and reach must be above 0)")
        end
        points[i + 1] = { x = x, y = y, reach = reach, seconds = seconds }
    end
    return true
end

local function Show(i)
    ChangeCheckpointPosition(points[i].x, points[i].y)
end

function CheckpointRun.Start()
    CheckpointRun.reached, CheckpointRun.added = {}, 0
    target = 1
    ShowCheckPoint()
    Show(1)
    timeLeft = points[1].seconds
    SetLevelTime(timeLeft)
    -- The instructions stay through the countdown, whose numbers take the message line.
    SendCommandByName("game_interface", "show_hint", "run_start")
    return timeLeft
end

-- True once the last checkpoint is reached.
function CheckpointRun.Update(dt)
    timeLeft = timeLeft - dt
    local p = points[target]
    if p == nil then
        return true
    end
    local x, y = GetPlayerPosition()
    if (x - p.x) ^ 2 + (y - p.y) ^ 2 > p.reach ^ 2 then
        return false
    end
    table.insert(CheckpointRun.reached, target)
    SetBonus(p.x, p.y, target - 1)
    target = target + 1
    if points[target] == nil then
        return true
    end
    timeLeft = timeLeft + points[target].seconds
    CheckpointRun.added = CheckpointRun.added + points[target].seconds
    SetLevelTime(timeLeft)
    Show(target)
    SendCommandByName("game_interface", "show_message", "checkpoint!")
    return false
end
