#pragma once
// The settings of the game: each is a plain global in namespace Config with a compiled-in default. The registry binds
// a name to each, reads "config.cfg" at start-up to override the defaults and writes the values back at shutdown.

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"
#include "Base/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Config {
extern int32_t screenWidth, screenHeight, screenBPP, fullScreen;
extern int32_t weight_div;
extern int32_t staticGeometry; ///< the setting named "static"
extern int32_t rolling, texlod, quadlevels, bboxes;
extern int32_t channels, frequency, bitrate;
extern float soundVolume, musicVolume, mouse, plane;
extern int32_t cam_speed, distance, startmenu;
extern float friction, restitution;
extern int32_t shadows, bloom, lensflare, dust, wheel, psystems, weather, blur, contrast;
extern float aniso;
} // namespace Config

/// A typed binding of a setting's name to its variable. Values are read like stream extraction in the "C" locale
/// (leading blanks, sign, digits, for floats a point and an exponent; reading stops at the first other character).
/// A number out of the variable's range is refused and the variable keeps its value: for an integer that includes
/// a number that goes on to a fraction or an exponent ("1e300" is not read as 1); for a float, a number that is a
/// fault for the setting (a volume outside 0 to 1, a negative speed), as its registration bounds it.
class CPDator : public IPObject {
public:
    std::string TypeName() const override { return "CPDator"; }

    /// Stores the number read from the text; false, and the variable unchanged, when the text holds none.
    virtual bool Set(std::string_view text) = 0;
    virtual bool Add(std::string_view text) = 0;
    virtual bool Sub(std::string_view text) = 0;
    /// Whether ToString() equals the text byte for byte.
    virtual bool Equals(std::string_view text) const { return ToString() == text; }
    virtual bool NotEquals(std::string_view text) const { return !Equals(text); }
    virtual bool IsList() const { return false; }
    /// The value as text: integers in decimal, floats with six significant digits ("0.5", "100").
    virtual std::string ToString() const = 0;
    /// For the reports: why Set refuses the text ("is not a number", "is out of the range ..."), or what an
    /// accepted value left unread; empty for a plain number.
    virtual std::string Remark(std::string_view) const { return {}; }
};

class ConfigRegistry {
public:
    /// Sets the global and registers the 32 settings.
    ConfigRegistry();
    virtual ~ConfigRegistry();
    ConfigRegistry(const ConfigRegistry&) = delete;
    ConfigRegistry& operator=(const ConfigRegistry&) = delete;

    /// Applies every line of a settings file; false (every setting kept) when there is no such file.
    bool ReadFile(const std::string& path);
    /// One line: "name = value", "+name" (1), "-name" or "name" (0).
    void ExecuteLine(std::string_view line);
    /// Sets a registered setting; an unknown key is kept with its value text so that it is written back unchanged.
    void Apply(std::string_view key, std::string_view value, int sign);
    /// The file's bytes: "name = value\r\n" for every setting in registration order, then the unknown keys as read.
    std::string FileBytes() const;
    /// Writes FileBytes(). Atomic: E_FAIL (logged) leaves the old file as it was.
    HRESULT WriteFile(const std::string& path);
    /// Drops the per-setting holders; the bindings stay reachable by name, so WriteFile still works.
    void ReleaseBindings();

    /// The binding of a registered setting, or null.
    CPDator* Find(std::string_view name) const;

private:
    struct Entry {
        std::string name;
        CountedPtr<CPDator> binding; ///< empty for a key that no setting registered
        std::string text;            ///< the value text of such a key
    };

    void Register(std::string_view name, std::unique_ptr<CPDator> binding);

    std::vector<Entry> m_entries;                           ///< in order of registration, then of first reading
    std::unordered_map<std::string, size_t> m_index;        ///< case-sensitive name to entry
    std::vector<CountedPtr<CPDator>> m_holders;             ///< one per registered setting
    std::vector<std::unique_ptr<CPDator>> m_bindings;       ///< owned here, freed with the registry
    std::string m_context = "config";                       ///< names the file and line in reports
    ScopedRegistration<ConfigRegistry> m_registration; ///< last: set after the other members, cleared before
};

/// The registry, or null when none exists.
ConfigRegistry* GetConfigRegistry();

/// A float setting's value as the file holds it: as "%g" would write it, whatever the global locale's decimal mark.
std::string FloatSettingText(float value);
/// A value handed over as a number (by a script's setter) for the float setting `name`, judged by the rule that
/// reads the setting from the file, so that the game never writes a value that the next start refuses: the value as
/// the file will hold it (to the six digits written), or none, with the reason in `refusal`, where the file's line
/// would be refused (out of the setting's range, or of a float's).
std::optional<float> JudgeFloatSetting(std::string_view name, double value, std::string& refusal);
/// The same for an integer setting: the value without its fraction, as the file's "2.9" is read as 2.
std::optional<int32_t> JudgeIntSetting(double value, std::string& refusal);
