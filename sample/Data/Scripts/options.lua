-- The options screen: the volumes (heard at once), the mouse's speed, what the screen and the music are, and the
-- keys. A key is rebound by choosing its row and pressing the new key: the input task reports the next key released
-- as "key_assign". Save writes the keys to Actions.cfg and reads them back, so that the keyboard follows at once;
-- Back reads the file again, dropping what was not saved, and returns to the main menu. The volumes and the mouse
-- are settings, which config.cfg keeps.

local screen = nil
local assigning = nil   -- the display text of the action waiting for its new key
local ROWS = 11         -- key rows the screen has: one for each action of the sample's Actions.cfg
local VOLUME_STEP = 0.1
local MOUSE_STEP, MOUSE_MIN, MOUSE_MAX = 0.25, -0.75, 2

local function Clamp(value, low, high)
    return math.max(low, math.min(high, value))
end

-- Steps land on whole steps, so that ten presses down from any value reach 0.
local function Step(value, step, low, high)
    return Clamp(math.floor(value / math.abs(step) + 0.5) * math.abs(step) + step, low, high)
end

local function Percent(value)
    return string.format("%d%%", math.floor(value * 100 + 0.5))
end

local function ShowValues()
    SetText(screen, "sound_value", Percent(GetSoundVolume()))
    SetText(screen, "music_value", Percent(GetMusicVolume()))
    -- The cursor moves at 1 + the setting times the mouse's own speed.
    SetText(screen, "mouse_value", string.format("x%.2f", 1 + GetMouse()))
    SetText(screen, "brightness_value", Percent(GetBrightness()))
    local track = GetMusicName()
    SetText(screen, "track_value", track ~= "" and track or "-")
    SetText(screen, "resolution_value", string.format("%d", GetCurrentResolution()))
end

local function ShowKeys()
    local count, keys, texts = GetActionNames()
    for i = 1, ROWS do
        local line = ""
        if i <= count then
            line = texts[i] .. ":  " .. (texts[i] == assigning and "..." or keys[i])
        end
        SetText(screen, "key" .. i .. "_text", line)
        SetWindowVisible(screen, "key" .. i, i <= count)
    end
end

-- The message line, and above it the action a rebinding took the key from (empty for every other message).
local function Message(key, action)
    if key then
        SetTextString(screen, "message", key)
    else
        SetText(screen, "message", "")
    end
    SetText(screen, "message_action", action or "")
end

-- The key the input task names in a "key_assign" report; the comma key arrives as two empty parameters.
local function AssignedKey(params)
    if params[1] == "" and params[2] == "" and params[3] then
        return ","
    end
    return params[1] or ""
end

local function Assign(key)
    local text = assigning
    assigning = nil
    if key == "Esc" then
        Message(nil)
    elseif key == "undefined key" or key == "" then
        Message("options_unknown")
    else
        -- The rebinding takes the key from one action only (its key becomes "undefined key"), which need not be
        -- every action that had it: the player is told the one that lost it, as the bindings show afterwards.
        local _, before = GetActionNames()
        SetAction(text, key, false)
        local count, after, texts = GetActionNames()
        local loser = nil
        for i = 1, count do
            if before[i] == key and after[i] ~= key then
                loser = texts[i]
            end
        end
        if loser then
            Message("options_key_lost", string.format("%s (%s)", loser, key))
        else
            Message(nil)
        end
    end
    ShowKeys()
end

local function Button(name)
    if name == "sound_down" or name == "sound_up" then
        SetSoundVolume(Step(GetSoundVolume(), name == "sound_up" and VOLUME_STEP or -VOLUME_STEP, 0, 1))
        PlaySpecialSound("change_weapon")
    elseif name == "music_down" or name == "music_up" then
        SetMusicVolume(Step(GetMusicVolume(), name == "music_up" and VOLUME_STEP or -VOLUME_STEP, 0, 1))
    elseif name == "mouse_down" or name == "mouse_up" then
        SetMouse(Step(GetMouse(), name == "mouse_up" and MOUSE_STEP or -MOUSE_STEP, MOUSE_MIN, MOUSE_MAX))
    elseif name == "save" then
        SaveActions()
        LoadActions("Actions.cfg")
        assigning = nil
        ShowKeys()
        Message("options_saved")
        return
    elseif name == "back" then
        LoadActions("Actions.cfg")
        assigning = nil
        SendCommandByName("gamemenu", "options_closed", "")
        return
    else
        local row = tonumber(string.match(name, "^key(%d+)$"))
        local count, _, texts = GetActionNames()
        if row and row <= count then
            assigning = texts[row]
            SetAssignKey()
            Message("options_press")
            ShowKeys()
        end
        return
    end
    ShowValues()
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            screen = StringToPointer(params[1])
            assigning = nil
            Message(nil)
            ShowValues()
            ShowKeys()
        elseif command == "delete_object" then
            assigning = nil
        elseif screen and command == "button" then
            Button(params[1] or "")
        elseif screen and command == "key_assign" and assigning then
            Assign(AssignedKey(params))
        elseif command == "menu_down" or command == "menu_left" then
            IMenuLeft()
        elseif command == "menu_up" or command == "menu_right" then
            IMenuRight()
        end
    end
    Update()
end
