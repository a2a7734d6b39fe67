-- What a race shows besides the cars: the sun's lens flare, the charged boulder's lightning, and the race map,
-- players panel and health bars over the opponents (their own screen, "racemap", drawn over the HUD). The boulder
-- carries this script, so it runs while a level does. What it saw goes to "main" as "fx" (name, value).

local BOLT_REACH = 20           -- a thrown bolt flies this far
local BOLT_PAUSE = 3            -- seconds between two bolts
local BAR_LENGTH = 47           -- a full health bar, in pixels
local MAP_RIVALS = 5            -- the map's dots and the health bars an opponent can take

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

-- The race map's picture of the lap (the sample builder draws it from the level's race line) fits the line's
-- bounding box into the picture with its middle in the middle, less a margin, x running right and y up. The dots
-- go where the cars are on that picture: the line's nodes are read once a race to find the same fit.
local MAP_WIDTH, MAP_HEIGHT, MAP_MARGIN = 205, 200, 12
local DOT = 6
local mapFit = nil

local function FitMap()
    local fx, fy = GetSplineLinePoint(0)
    if fx == nil then
        return nil
    end
    local x0, x1, y0, y1 = fx, fx, fy, fy
    -- The line is a ring: its nodes are walked until the first comes back.
    for n = 1, 5000 do
        local x, y = GetSplineLinePoint(n)
        if x == nil or (x == fx and y == fy) then
            break
        end
        x0, x1, y0, y1 = math.min(x0, x), math.max(x1, x), math.min(y0, y), math.max(y1, y)
    end
    local scale = math.min((MAP_WIDTH - 2 * MAP_MARGIN) / math.max(x1 - x0, 1e-6),
        (MAP_HEIGHT - 2 * MAP_MARGIN) / math.max(y1 - y0, 1e-6))
    return { x = (x0 + x1) / 2, y = (y0 + y1) / 2, scale = scale }
end

-- Where each dot stood first this race (on the picture), and how far it got from there, in whole tens of pixels:
-- told to "main" as "map_start_x", "map_start_y" (the player's) and "map_<dot>".
local dotStart = {}

-- A car's dot, centred on where it is; hidden without a position.
local function PlaceDot(name, x, y)
    SetWindowVisible(screen, name, x ~= nil and mapFit ~= nil)
    if x == nil or mapFit == nil then
        return
    end
    local mx = MAP_WIDTH / 2 + (x - mapFit.x) * mapFit.scale
    local my = MAP_HEIGHT / 2 - (y - mapFit.y) * mapFit.scale
    SetWindowPosition(screen, name, GetCurrentResolution() - MAP_WIDTH + mx - DOT / 2, my - DOT / 2)
    local start = dotStart[name]
    if start == nil then
        dotStart[name] = { mx, my }
        if name == "dot0" then
            Tell("map_start_x", math.floor(mx))
            Tell("map_start_y", math.floor(my))
        end
    else
        local travel = 10 * math.floor(math.sqrt((mx - start[1]) ^ 2 + (my - start[2]) ^ 2) / 10)
        if travel > (report["map_" .. name] or 0) then
            Tell("map_" .. name, travel)
        end
    end
end

local function RaceMap()
    mapFit = mapFit or FitMap()
    PlaceDot("dot0", GetPlayerPosition())
    for i = 1, 5 do
        local rival = rivals[i]
        if rival then
            PlaceDot("dot" .. i, GetPosition(rival))
        else
            PlaceDot("dot" .. i, nil)
        end
    end
end

local function PlayersPanel()
    local order = SetPlayersPanel()
    if order == nil then
        return
    end
    for place = 1, 6 do
        local key = order[7 - place] -- the list runs from the last car to the first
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
    boulder, racing, rivals, mapFit, dotStart = object, true, {}, nil, {}
    for i = 0, 5 do
        report["map_dot" .. i] = nil
    end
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
        elseif command == "rival" and #rivals < MAP_RIVALS then
            -- Each live opponent once, and no more than the map shows: the command cannot grow the list.
            local racer = StringToPointer(params[1] or "")
            local known = PointerToString(racer) == "0"
            for _, rival in ipairs(rivals) do
                known = known or rival == racer
            end
            if not known then
                table.insert(rivals, racer)
            end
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
