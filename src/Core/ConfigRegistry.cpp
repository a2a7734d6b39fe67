#include "Core/ConfigRegistry.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/StringUtil.h"
#include "Core/TextNumbers.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace Config {
int32_t screenWidth = 640;
int32_t screenHeight = 480;
int32_t screenBPP = 16;
int32_t fullScreen = 0;
int32_t weight_div = 0;
int32_t staticGeometry = 0;
int32_t rolling = 0;
int32_t texlod = -1;
int32_t quadlevels = 0;
int32_t bboxes = 0;
int32_t channels = 2;
int32_t frequency = 22050;
int32_t bitrate = 8;
float soundVolume = 0.5f;
float musicVolume = 0.5f;
float mouse = 0.0f;
float plane = 0.5f;
int32_t cam_speed = 0;
int32_t distance = 200;
int32_t startmenu = 1;
float friction = 0.2f;
float restitution = 0.0f;
int32_t shadows = 1;
int32_t bloom = 1;
int32_t lensflare = 1;
int32_t dust = 1;
int32_t wheel = 1;
int32_t psystems = 25;
int32_t weather = 1;
int32_t blur = 1;
int32_t contrast = 1;
float aniso = 0.0f;
} // namespace Config

namespace {

ConfigRegistry* g_configRegistry = nullptr;

// Reports quote at most this much of a value, so that a runaway line cannot flood the log.
constexpr int kQuoted = 80;

// A setting keeps its value unless the text starts with a number that its type can hold.
std::optional<int32_t> ReadInt(std::string_view text)
{
    const NumberPrefix<int32_t> number = ReadIntPrefix(text);
    if (number.length == 0 || !number.inRange)
        return std::nullopt;
    return number.value;
}

std::optional<float> ReadFloat(std::string_view text)
{
    const NumberPrefix<float> number = ReadFloatPrefix(text);
    if (number.length == 0 || !number.inRange)
        return std::nullopt;
    return number.value;
}

class IntDator final : public CPDator {
public:
    explicit IntDator(int32_t* variable) : m_variable(variable) {}
    int32_t ObjectSize() const override { return sizeof(*this); }

    bool Set(std::string_view text) override { return Change(text, 0); }
    bool Add(std::string_view text) override { return Change(text, 1); }
    bool Sub(std::string_view text) override { return Change(text, -1); }
    std::string ToString() const override { return std::to_string(*m_variable); }

private:
    bool Change(std::string_view text, int direction)
    {
        const std::optional<int32_t> value = ReadInt(text);
        if (!value)
            return false;
        *m_variable = direction == 0 ? *value : SaturatingAdd(*m_variable, int64_t{direction} * *value);
        return true;
    }

    int32_t* m_variable;
};

class FloatDator final : public CPDator {
public:
    explicit FloatDator(float* variable) : m_variable(variable) {}
    int32_t ObjectSize() const override { return sizeof(*this); }

    bool Set(std::string_view text) override { return Change(text, 0); }
    bool Add(std::string_view text) override { return Change(text, 1); }
    bool Sub(std::string_view text) override { return Change(text, -1); }
    std::string ToString() const override
    {
        // Like "%g", but independent of the global locale: 0.5 is "0.5" even where the decimal mark is a comma.
        char text[32];
        const auto [end, error] = std::to_chars(text, text + sizeof(text), *m_variable, std::chars_format::general, 6);
        return error == std::errc() ? std::string(text, end) : std::string("0");
    }

private:
    bool Change(std::string_view text, int direction)
    {
        const std::optional<float> value = ReadFloat(text);
        if (!value)
            return false;
        *m_variable = direction == 0 ? *value : *m_variable + static_cast<float>(direction) * *value;
        return true;
    }

