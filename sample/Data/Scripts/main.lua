-- The sample game's main script. It prints what the engine hands to a script, shows the beacon in the middle of
-- the screen, and ends the run after two seconds of game time, or when Esc is typed.

local passes = 0
local elapsed = 0
local ending = false

local function finish(reason)
    if not ending then
        ending = true
        print("passes " .. passes .. " (" .. reason .. ")")
        KillAllTasks()
    end
end

if StringToPointer(PointerToString(globalObject)) == globalObject then
    print("handle round trip ok")
else
    print("handle round trip failed")
end

-- The sample's theme plays looped from the next pass on (silent where there is no sound card).
PlayMusic("theme.ogg")

-- Both arrive in this pass's command loop: the script is running, and it belongs to the group "interface".
SendCommandByName("main", "echo", 'a, b,,"c,d"')
SendCommandByCategory("interface", "hello", "group")

-- The beacon lives on the screen's 2D layer, placed in pixels. It pulses three times, tells this script when it
-- has stopped, and idles from then on.
local beacon = LoadRenderObject("beacon.rdf", 195)
SetPTransformation(beacon, 400, 300, 0, 0, 0, 0)
SetAnimation(beacon, "pulse", 1, 3, -1, globalObject)

while true do
    passes = passes + 1
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "echo" then
            print("echo " .. table.concat({GetCurrentParams(globalObject)}, "|"))
        elseif command == "hello" then
            print("hello " .. (GetCurrentParams(globalObject) or ""))
        elseif command == "key" then
            local code = GetCurrentParams(globalObject)
            print("key " .. code)
            if code == "27" then
                finish("escape")
            end
        elseif command == "animation_stopped" then
            SetAnimation(beacon, "idle", 1, 0, -1)
        elseif command == "release_all" then
            print("release_all")
        end
    end
    DrawDynamicObject(beacon)
    -- The first pass's frame time holds the rest of the start-up (fonts, screens): it is not game time.
    if passes > 1 then
        elapsed = elapsed + GetDeltaTime()
    end
    if elapsed >= 2 then
        finish("time")
    end
    Update()
end
