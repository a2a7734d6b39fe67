-- The intro film, shown once at start-up over the whole screen: the screen's one button is the film, so a click
-- on it ends it, and so does a key ("main" passes "skip" on any key) or the film's own end. Then "main" is told
-- ("intro_over") and shows the main menu.

local LENGTH = 4.5  -- seconds: the film's four and a little
local shown = nil   -- seconds since the film started, nil while it does not play
local screen = nil

local function Done()
    if shown == nil then
        return
    end
    shown = nil
    StopVideo()
    SendCommandByName("main", "intro_over", "")
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            screen = StringToPointer(GetCurrentParams(globalObject))
            PlayVideo("intro.avi", false)
            shown = 0
        elseif command == "button" or command == "skip" then
            Done()
        end
    end
    if shown then
        -- A screen is drawn in the passes its script asks for it.
        UpdateInterface(screen)
        shown = shown + GetDeltaTime()
        if shown > LENGTH then
            Done()
        end
    end
    Update()
end
