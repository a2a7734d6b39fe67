-- The results screen after every race: how it ended, the place, the lap time, the points and the money it earned.
-- "main" activates the screen and sends "show" with place, lap, points, money and the race's closing message (all
-- texts); Continue goes on to the records. The keys work it as they work the menus: an arrow lights Continue, Enter
-- presses it, and Esc does what it does, as Esc leaves the records.

local screen = nil
local shown = false

-- Texts are drawn from their left edge, so each outcome has a text item of its own, named after its text key and
-- placed where the text stands centred under the title; an outcome without one shows at the item "outcome".
local outcomeItem = nil

local function ShowOutcome(key)
    if outcomeItem then
        SetText(screen, outcomeItem, "")
    end
    outcomeItem = "outcome_" .. key
    if GetTextPosition(screen, outcomeItem) < 0 then
        outcomeItem = "outcome"
    end
    SetTextString(screen, outcomeItem, key)
end

local function Show(place, lap, points, money, outcome)
    shown = true
    ShowOutcome(outcome)
    SetTextString(screen, "place", place ~= "" and place or "results_none")
    SetText(screen, "lap", lap ~= "" and lap or "-")
    SetText(screen, "points", points)
    SetText(screen, "money", money)
end

local function Continue()
    shown = false
    -- Continue, left lit under the pointer or by an arrow, would take the next screen's presses where it lies.
    DeselectCurrentButton(screen)
    DeactivateInterface(screen)
    SendCommandByName("gamemenu", "show_records", "")
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            screen = StringToPointer(params[1])
        elseif command == "show" and screen then
            Show(params[1] or "", params[2] or "", params[3] or "0", params[4] or "0", params[5] or "")
        elseif command == "button" and shown and params[1] == "continue" then
            -- Every screen's buttons reach every interface script: this one answers only while it is shown.
            Continue()
        elseif command == "key" and shown and tonumber(params[1]) == 27 then
            Continue()
        -- The input task names the Up arrow "menu_down" and the Down arrow "menu_up"; Continue is the screen's one
        -- button, so every arrow lights it.
        elseif shown and (command == "menu_down" or command == "menu_left") then
            IMenuLeft()
        elseif shown and (command == "menu_up" or command == "menu_right") then
            IMenuRight()
        end
    end
    if shown then
        UpdateInterface(screen)
    end
    Update()
end
