#include "Core/ConfigRegistry.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/StringUtil.h"
#include "Core/TextNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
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

// What a value text gives a setting: the value, or none with the reason; `remark` also says what an accepted
// value left unread.
template <class T>
struct SettingReading {
    std::optional<T> value;
    std::string remark;
};

// The number a text starts with, read as far as a float reads it, in double precision: only to tell whether an
// integer setting's text goes on past its digits to a number out of the setting's range.
double WholeNumber(std::string_view text, size_t length)
{
    std::string_view number = TrimmedView(text.substr(0, length));
    const bool negative = !number.empty() && number.front() == '-';
    if (!number.empty() && (number.front() == '-' || number.front() == '+'))
        number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Past a double's range: far too large unless the exponent is negative.
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

constexpr const char* kOutOfIntRange = "is out of the range of an integer setting (-2147483648 to 2147483647)";

// Like stream extraction, an integer is the text's leading digits ("12abc" and "1.9" give 12 and 1, the latter
// with a remark); but when the digits go on to a fraction or an exponent, the number written is what must fit the
// integer's range: "1e300" and "5e9" are refused rather than read as their first digit.
SettingReading<int32_t> ReadInt(std::string_view text)
{
    const NumberPrefix<int32_t> digits = ReadIntPrefix(text);
    if (digits.length == 0)
        return {std::nullopt, "is not a number"};
    const NumberPrefix<float> number = ReadFloatPrefix(text);
    if (!digits.inRange)
        return {std::nullopt, kOutOfIntRange};
    if (number.length <= digits.length)
        return {digits.value, {}};
    const double whole = WholeNumber(text, number.length);
    if (!(whole > -2147483649.0 && whole < 2147483648.0))
        return {std::nullopt, kOutOfIntRange};
    return {digits.value,
            "is read as " + std::to_string(digits.value) + ": an integer setting takes no fraction or exponent"};
}

// Where a float setting's value is a fault: a volume outside 0 to 1, a cursor speed below nought, a friction or
// restitution below nought, a restitution that would have every bounce gain speed. Such a value would reach the
// sound, the input or the physics as it is, and be written back for every later run. By default a setting takes
// any number: its readers make sense of each (the filtering caps what it is asked for at the device's best).
struct FloatRange {
    float lowest = -std::numeric_limits<float>::max();
    float highest = std::numeric_limits<float>::max();

    bool Holds(float value) const { return value >= lowest && value <= highest; }
    std::string OutOfRange() const
    {
        if (highest == std::numeric_limits<float>::max())
            return "is below the setting's least value, " + FloatSettingText(lowest);
        return "is outside the setting's range, " + FloatSettingText(lowest) + " to " + FloatSettingText(highest);
    }
};

// The float settings whose values have a range; every other float setting takes any number.
FloatRange SettingRange(std::string_view name)
{
    static const std::pair<std::string_view, FloatRange> kRanges[] = {
        {"soundVolume", {0.0f, 1.0f}},
        {"musicVolume", {0.0f, 1.0f}},
        {"mouse", {-1.0f}}, // the cursor moves at 1 + this: -1 holds it still
        {"friction", {0.0f}},
        {"restitution", {0.0f, 1.0f}}, // above 1 bounces gain speed
    };
    for (const auto& [setting, range] : kRanges)
        if (setting == name)
            return range;
    return {};
}

SettingReading<float> ReadFloat(std::string_view text, const FloatRange& range)
{
    const NumberPrefix<float> number = ReadFloatPrefix(text);
    if (number.length == 0)
        return {std::nullopt, "is not a number"};
    if (!number.inRange)
        return {std::nullopt, "is out of the range of a float setting"};
    if (!range.Holds(number.value))
        return {std::nullopt, range.OutOfRange()};
    return {number.value, {}};
}

class IntDator final : public CPDator {
public:
    explicit IntDator(int32_t* variable) : m_variable(variable) {}
    int32_t ObjectSize() const override { return sizeof(*this); }

    bool Set(std::string_view text) override { return Change(text, 0); }
    bool Add(std::string_view text) override { return Change(text, 1); }
    bool Sub(std::string_view text) override { return Change(text, -1); }
    std::string ToString() const override { return std::to_string(*m_variable); }
    std::string Remark(std::string_view text) const override { return ReadInt(text).remark; }

private:
    bool Change(std::string_view text, int direction)
    {
        const std::optional<int32_t> value = ReadInt(text).value;
        if (!value)
            return false;
        *m_variable = direction == 0 ? *value : SaturatingAdd(*m_variable, int64_t{direction} * *value);
        return true;
    }

    int32_t* m_variable;
};

class FloatDator final : public CPDator {
public:
    FloatDator(float* variable, FloatRange range) : m_variable(variable), m_range(range) {}
    int32_t ObjectSize() const override { return sizeof(*this); }

    bool Set(std::string_view text) override { return Change(text, 0); }
    bool Add(std::string_view text) override { return Change(text, 1); }
    bool Sub(std::string_view text) override { return Change(text, -1); }
    // Like "%g", but independent of the global locale: 0.5 is "0.5" even where the decimal mark is a comma.
    std::string ToString() const override { return FloatSettingText(*m_variable); }
    std::string Remark(std::string_view text) const override { return ReadFloat(text, m_range).remark; }

private:
    // A sum or difference must stay in the range too; the operand alone may lie outside it ("-0.25").
    bool Change(std::string_view text, int direction)
    {
        const std::optional<float> value = ReadFloat(text, direction == 0 ? m_range : FloatRange{}).value;
        if (!value)
            return false;
        const float result = direction == 0 ? *value : *m_variable + static_cast<float>(direction) * *value;
        if (!m_range.Holds(result))
            return false;
        *m_variable = result;
        return true;
    }

    float* m_variable;
    FloatRange m_range;
};

bool HasLineBreakOrZero(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

std::string FloatSettingText(float value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

ConfigRegistry* GetConfigRegistry()
{
    return g_configRegistry;
}

std::optional<float> JudgeFloatSetting(std::string_view name, double value, std::string& refusal)
{
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) {
        refusal = std::isnan(value) ? "is not a number" : "is out of the range of a float setting";
        return std::nullopt;
    }
    // The text the file will hold, read as the next start reads it.
    SettingReading<float> reading = ReadFloat(FloatSettingText(static_cast<float>(value)), SettingRange(name));
    refusal = std::move(reading.remark);
    return reading.value;
}

std::optional<int32_t> JudgeIntSetting(double value, std::string& refusal)
{
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        refusal = std::isnan(value) ? "is not a number" : kOutOfIntRange;
        return std::nullopt;
    }
    refusal.clear();
    return static_cast<int32_t>(value);
}

ConfigRegistry::ConfigRegistry() : m_registration(&g_configRegistry, this, "ConfigRegistry")
{
    // The written file lists the settings in this order.
    auto registerInt = [this](const char* name, int32_t* variable) {
        Register(name, std::make_unique<IntDator>(variable));
    };
    auto registerFloat = [this](const char* name, float* variable) {
        Register(name, std::make_unique<FloatDator>(variable, SettingRange(name)));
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
    registerFloat("plane", &Config::plane); // a brightness; 0 also leaves the terrain out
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
    // Above 0 a fraction of the device's best filtering, which caps it; otherwise linear filtering.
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
    DataFile file(path, kConfigFileLimit);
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
        LogError("%s: a setting without a name (value \"%s\"); ignored", m_context.c_str(), Excerpt(value).c_str());
        return;
    }
    const auto found = m_index.find(std::string(key));
    if (found == m_index.end() || !m_entries[found->second].binding) {
        // Only what can be written back as it was read is kept: a line break or zero byte would split the line,
        // and a leading sign would be taken for the +/- form when the file is read again.
        if (HasLineBreakOrZero(key) || HasLineBreakOrZero(value) || key.front() == '+' || key.front() == '-') {
            LogError("%s: the unknown setting \"%s\" cannot be kept; ignored", m_context.c_str(), Excerpt(key).c_str());
            return;
        }
        if (found == m_index.end()) {
            GetLogFile()->Print(1, "%s: unknown setting \"%s\"; kept as it is", m_context.c_str(),
                                Excerpt(key).c_str());
            m_index.emplace(std::string(key), m_entries.size());
            m_entries.push_back(Entry{std::string(key), {}, std::string(value)});
        } else {
            m_entries[found->second].text.assign(value);
        }
        return;
    }
    CPDator* binding = m_entries[found->second].binding.Get();
    const std::string remark = binding->Remark(value);
    const std::string quoted = Excerpt(value);
    const char* name = m_entries[found->second].name.c_str();
    if (!binding->Set(value)) {
        LogError("%s: the value \"%s\" of %s %s; it keeps %s", m_context.c_str(), quoted.c_str(), name,
                 remark.empty() ? "is not a number" : remark.c_str(), binding->ToString().c_str());
    } else if (!remark.empty()) {
        LogError("%s: the value \"%s\" of %s %s", m_context.c_str(), quoted.c_str(), name, remark.c_str());
    }
}

std::string ConfigRegistry::FileBytes() const
{
    std::string bytes;
    for (const Entry& entry : m_entries) {
        bytes += entry.name;
        bytes += " = ";
        bytes += entry.binding ? entry.binding->ToString() : entry.text;
        bytes += "\r\n";
    }
    return bytes;
}

HRESULT ConfigRegistry::WriteFile(const std::string& path)
{
    DataFileWriter writer(path, false);
    const std::string bytes = FileBytes();
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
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
