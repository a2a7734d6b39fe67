-- The menus: one screen at a time (main menu, profile, saved profiles, garage, records), and the race HUD's parts
-- when the race asks for them. Every screen but the HUD names this script, so their buttons come here.

local screens = {}      -- layout name -> screen
local current = nil     -- the layout name of the screen shown
local hud = nil

local PARTS = {
    weapon = { field = 1, names = GetWeaponNames, info = GetWeaponInfo },
    -- The second gun may be sold without another bought: "none" is on offer there too.
    weapon2 = { field = 2, names = GetWeaponNames, info = GetWeaponInfo, none = true },
    armour = { field = 8, names = GetArmorNames, info = GetArmorInfo },
    engine = { field = 7, names = GetEngineNames, info = GetEngineInfo },
    -- The super weapon comes with one charge (field 10 of the setup counts them).
    super = { field = 9, names = GetSuperWeaponNames, info = GetSuperWeaponInfo, count = 10 },
    -- The setup names only the kind of mine: the count a car carries is the kind's own (its catalogue record).
    mine = { field = 11, names = GetMineNames, info = GetMineInfo },
}
-- The name typed for a new profile that a save already holds: OK with it again continues that profile.
local confirming = nil
-- The race the shop's Race button starts: "lap", or "run" when the main menu's Checkpoint Run led there.
local raceKind = "lap"

local function Screen(name)
    return screens[name]
end

-- A screen left keeps the button it had under the pointer, and that button would still take a press where it lies
-- on the next screen (the Records' Back lies across the garage's Race): it is dropped with the screen.
local function Show(name)
    if current and screens[current] then
        DeselectCurrentButton(screens[current])
        DeactivateInterface(screens[current])
    end
    current = name
    if name == nil then
        return
    end
    if screens[name] == nil then
        screens[name] = CreateInterface(name, 0)
    end
    ActivateInterface(screens[name])
end

local function Message(key)
    if Screen("menu") then
        SetTextString(Screen("menu"), "message", key)
    end
end

-- The price of a part, 0 for none.
local function Price(kind, name)
    if name == nil or name == "" then
        return 0
    end
    local _, price = PARTS[kind].info(name)
    return price or 0
end

-- Every place of the car's setup (as GetCarInfo lists them), with the catalogue that describes its part.
local SETUP = {
    { 1, GetWeaponInfo }, { 2, GetWeaponInfo }, { 3, GetWeaponInfo }, { 4, GetEquipmentInfo },
    { 5, GetEquipmentInfo }, { 6, GetBumperInfo }, { 7, GetEngineInfo }, { 8, GetArmorInfo },
    { 9, GetSuperWeaponInfo, 10 }, { 11, GetMineInfo },
}

-- The garage's list of everything the car carries, so that what Auto bought shows too.
local function ShowSetup(shop, setup)
    for i, place in ipairs(SETUP) do
        local name, line = setup[place[1]], "-"
        if name ~= "" then
            local text, price = place[2](name)
            line = string.format("%s  (%d)", text, price)
            if place[3] then
                line = string.format("%d x %s", setup[place[3]], line)
            end
        end
        SetText(shop, "setup" .. i, line)
    end
end

local function ShowGarage()
    local shop = Screen("shop")
    local setup = { GetCarInfo() }
    ShowSetup(shop, setup)
    for kind, part in pairs(PARTS) do
        local name = setup[part.field]
        if name == "" then
            SetText(shop, kind .. "_name", "-")
            SetText(shop, kind .. "_info", "")
        else
            local text, price = part.info(name)
            SetText(shop, kind .. "_name", text)
            SetText(shop, kind .. "_info", string.format("%d", price))
        end
    end
    SetText(shop, "money", string.format("%d", GetMoney()))
end

-- When each part was last on the car or on offer during this visit, by kind and name, counted in presses.
-- The names the shop offers leave out the part fitted, so a press offers the part that has waited longest:
-- the presses go round every part on offer, the one just sold included. A round ends at the part the car had
-- when the garage opened.
local offered = {}
local roundStart = {}
local presses = 0

