-- The pickups on the road. Each one announces itself with "add_object" when the level is built; the marker part it
-- carries tells its kind, and it goes into the game's bonus list, where every car tests itself against it in each
-- race step. A pickup that leaves the list has been taken: it is hidden, and "main" learns who took it. The speed
-- pickup cuts the engine for two seconds; the sample drives the player's car on nitro for that time instead.

local KINDS = {
    { marker = "remont", kind = 1, name = "repair" },
    { marker = "glow3", kind = 2, name = "speed" },
    { marker = "glow2", kind = 3, name = "brake" },
    { marker = "glow6", kind = 4, name = "minus" },
    { marker = "glow4", kind = 5, name = "plus" },
    { marker = "portal_a", kind = 7, name = "gloom" },
}
local NITRO_TIME = 2
-- More than a level has are no race's pickups: an "add_object" past them, or for a pickup placed already, adds
-- nothing to the bonus list or to the table below.
local MAX_PICKUPS = 64

local placed = {}           -- handle text -> { object, kind }
local warned = false
local nitroLeft = 0

local function KindOf(object)
    for _, kind in ipairs(KINDS) do
        if PointerToString(FindObject(object, kind.marker)) ~= "0" then
            return kind
        end
    end
    return nil
end

local function Place(text)
    local object = StringToPointer(text or "")
    local handle = PointerToString(object)
    if handle == "0" or placed[handle] then
        return
    end
    local count = 0
    for _ in pairs(placed) do
        count = count + 1
    end
    if count >= MAX_PICKUPS then
        return
    end
    local kind = KindOf(object)
    if kind == nil then
        -- Once: a level with a broken pickup would say so in every race otherwise.
        if not warned then
            io.stderr:write("race_bonus: a pickup carries no part that tells its kind (remont, glow2, glow3, glow4, "
                .. "glow6 or portal_a); it stays on the road and does nothing\n")
            warned = true
        end
        return
    end
    AddBonus(object, kind.kind)
    placed[handle] = { object = object, kind = kind }
    SendCommandByName("main", "pickup_placed", handle .. "," .. kind.name)
end

-- Whether the player took the pickup: the player's car is nearer to it than every opponent (the opponents race
-- for the Azurine side, the player for the Ferrane one).
local function ByPlayer(object)
    local x, y, z = GetPosition(object)
    local px, py, pz = GetPlayerPosition()
    local _, _, _, rival, rivalDistance = GetNearestAzurinePlayer(x, y, z)
    return rival == nil or (x - px) ^ 2 + (y - py) ^ 2 + (z - pz) ^ 2 < rivalDistance ^ 2
end

-- The pickups that left the bonus list since the last pass.
local function FindTaken()
    if next(placed) == nil then
        return
    end
    local listed = {}
    for _, entry in ipairs(GetBonusList()) do
        listed[PointerToString(entry[1])] = true
    end
    for handle, pickup in pairs(placed) do
        if not listed[handle] then
            placed[handle] = nil
            SetObjectVisible(pickup.object, false)
            local player = ByPlayer(pickup.object)
            if player and pickup.kind.name == "speed" then
                nitroLeft = NITRO_TIME
                PlayerNitro(1)
            end
            SendCommandByName("main", "pickup_taken", handle .. "," .. pickup.kind.name .. ","
                .. (player and "player" or "rival"))
        end
    end
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            Place(params[1])
        elseif command == "delete_object" then
            local pickup = placed[params[1]]
            if pickup then
                EraseBonus(pickup.object)
                placed[params[1]] = nil
            end
        end
    end
    FindTaken()
    if nitroLeft > 0 then
        nitroLeft = nitroLeft - GetDeltaTime()
        if nitroLeft <= 0 then
            PlayerNitro(0)
        end
    end
    Update()
end
