-- The player's car. Bound keys arrive as "key_action" (",1" pressed, ",0" released); the car turns left for a
-- positive steering and drives forward for a positive throttle. While fire is held the guns aim 50 units ahead.

-- The mines the car drops (Mines.Reset, AddRival, Drop, Update).
dofile("Data\\Scripts\\mines.lua")

local racer = nil
local held = { up = false, down = false, left = false, right = false }
local firing = false
local AIM_DISTANCE = 50
local aimAt = nil -- a point another script named with "aim_at": the guns aim there instead of ahead

-- The weapon key and the wheel step through the fitted weapons; the HUD shows the one now in hand at once, rather
-- than at the next shot or hit that redraws it.
local function ChangeWeapon(step)
    step(racer)
    SendCommandByName("gamemenu", "update_game_interface", "")
end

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
    -- Once the race is gone (stopped mid-way or at shutdown) there is no player to aim from.
    if not (x and dx) then
        return
    end
    SetWeaponPos(x + dx * AIM_DISTANCE, y + dy * AIM_DISTANCE, z + dz * AIM_DISTANCE, racer)
end

-- The view key goes round the chase view, the far one ("camera2", with a field of view of its own) and the view
-- from the car's nose; the camera eases into each one's field of view, and the speed blur is stronger the closer
-- the eye is to the road.
local VIEW_BLUR = { [0] = 0.3, [1] = 0.2, [2] = 0.5 }
local function NextView()
    local mode = GetCameraPlayer()
    if mode == 0 then
        SetCameraPlayer(true)
        SetFOV(GetFov2())
    elseif mode == 1 then
        ChangeGameCamera()
        SetFOV(GetFov1() + 10)
    else
        SetCameraPlayer(false)
        SetCamera(false)
        SetFOV(GetFov1())
    end
    SetRadialBlur(VIEW_BLUR[GetCameraPlayer()] or 0)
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
        -- The car drops one mine a press at its next step, so the release does not take the press back.
        if pressed then
            SetMineShot(racer, true)
        end
    elseif name == "nitro" then
        PlayerNitro(pressed and 1 or 0)
    elseif name == "next" and pressed or name == "next_weapon" then
        ChangeWeapon(SetNextWeapon)
    elseif name == "prev" and pressed or name == "prev_weapon" then
        ChangeWeapon(SetPrevWeapon)
    elseif name == "recover" and pressed then
        Spawn(racer)
    elseif name == "super" and pressed then
        SmartBomb()
    elseif name == "camera" and pressed then
        NextView()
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
            Mines.Reset()
            -- A step back and one forward puts the first fitted weapon in hand.
            SetPrevWeapon(racer)
            SetNextWeapon(racer)
            SendCommandByName("main", "player", params[1])
        elseif command == "key_action" and racer then
            Action(params[1] or "", params[2] == "1")
        elseif command == "standart_action" then
            if params[1] == "escape" and params[2] == "1" then
                SendCommandByName("main", "abort", "")
            end
        elseif command == "race_over" then
            Mines.Reset()
        elseif command == "rival" then
            Mines.AddRival(StringToPointer(params[1]))
        elseif command == "mine_dropped" then
            Mines.Drop(tonumber(params[1]) or 0, tonumber(params[2]) or 0, tonumber(params[3]) or 0, params[4] or "")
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
    Mines.Update(GetDeltaTime())
    -- Keys held while the car waited for the start take effect once it is let go.
    if racer then
        Steer()
    end
    Update()
end
