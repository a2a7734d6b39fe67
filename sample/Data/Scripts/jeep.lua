-- The player's car. Bound keys arrive as "key_action" (",1" pressed, ",0" released); the car turns left for a
-- positive steering and drives forward for a positive throttle. While fire is held the guns aim 50 units ahead.

local racer = nil
local held = { up = false, down = false, left = false, right = false }
local firing = false
local AIM_DISTANCE = 50
local aimAt = nil -- a point another script named with "aim_at": the guns aim there instead of ahead

local function Value(a, b)
    return (held[a] and 1 or 0) - (held[b] and 1 or 0)
end

local function Steer()
    if racer then
        SetCarParams(racer, Value("up", "down"), Value("left", "right"))
    end
end

local function Aim()
    if aimAt then
        SetWeaponPos(aimAt[1], aimAt[2], aimAt[3], nil)
        return
    end
    local x, y, z = GetPlayerPosition()
    local dx, dy, dz = GetPlayerDirection()
    SetWeaponPos(x + dx * AIM_DISTANCE, y + dy * AIM_DISTANCE, z + dz * AIM_DISTANCE, racer)
end

local function Action(name, pressed)
    if held[name] ~= nil then
        held[name] = pressed
        Steer()
    elseif name == "fire" or name == "mouse1" then
        -- The mouse's button sends ",0" when pressed.
        if name == "mouse1" then
            pressed = not pressed
        end
        firing = pressed
        if pressed then
            Aim()
        end
        SetShot(racer, pressed)
    elseif name == "mine" then
        SetMineShot(racer, pressed)
    elseif name == "nitro" then
        PlayerNitro(pressed and 1 or 0)
    elseif name == "next" and pressed or name == "next_weapon" then
        SetNextWeapon(racer)
    elseif name == "prev" and pressed or name == "prev_weapon" then
        SetPrevWeapon(racer)
    elseif name == "recover" and pressed then
        Spawn(racer)
    elseif name == "camera" and pressed then
        -- The second view has a field of view of its own.
        SetFOV(ChangeGameCamera() == 1 and GetFov2() or GetFov1())
    end
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            racer = StringToPointer(params[1])
            held = { up = false, down = false, left = false, right = false }
            firing, aimAt = false, nil
            -- A step back and one forward puts the first fitted weapon in hand.
            SetPrevWeapon(racer)
            SetNextWeapon(racer)
        elseif command == "key_action" and racer then
            Action(params[1] or "", params[2] == "1")
        elseif command == "standart_action" then
            if params[1] == "escape" and params[2] == "1" then
                SendCommandByName("main", "abort", "")
            end
        elseif command == "aim_at" then
            -- x,y,z: aim there (the autoplay sets a crate alight); nothing: ahead again.
            local x, y, z = tonumber(params[1]), tonumber(params[2]), tonumber(params[3])
            aimAt = (x and y and z) and { x, y, z } or nil
        elseif command == "game_over" then
            SendCommandByName("main", "race_over", "")
        elseif command == "damage" and racer then
            DamagePlayer(racer, tonumber(params[1]) or 0)
        end
    end
    if firing and racer then
        Aim()
    end
    Update()
end
