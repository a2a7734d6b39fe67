-- The race HUD: drawn each pass with the time, the score and the lap; race messages show for three seconds.
-- The parts, weapons and money are kept current by "gamemenu", which the race tells when they change.

local hud = nil
local clock = 0
local messageUntil = nil
local MESSAGE_TIME = 3
-- A hint (the checkpoint run's instructions) stays through the countdown and this long after the start.
local HINT_TIME = 5
local hintUntil = nil
local over = false          -- the race's outcome is told: the gate's clock no longer counts
local lostAtGate = false    -- the time to the next gate ran out, which the HUD says instead of a plain "lost!"
local run = false           -- the checkpoint run, which counts no laps

-- Texts are drawn from their left edge, so each message has a text item of its own, named after its text key and
-- placed where the text stands centred over the car; a message without one shows at the item "message".
local messageItem = nil     -- the item showing the message

local function ClearMessage()
    if messageItem then
        SetText(hud, messageItem, "")
        messageItem = nil
    end
end

local function ShowMessage(key)
    ClearMessage()
    messageItem = "message_" .. key
    if GetTextPosition(hud, messageItem) < 0 then
        messageItem = "message"
    end
    SetTextString(hud, messageItem, key)
    messageUntil = clock + MESSAGE_TIME
end

-- The time left to reach the next checkpoint gate, shown while it runs: from the first gate to the race's outcome.
local function ShowGateTime()
    local m, s, h = GetCheckpointTime()
    if not over and (m or 0) + (s or 0) + (h or 0) > 0 then
        SetTextString(hud, "gate_label", "hud_gate")
        SetText(hud, "gate", string.format("%02d:%02d", m, s))
    else
        SetText(hud, "gate_label", "")
        SetText(hud, "gate", "")
    end
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            hud = StringToPointer(params[1])
            messageUntil, hintUntil, over, lostAtGate, run = nil, nil, false, false, false
            ClearMessage()
            SetText(hud, "hint", "")
            SetText(hud, "place", "")
        elseif command == "race_kind" then
            run = params[1] == "run"
        elseif command == "hud_off" then
            hud = nil
        elseif hud and command == "checkpoint" and params[1] == "timeout!" then
            -- The level says "lost!" next; the HUD and the results say why.
            over, lostAtGate = true, true
            ShowMessage("lost_checkpoint")
            SendCommandByName("main", "checkpoint_timeout", "")
        elseif hud and command == "show_message" and params[1] == "lost!" and lostAtGate then
            over = true
        elseif hud and (command == "show_message" or command == "checkpoint") then
            ShowMessage(params[1] or "")
            if params[1] == "finish!" or params[1] == "lost!" then
                over = true
            elseif params[1] == "go!" and hintUntil == false then
                hintUntil = clock + HINT_TIME
            end
        elseif hud and command == "show_hint" then
            SetTextString(hud, "hint", params[1] or "")
            hintUntil = false
        elseif hud and command == "place" then
            ShowMessage(params[1] or "")
            SetTextString(hud, "place", params[1] or "")
            SendCommandByName("main", "place", params[1] or "")
        end
    end
    clock = clock + GetDeltaTime()
    if hud then
        if messageUntil and clock >= messageUntil then
            ClearMessage()
            messageUntil = nil
        end
        if hintUntil and clock >= hintUntil then
            SetText(hud, "hint", "")
            hintUntil = nil
        end
        UpdateTime(hud)
        UpdateScore(hud, GetPoints())
        local laps = GetRoundsNumber()
        SetText(hud, "lap", run and "" or string.format("Lap %d/%d", math.min(GetCurrentRound(), laps), laps))
        ShowGateTime()
        -- The car's speed beside its label.
        SetText(hud, "speed", string.format("%d", math.floor((GetPlayerSpeed() or 0) + 0.5)))
        UpdateInterface(hud)
    end
    Update()
end
