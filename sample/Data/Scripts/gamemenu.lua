-- The menus: one screen at a time (main menu, profile, saved profiles, garage, records), and the race HUD's parts
-- when the race asks for them. Every screen but the HUD names this script, so their buttons come here.

local screens = {}      -- layout name -> screen
local current = nil     -- the layout name of the screen shown
local hud = nil

local PARTS = {
    weapon = { field = 1, names = GetWeaponNames, info = GetWeaponInfo },
    armour = { field = 8, names = GetArmorNames, info = GetArmorInfo },
    engine = { field = 7, names = GetEngineNames, info = GetEngineInfo },
    -- The super weapon comes with one charge (field 10 of the setup counts them).
    super = { field = 9, names = GetSuperWeaponNames, info = GetSuperWeaponInfo, count = 10 },
}
-- The race the shop's Race button starts: "lap", or "run" when the main menu's Checkpoint Run led there.
local raceKind = "lap"

local function Screen(name)
    return screens[name]
end

local function Show(name)
    if current and screens[current] then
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

-- Swaps the fitted part of a kind for the next one the catalogue offers: the old part is sold back at its price.
local step = { weapon = 0, armour = 0, engine = 0, super = 0 }
local function NextPart(kind)
    local part = PARTS[kind]
    local count, names = part.names()
    if count == 0 then
        return
    end
    local wrapped = step[kind] == count
    step[kind] = step[kind] % count + 1
    local setup = { GetCarInfo() }
    local wanted = names[step[kind]]
    local budget = GetMoney() + Price(kind, setup[part.field]) * (part.count and setup[part.count] or 1)
    local price = Price(kind, wanted)
    if price > budget then
        SetText(Screen("shop"), "money", string.format("%d", GetMoney()))
        -- Say which part could not be bought and why.
        SetText(Screen("shop"), kind .. "_info", string.format("%s: %d", (part.info(wanted)), price))
        SetTextString(Screen("shop"), "shop_message", "no_money")
        return
    end
    -- Back at the first part: the shop offers only the parts of the missions reached so far.
    SetTextString(Screen("shop"), "shop_message", wrapped and "shop_last" or "empty")
    setup[part.field] = wanted
    if part.count then
        setup[part.count] = 1
    end
    SetCarInfo(unpack(setup))
    SetMoney(budget - price)
    ShowGarage()
end

local function ShowSlots()
    Show("slots")
    local count, saves = GetSaves()
    for i = 1, count do
        SetText(Screen("slots"), "slot" .. i .. "_text", saves[i] ~= "" and saves[i] or "-")
    end
end

local function ShowRecords()
    Show("records")
    local records = GetRecords(1)
    for i = 1, 10 do
        local r = records[i]
        local line = ""
        if r and r[1] ~= "" then
            line = string.format("%d.  %s  %s", i, r[1], r[2])
        end
        SetText(Screen("records"), "record" .. i, line)
    end
end

local function Button(name)
    if current == "menu" then
        if name == "start" or name == "run" then
            raceKind = name == "run" and "run" or "lap"
            Show("profile")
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
            if typed ~= "" then
                SetProfileName(typed)
                NewPlayer("hawk")
                InitPlayer()
                SetMoney(1000)
                Show("shop")
                ShowGarage()
            end
        elseif name == "new" then
            -- A new profile starts from an empty name.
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
                LoadGame("save" .. (slot - 1) .. ".sav")
                InitPlayer()
                SetMoney(500 + 10 * GetPoints())
                Show("shop")
                ShowGarage()
            end
        elseif name == "back" then
            Show("profile")
        end
    elseif current == "shop" then
        if PARTS[name] then
            NextPart(name)
        elseif name == "auto" then
            AutoSetting()
            ShowGarage()
            SetTextString(Screen("shop"), "shop_message", "shop_auto_bought")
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
            -- A profile name is letters and digits: the box would take a space too.
            if current == "profile" and tonumber(param) ~= 32 then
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
            EngineState(hud, param ~= "0")
        elseif command == "show_records" then
            ShowRecords()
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
