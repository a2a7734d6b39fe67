-- The sample game's main script. It prints what the engine hands to a script, and ends the run after two seconds
-- of game time, or when Esc is typed.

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

-- Both arrive in this pass's command loop: the script is running, and it belongs to the group "interface".
SendCommandByName("main", "echo", 'a, b,,"c,d"')
SendCommandByCategory("interface", "hello", "group")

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
        elseif command == "release_all" then
            print("release_all")
        end
    end
    elapsed = elapsed + GetDeltaTime()
    if elapsed >= 2 then
        finish("time")
    end
    Update()
end