    float* m_variable;
};

bool HasLineBreakOrZero(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

ConfigRegistry* GetConfigRegistry()
{
    return g_configRegistry;
}

ConfigRegistry::ConfigRegistry() : m_registration(&g_configRegistry, this, "ConfigRegistry")
{
    // The written file lists the settings in this order.
    auto registerInt = [this](const char* name, int32_t* variable) {
        Register(name, std::make_unique<IntDator>(variable));
    };
    auto registerFloat = [this](const char* name, float* variable) {
        Register(name, std::make_unique<FloatDator>(variable));
    };
    registerInt("screenWidth", &Config::screenWidth);
    registerInt("screenHeight", &Config::screenHeight);
    registerInt("screenBPP", &Config::screenBPP);
    registerInt("fullScreen", &Config::fullScreen);
    registerInt("weight_div", &Config::weight_div);
    registerInt("static", &Config::staticGeometry);
    registerInt("rolling", &Config::rolling);
    registerInt("texlod", &Config::texlod);
    registerInt("quadlevels", &Config::quadlevels);
    registerInt("bboxes", &Config::bboxes);
    registerInt("channels", &Config::channels);
    registerInt("frequency", &Config::frequency);
    registerInt("bitrate", &Config::bitrate);
    registerFloat("soundVolume", &Config::soundVolume);
    registerFloat("musicVolume", &Config::musicVolume);
    registerFloat("mouse", &Config::mouse);
    registerFloat("plane", &Config::plane);
    registerInt("cam_speed", &Config::cam_speed);
    registerInt("distance", &Config::distance);
    registerInt("startmenu", &Config::startmenu);
    registerFloat("friction", &Config::friction);
    registerFloat("restitution", &Config::restitution);
    registerInt("shadows", &Config::shadows);
    registerInt("bloom", &Config::bloom);
    registerInt("lensflare", &Config::lensflare);
    registerInt("dust", &Config::dust);
    registerInt("wheel", &Config::wheel);
    registerInt("psystems", &Config::psystems);
    registerInt("weather", &Config::weather);
    registerInt("blur", &Config::blur);
    registerInt("contrast", &Config::contrast);
    registerFloat("aniso", &Config::aniso);
}

ConfigRegistry::~ConfigRegistry()
{
    ReleaseBindings();
    m_index.clear();
    m_entries.clear();  // releases the entries' pointers before the bindings go
    m_bindings.clear();
}

void ConfigRegistry::Register(std::string_view name, std::unique_ptr<CPDator> binding)
{
    CPDator* raw = binding.get();
    m_bindings.push_back(std::move(binding));
    m_holders.emplace_back(raw);
    const std::string key(name);
    if (const auto found = m_index.find(key); found != m_index.end()) {
        m_entries[found->second].binding = raw;
        m_entries[found->second].text.clear();
        return;
    }
    m_index.emplace(key, m_entries.size());
    m_entries.push_back(Entry{key, CountedPtr<CPDator>(raw), {}});
}

CPDator* ConfigRegistry::Find(std::string_view name) const
{
    const auto found = m_index.find(std::string(name));
    return found == m_index.end() ? nullptr : m_entries[found->second].binding.Get();
}

bool ConfigRegistry::ReadFile(const std::string& path)
{
    DataFile file(path);
    if (Failed(file.Load()))
        return false; // a first run has no settings file: the defaults stand

    std::string_view text(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetLength()));
    // An editor may have saved the file with a UTF-8 byte-order mark; it belongs to no key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    int lineNumber = 0;
    while (!text.empty()) {
        // Lines end with CR LF as written, but LF alone and CR alone (older editors) are accepted too.
        size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos)
            end = text.size();
        else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            end += 2;
        else
            end += 1;
        text.remove_prefix(end);
        ++lineNumber;

        m_context = path + " line " + std::to_string(lineNumber);
        ExecuteLine(line);
    }
    m_context = "config";
    return true;
}

void ConfigRegistry::ExecuteLine(std::string_view line)
{
    if (TrimmedView(line).empty())
        return;
    // A zero byte means the file is damaged here; any number before it may be cut short, so the line is not used.
    if (line.find('\0') != std::string_view::npos) {
        LogError("%s: the line holds a zero byte; ignored", m_context.c_str());
        return;
    }
    int sign = 0;
    if (line.front() == '+' || line.front() == '-') {
        sign = line.front() == '+' ? 1 : -1;
        line.remove_prefix(1);
    }
    std::string_view key = line;
    std::string_view value = sign == 1 ? "1" : "0";
    if (const size_t equals = line.find('='); equals != std::string_view::npos) {
        key = line.substr(0, equals);
        value = line.substr(equals + 1);
    }
    Apply(TrimmedView(key), TrimmedView(value), sign);
}

void ConfigRegistry::Apply(std::string_view key, std::string_view value, int sign)
{
    if (key.empty()) {
        LogError("%s: a setting without a name (value \"%.*s\"); ignored", m_context.c_str(),
                 static_cast<int>(std::min<size_t>(value.size(), kQuoted)), value.data());
        return;
    }
    const auto found = m_index.find(std::string(key));
    if (found == m_index.end() || !m_entries[found->second].binding) {
        // Only what can be written back as it was read is kept: a line break or zero byte would split the line,
        // and a leading sign would be taken for the +/- form when the file is read again.
        if (HasLineBreakOrZero(key) || HasLineBreakOrZero(value) || key.front() == '+' || key.front() == '-') {
            LogError("%s: the unknown setting \"%.*s\" cannot be kept; ignored", m_context.c_str(),
                     static_cast<int>(std::min<size_t>(key.size(), kQuoted)), key.data());
            return;
        }
        if (found == m_index.end()) {
            GetLogFile()->Print(1, "%s: unknown setting \"%.*s\"; kept as it is", m_context.c_str(),
                                static_cast<int>(std::min<size_t>(key.size(), kQuoted)), key.data());
            m_index.emplace(std::string(key), m_entries.size());
            m_entries.push_back(Entry{std::string(key), {}, std::string(value)});
        } else {
            m_entries[found->second].text.assign(value);
        }
        return;
    }
    CPDator* binding = m_entries[found->second].binding.Get();
    if (!binding->Set(value)) {
        LogError("%s: the value \"%.*s\" of %s is not a number; it keeps %s", m_context.c_str(),
                 static_cast<int>(std::min<size_t>(value.size(), kQuoted)), value.data(),
                 m_entries[found->second].name.c_str(), binding->ToString().c_str());
    }
}

HRESULT ConfigRegistry::WriteFile(const std::string& path)
{
    DataFileWriter writer(path, false);
    std::string line;
    for (const Entry& entry : m_entries) {
        line = entry.name;
        line += " = ";
        line += entry.binding ? entry.binding->ToString() : entry.text;
        line += "\r\n";
        writer.Write(line.data(), static_cast<int32_t>(line.size()));
    }
    const HRESULT result = writer.Save();
    if (Failed(result))
        LogError("ConfigRegistry::WriteFile: the settings were not saved to %s; the old file is kept", path.c_str());
    return result;
}

void ConfigRegistry::ReleaseBindings()
{
    for (CountedPtr<CPDator>& holder : m_holders)
        holder = nullptr;
}
