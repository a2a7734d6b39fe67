-- The results screen after every race: how it ended, the place, the lap time, the points and the money it earned.
-- "main" activates the screen and sends "show" with place, lap, points, money and the race's closing message (all
-- texts); Continue goes on to the records.

local screen = nil
local shown = false

-- Texts are drawn from their left edge, and the outcome's length varies: the title and the outcome are centred on
-- the x their layout gives, measured with the glyph widths of the font they are drawn in.
local centres = {}          -- by text name: the x the text is centred on, and its y
local glyphWidths = {}
local texts = nil

local function GlyphWidths(font)
    if glyphWidths[font] == nil then
        local widths, line = {}, 0
        local file = io.open("Data\\Fonts\\" .. font .. ".fnt", "r")
        if file then
            for text in file:lines() do
                line = line + 1
                -- The first four lines are the texture's and the cells' sizes; then a glyph a line.
                local glyph, width = text:match("^(.-)\t(%-?[%d%.]+)")
                if line > 4 and glyph then
                    widths[glyph == "space" and " " or glyph] = tonumber(width)
                end
            end
            file:close()
        end
        glyphWidths[font] = widths
    end
    return glyphWidths[font]
end

-- The text shown for a key of strings.txt, as SetTextString shows it.
local function GameText(key)
    if texts == nil then
        texts = {}
        local file = io.open("Data\\strings.txt", "r")
        if file then
            for line in file:lines() do
                local name, text = line:match("^([^~]*)~([^~\r]*)")
                if name then
                    texts[name] = text
                end
            end
            file:close()
        end
    end
    return texts[key] or ""
end

local function TextWidth(font, text)
    local widths, width = GlyphWidths(font), 0
    for i = 1, #text do
        width = width + (widths[text:sub(i, i)] or 0)
    end
    return width
end

local function SetCentred(name, key)
    SetTextString(screen, name, key)
    local centre = centres[name]
    if centre then
        SetTextPosition(screen, name, centre.x - TextWidth("large", GameText(key)) / 2, centre.y)
    end
end

local function Show(place, lap, points, money, outcome)
    shown = true
    SetCentred("outcome", outcome)
    SetTextString(screen, "place", place ~= "" and place or "results_none")
    SetText(screen, "lap", lap ~= "" and lap or "-")
    SetText(screen, "points", points)
    SetText(screen, "money", money)
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        if command == "add_object" then
            screen = StringToPointer(params[1])
            -- Read once: the texts are moved off these points once centred.
            for _, name in ipairs({ "title", "outcome" }) do
                if centres[name] == nil then
                    local x, y = GetTextPosition(screen, name)
                    centres[name] = { x = x, y = y }
                end
            end
            SetCentred("title", "results_title")
        elseif command == "show" and screen then
            Show(params[1] or "", params[2] or "", params[3] or "0", params[4] or "0", params[5] or "")
        elseif command == "button" and shown and params[1] == "continue" then
            -- Every screen's buttons reach every interface script: this one answers only while it is shown.
            shown = false
            -- Continue, left under the pointer, would take the next screen's presses where it lies.
            DeselectCurrentButton(screen)
            DeactivateInterface(screen)
            SendCommandByName("gamemenu", "show_records", "")
        end
    end
    if shown then
        UpdateInterface(screen)
    end
    Update()
end
