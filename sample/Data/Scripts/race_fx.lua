-- What a race shows besides the cars: the sun's lens flare, the charged boulder's lightning, and the race map,
-- players panel and health bars over the opponents (their own screen, "racemap", drawn over the HUD). The boulder
-- carries this script, so it runs while a level does. What it saw goes to "main" as "fx" (name, value).

local BOLT_REACH = 20           -- a thrown bolt flies this far
local BOLT_PAUSE = 3            -- seconds between two bolts
local BAR_LENGTH = 47           -- a full health bar, in pixels

local boulder = nil
local screen = nil
local racing = false
local rivals = {}
local bolt, boltFrames, boltPause = nil, 0, 0
local report = { bolt_frames = 0, bolts = 0, bar_x = nil, bar_y = nil, bar_fill = nil }

local function Tell(name, value)
    if report[name] ~= value then
        report[name] = value
        SendCommandByName("main", "fx", name .. "," .. tostring(value))
    end
end

local function Distance(ax, ay, az, bx, by, bz)
    return math.sqrt((ax - bx) ^ 2 + (ay - by) ^ 2 + (az - bz) ^ 2)
end

-- The boulder throws a bolt at a car that passes within its reach and steps it once a frame until it is over.
local function Lightning()
    if bolt then
        local state = UpdateTrasser(bolt)
        if state == 1 then
            boltFrames = boltFrames + 1
        else
            bolt = nil
            Tell("bolts", report.bolts + 1)
            if boltFrames > report.bolt_frames then
                Tell("bolt_frames", boltFrames)
            end
        end
        return
    end
    boltPause = boltPause - GetDeltaTime()
    if boltPause > 0 then
        return
    end
    local bx, by, bz = GetPosition(boulder)
    local px, py, pz = GetPlayerPosition()
    if px and Distance(bx, by, bz, px, py, pz) < BOLT_REACH then
        bolt = StartLighting("tesla", bx, by, bz + 2, px, py, pz + 1)
        boltFrames, boltPause = 0, BOLT_PAUSE
    end
end

-- The flare is the sky's sun's: the sky moves the sun every frame, and the level places the flare where it is.
-- Until the sky's first frame it stands where the level's light comes from (the light shines away from the sun).
local function SunFlare()
    local light = { GetLight() }
    local dx, dy, dz = light[13], light[14], light[15]
    if dx == nil or dx * dx + dy * dy + dz * dz == 0 then
        dx, dy, dz = 0, 0, -1
    end
    SetLensFlare(-dx * 10, -dy * 10, -dz * 10)
end

local function RaceMap()
    local width = GetCurrentResolution()
    SetWindowPosition(screen, "dot0", width - 109 - 3, 100 - 3)
    local count, dots = GetAIPositions()
    for i = 1, 5 do
        local k = 3 * (i - 1) + 1
        local shown = count ~= nil and k <= count
        SetWindowVisible(screen, "dot" .. i, shown)
        if shown then
            SetWindowPosition(screen, "dot" .. i, dots[k] - 3, dots[k + 1] - 3)
        end
    end
end

local function PlayersPanel()
    local order = SetPlayersPanel()
    if order == nil then
        return
    end
    for place = 1, 6 do
        local key = order[7 - place] -- the lowest score is the furthest behind
        SetText(screen, "panel" .. place, string.format("%d. %s", place,
            key == "10" and "You" or "Rival " .. (tonumber(key) + 1)))
    end
end

local function HealthBars()
    for i = 1, 5 do
        local rival = rivals[i]
        local x, y, fill = -100, -100, 0
        if rival and CheckVisible(rival) then
            x, y, fill = GetHelthBarCoord(rival)
        end
        local shown = x ~= nil and x >= 0 and y >= 0
        SetWindowVisible(screen, "bar" .. i, shown)
        SetWindowVisible(screen, "barback" .. i, shown)
        if shown then
            SetWindowPosition(screen, "barback" .. i, x, y - 8)
            SetWindowPosition(screen, "bar" .. i, x, y - 8)
            SetWindowSize(screen, "bar" .. i, math.max(1, fill * BAR_LENGTH / 47.001317), 4)
            if report.bar_x == nil then
                Tell("bar_x", math.floor(x))
                Tell("bar_y", math.floor(y))
                Tell("bar_fill", math.floor(fill))
            end
        end
    end
end

local function StartRace(object)
    boulder, racing, rivals = object, true, {}
    bolt, boltPause = nil, 0
    SunFlare()
    if screen == nil then
        screen = CreateInterface("racemap", 0)
    end
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            StartRace(StringToPointer(params[1]))
        elseif command == "delete_object" then
            racing, bolt, rivals = false, nil, {}
        elseif command == "rival" then
            table.insert(rivals, StringToPointer(params[1]))
        end
    end
    if racing and IsLevelStarted() then
        Lightning()
        RaceMap()
        PlayersPanel()
        HealthBars()
        UpdateInterfaceBuffers(screen)
        UpdateInterface(screen)
    end
    Update()
end