-- Swaps the fitted part of a kind for the next one on offer: the old part is sold back at its price.
local function NextPart(kind)
    local part = PARTS[kind]
    local setup = { GetCarInfo() }
    local count, names = part.names()
    if part.none and setup[part.field] ~= "" then
        count = count + 1
        names[count] = ""
    end
    local seen = offered[kind]
    local wanted = nil
    for i = 1, count do
        if wanted == nil or (seen[names[i]] or -1) < (seen[wanted] or -1) then
            wanted = names[i]
        end
    end
    -- Nothing else on offer, or back at the start of the round: the shop offers only the parts of the missions
    -- reached so far, and says so.
    if wanted == nil or wanted == roundStart[kind] then
        SetTextString(Screen("shop"), "shop_message", "shop_last")
    else
        SetText(Screen("shop"), "shop_message", "")
    end
    if wanted == nil then
        return
    end
    presses = presses + 1
    seen[wanted] = presses
    local budget = GetMoney() + Price(kind, setup[part.field]) * (part.count and setup[part.count] or 1)
    local price = Price(kind, wanted)
    if price > budget then
        SetText(Screen("shop"), "money", string.format("%d", GetMoney()))
        -- Say which part could not be bought and why; the next press offers another.
        SetText(Screen("shop"), kind .. "_info", string.format("%s: %d", (part.info(wanted)), price))
        SetTextString(Screen("shop"), "shop_message", "no_money")
        return
    end
    setup[part.field] = wanted
    if part.count then
        setup[part.count] = 1
    end
    SetCarInfo(unpack(setup))
    SetMoney(budget - price)
    ShowGarage()
end

-- The slot (1 to 6) that keeps a profile of this name, or nil.
local function SavedSlotOf(name)
    local count, saves = GetSaves()
    for i = 1, count do
        if saves[i] == name then
            return i
        end
    end
    return nil
end

-- The garage opens on the car as it is, without the last visit's message; a profile that no save slot keeps is
-- said to be unsaved.
local function OpenGarage()
    Show("shop")
    local setup = { GetCarInfo() }
    for kind, part in pairs(PARTS) do
        offered[kind] = {}
        roundStart[kind] = setup[part.field]
        offered[kind][setup[part.field]] = presses
    end
    SetText(Screen("shop"), "shop_message", "")
    if not SavedSlotOf(GetProfileName()) then
        SetTextString(Screen("shop"), "shop_message", "profile_not_saved")
    end
    ShowGarage()
end

-- A saved profile goes on from its slot: its points, the starting car, 500 money and 10 for each point.
local function ContinueProfile(slot)
    LoadGame("save" .. (slot - 1) .. ".sav")
    InitPlayer()
    SetMoney(500 + 10 * GetPoints())
    OpenGarage()
end

local function ShowSlots()
    Show("slots")
    local count, saves = GetSaves()
    for i = 1, count do
        SetText(Screen("slots"), "slot" .. i .. "_text", saves[i] ~= "" and saves[i] or "-")
    end
end

-- A best time as the Results screen shows a lap, minutes:seconds.hundredths; the records come as "mm:ss:hh".
local function LapText(record)
    local m, s, h = string.match(record, "^(%d+):(%d+):(%d+)$")
    if not m then
        return record
    end
    return string.format("%d:%02d.%02d", tonumber(m), tonumber(s), tonumber(h))
end

local function ShowRecords()
    Show("records")
    SetText(Screen("records"), "message", "")
    local records = GetRecords(1)
    local shown = 0
    for i = 1, 10 do
        local r = records[i]
        local line = ""
        if r and r[1] ~= "" then
            line = string.format("%d.  %s  %s", i, r[1], LapText(r[2]))
            shown = shown + 1
        end
        SetText(Screen("records"), "record" .. i, line)
    end
    -- A blank table would look like a screen that failed to draw.
    if shown == 0 then
        SetTextString(Screen("records"), "record1", "records_empty")
    end
end

-- The profile screen as on a first visit: no question left from an earlier one, no name typed.
local function OpenProfile()
    Show("profile")
    confirming = nil
    SetEditBoxText(Screen("profile"), "name", "")
    SetText(Screen("profile"), "prompt", "")
end

