-- The race HUD: drawn each pass with the time, the score and the lap; race messages show for three seconds.
-- The parts, weapons and money are kept current by "gamemenu", which the race tells when they change.

local hud = nil
local clock = 0
local messageUntil = nil
local MESSAGE_TIME = 3

local function ShowMessage(key)
    SetTextString(hud, "message", key)
    messageUntil = clock + MESSAGE_TIME
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            hud = StringToPointer(params[1])
            messageUntil = nil
            SetText(hud, "message", "")
            SetText(hud, "place", "")
        elseif command == "hud_off" then
            hud = nil
        elseif hud and (command == "show_message" or command == "checkpoint") then
            ShowMessage(params[1] or "")
        elseif hud and command == "place" then
            ShowMessage(params[1] or "")
            SetTextString(hud, "place", params[1] or "")
            SendCommandByName("main", "place", params[1] or "")
        end
    end
    clock = clock + GetDeltaTime()
    if hud then
        if messageUntil and clock >= messageUntil then
            SetText(hud, "message", "")
            messageUntil = nil
        end
        UpdateTime(hud)
        UpdateScore(hud, GetPoints())
        local laps = GetRoundsNumber()
        SetText(hud, "lap", string.format("Lap %d/%d", math.min(GetCurrentRound(), laps), laps))
        -- The car's speed beside its label.
        SetText(hud, "speed", string.format("%d", math.floor((GetPlayerSpeed() or 0) + 0.5)))
        UpdateInterface(hud)
    end
    Update()
end