local function Button(name)
    if current == "menu" then
        if name == "start" or name == "run" then
            raceKind = name == "run" and "run" or "lap"
            OpenProfile()
        elseif name == "records" then
            ShowRecords()
        elseif name == "quit" then
            KillAllTasks()
        -- The options screen has a script of its own ("options"), which says when it is left.
        elseif name == "options" then
            Show("options")
        end
    elseif current == "profile" then
        if name == "ok" then
            local typed = GetEditBoxText(Screen("profile"), "name")
            local slot = typed ~= "" and SavedSlotOf(typed)
            if slot and confirming == typed then
                ContinueProfile(slot)
            elseif slot then
                -- A saved profile's name: OK again continues it, another name starts a new one.
                confirming = typed
                SetTextString(Screen("profile"), "prompt", "profile_exists")
            elseif typed ~= "" then
                SetProfileName(typed)
                NewPlayer("hawk")
                InitPlayer()
                SetMoney(1000)
                OpenGarage()
            end
        elseif name == "new" then
            -- A new profile starts from an empty name.
            confirming = nil
            SetEditBoxText(Screen("profile"), "name", "")
            SetTextString(Screen("profile"), "prompt", "profile_prompt")
        elseif name == "continue" then
            ShowSlots()
        elseif name == "back" then
            Show("menu")
        end
    elseif current == "slots" then
        local slot = tonumber(string.match(name, "^slot(%d)$"))
        if slot then
            local _, saves = GetSaves()
            if saves[slot] ~= "" then
                ContinueProfile(slot)
            end
        elseif name == "back" then
            Show("profile")
        end
    elseif current == "shop" then
        if PARTS[name] then
            NextPart(name)
        elseif name == "auto" then
            local before = table.concat({ GetCarInfo() }, ",")
            AutoSetting()
            ShowGarage()
            -- Auto buys from the sets of the missions reached, as the shop offers their parts.
            local bought = table.concat({ GetCarInfo() }, ",") ~= before
            SetTextString(Screen("shop"), "shop_message", bought and "shop_auto_bought" or "shop_auto_none")
        elseif name == "race" then
            CommitCarSettings()
            SaveGame()
            Show(nil)
            SendCommandByName("main", "start_race", raceKind)
        elseif name == "back" then
            Show("menu")
        end
    elseif current == "records" then
        if name == "back" then
            Show("menu")
        end
    end
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        local param = params[1] or ""
        if command == "add_object" then
            -- The first screen is the main menu, activated by "main".
            if current == nil and screens.menu == nil then
                screens.menu = StringToPointer(param)
                current = "menu"
            end
        elseif command == "button" then
            Button(param)
        elseif command == "key" then
            -- Esc leaves the records as Back does.
            if current == "records" and tonumber(param) == 27 then
                Button("back")
            -- A profile name is letters and digits: the box would take a space too.
            elseif current == "profile" and tonumber(param) ~= 32 then
                EditBoxProcessKey(Screen("profile"), "name", tonumber(param) or 0)
            end
        -- The input task names the Up arrow "menu_down" and the Down arrow "menu_up": Up and Left step back
        -- through the buttons, Down and Right forward, as they lie on the screen.
        elseif command == "menu_down" or command == "menu_left" then
            IMenuLeft()
        elseif command == "menu_up" or command == "menu_right" then
            IMenuRight()
        elseif command == "hud" then
            hud = StringToPointer(param)
        elseif command == "init_game_interface" and hud then
            InitGameInterface(hud)
            UpdateGameInterface(hud)
            SetText(hud, "money", string.format("%d", GetMoney()))
        elseif command == "update_game_interface" and hud then
            UpdateGameInterface(hud)
        elseif (command == "set_money" or command == "change_money") and hud then
            SetText(hud, "money", string.format("%d", tonumber(param) or 0))
        elseif command == "engine_temp" and hud then
            -- The engine's icon, lit from the start, goes out while the engine is hot ("1") and is back once cool.
            EngineState(hud, param == "0")
        elseif command == "show_records" then
            -- After a race: a profile that no slot could keep is not lost without a word.
            ShowRecords()
            if not SavedSlotOf(GetProfileName()) then
                SetTextString(Screen("records"), "message", "profile_not_saved")
            end
        elseif command == "options_closed" and current == "options" then
            Show("menu")
        elseif command == "race_failed" then
            Show("menu")
            Message("no_level")
        elseif command == "run_refused" then
            Show("menu")
            Message("no_mission")
        end
    end
    if current and screens[current] then
        UpdateInterface(screens[current])
    end
    Update()
end
