/*
 * Parses the text form of an effect file into an FxFileDecl and explains the first error as "line
 * N: reason". The parser reads the text line by line: after the required "fx 1" header, each line
 * is a param, technique or pass, a state of the current pass, or an unindented vertex or fragment
 * section that runs to a line holding "end". Indentation matters only for vertex and fragment:
 * unindented they open a section, indented they name one for the current pass. Run drives the
 * lines through Statement and finishes with Check, which verifies what needs the whole file, such
 * as sections referenced before they are defined.
 */
#include "Render/EffectFile.h"

#include "Core/TextNumbers.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string_view>

namespace {

struct TypeName {
    const char* word;
    GfxUniformType type;
};

constexpr TypeName kTypes[] = {
    {"float", GfxUniformType::Float},       {"float2", GfxUniformType::Float2},
    {"float3", GfxUniformType::Float3},     {"float4", GfxUniformType::Float4},
    {"float4x4", GfxUniformType::Float4x4}, {"int", GfxUniformType::Int},
    {"bool", GfxUniformType::Bool},         {"texture", GfxUniformType::Texture},
    {"texturecube", GfxUniformType::TextureCube},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Words(std::string_view s)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        size_t j = i;
        while (j < s.size() && !IsSpace(s[j]))
            ++j;
        if (j > i)
            words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

/// GLSL-compatible identifiers, so that every parameter can become a uniform of its name.
bool IsIdentifier(std::string_view s)
{
    // Besides the character rules, names starting with "fx_", "in_" or "gl_" are refused, as those
    // prefixes are kept apart from parameter names.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return s.substr(0, 3) != "fx_" && s.substr(0, 3) != "in_" && s.substr(0, 3) != "gl_";
}

bool Number(std::string_view s, float& value)
{
    // Boolean words count as numbers, so "param bool b = true" stores 1.0.
    if (s == "true" || s == "false") {
        value = s == "true" ? 1.0f : 0.0f;
        return true;
    }
    const std::optional<float> number = WholeTextToFloat(s);
    // On failure the output is 0 and false is returned, so the caller can reject the word.
    value = number.value_or(0.0f);
    return number.has_value();
}

class Parser {
public:
    Parser(const char* text, size_t size, FxFileDecl& out, std::string* error)
        : m_text(text, size), m_out(out), m_error(error)
    {
    }

    bool Run()
    {
        if (m_text.size() > kFxMaxFileBytes)
            return Fail("the file is larger than 64 KiB");
        // Rejecting NUL bytes here means no later step can lose text after an embedded terminator.
        if (m_text.find('\0') != std::string_view::npos)
            return Fail("the file holds a NUL byte");
        bool header = false;
        std::string_view raw;
        while (NextLine(raw)) {
            std::string_view line = raw;
            // A '#' starts a comment on declaration lines only; section bodies are read raw by
            // Section and keep theirs.
            if (size_t hash = line.find('#'); hash != std::string_view::npos)
                line = line.substr(0, hash);
            line = Trim(line);
            if (line.empty())
                continue;
            // raw cannot be empty here because the trimmed line is not, so front() is valid.
            const bool indented = IsSpace(raw.front());
            const std::vector<std::string_view> w = Words(line);
            // The first line that is neither blank nor comment must be exactly the two words "fx
            // 1"; an empty file fails after the loop for the same reason.
            if (!header) {
                if (w.size() != 2 || w[0] != "fx" || w[1] != "1")
                    return Fail("the file does not start with \"fx 1\"");
                header = true;
                continue;
            }
            if (!Statement(w, indented))
                return false;
        }
        if (!header)
            return Fail("the file does not start with \"fx 1\"");
        return Check();
    }

private:
    bool NextLine(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        // m_pos lands past the text after the last line, so a final newline does not produce an
        // extra empty line; m_line counts from 1.
        m_pos = end + 1;
        ++m_line;
        return true;
    }

    bool Fail(const std::string& why)
    {
        if (m_error)
            *m_error = "line " + std::to_string(m_line) + ": " + why;
        return false;
    }

    bool Statement(const std::vector<std::string_view>& w, bool indented)
    {
        const std::string_view key = w[0];
        if (key == "param")
            return Param(w);
        if (key == "technique") {
            if (w.size() != 2 || !IsIdentifier(w[1]))
                return Fail("technique needs one name");
            for (const FxTechniqueDecl& t : m_out.techniques)
                if (t.name == w[1])
                    return Fail("technique \"" + std::string(w[1]) + "\" declared twice");
            if (m_out.techniques.size() == kFxMaxTechniques)
                return Fail("more than 8 techniques");
            m_out.techniques.push_back({std::string(w[1]), {}});
            // Clearing the current pass both stops state lines from running on into the new
            // technique and drops a pointer that the push_back above may have left dangling.
            m_pass = nullptr;
            return true;
        }
        // Unindented vertex or fragment always opens a section, even inside a pass; indented, it
        // falls through to the pass keywords below.
        if ((key == "vertex" || key == "fragment") && !indented)
            return Section(w);
        if (key == "pass") {
            if (m_out.techniques.empty())
                return Fail("pass outside a technique");
            if (w.size() != 2 || !IsIdentifier(w[1]))
                return Fail("pass needs one name");
            // pass lines need no indentation themselves; they attach to the last technique
            // declared.
            auto& passes = m_out.techniques.back().passes;
            for (const FxPassDecl& p : passes)
                if (p.name == w[1])
                    return Fail("pass \"" + std::string(w[1]) + "\" declared twice");
            if (passes.size() == kFxMaxPasses)
                return Fail("more than 8 passes in a technique");
            passes.push_back({std::string(w[1]), {}, {}, {}, false});
            // This pointer stays valid until the next pass, technique or section replaces it,
            // because only pushes onto this same vector could move it.
            m_pass = &passes.back();
            return true;
        }
        // Everything below needs a current pass, so a state or unknown word before any pass, or
        // after a section, is reported as an unknown keyword.
        if (!m_pass)
            return Fail("unknown keyword \"" + std::string(key) + "\"");
        if (key == "vertex" || key == "fragment") {
            if (w.size() != 2)
                return Fail(std::string(key) + " needs one section name");
            std::string& slot = key == "vertex" ? m_pass->vertex : m_pass->fragment;
            if (!slot.empty())
                return Fail("the pass names two " + std::string(key) + " sections");
            slot = std::string(w[1]);
            // The suffix keeps a vertex and a fragment section of one name apart; if several
            // passes name the same section, the last line wins, and Check reports that line.
            m_referencedLine[slot + (key == "vertex" ? "/v" : "/f")] = m_line;
            return true;
        }
        if (key == "fixed") {
            if (w.size() != 1)
                return Fail("fixed takes nothing");
            m_pass->fixed = true;
            return true;
        }
        return State(w);
    }

    bool Param(const std::vector<std::string_view>& w)
    {
        size_t i = 1;
        FxParamDecl p;
        // Accepted form: "param [shared] type name [: semantic] [= numbers...]".
        if (i < w.size() && w[i] == "shared") {
            p.shared = true;
            ++i;
        }
        // Ensures both a type word and a name word follow, so w[i] stays in range through the
        // name.
        if (i + 1 >= w.size())
            return Fail("param needs a type and a name");
        bool known = false;
        for (const TypeName& t : kTypes)
            if (w[i] == t.word) {
                p.type = t.type;
                known = true;
            }
        if (!known)
            return Fail("unknown type \"" + std::string(w[i]) + "\"");
        ++i;
        if (!IsIdentifier(w[i]))
            return Fail(std::string("\"").append(w[i]) + "\" is not a parameter name");
        p.name = std::string(w[i++]);
        if (i < w.size() && w[i] == ":") {
            if (i + 1 >= w.size())
                return Fail("a semantic follows \":\"");
            p.semantic = std::string(w[i + 1]);
            i += 2;
        }
        if (i < w.size()) {
            if (w[i] != "=")
                return Fail("unexpected \"" + std::string(w[i]) + "\" in param");
            if (p.type == GfxUniformType::Texture || p.type == GfxUniformType::TextureCube)
                return Fail("textures take no initial value");
            for (++i; i < w.size(); ++i) {
                float v;
                if (!Number(w[i], v))
                    return Fail("\"" + std::string(w[i]) + "\" is not a number");
                p.initial.push_back(v);
            }
            // The count must match the type exactly, so "param float3 c = 1 0" fails; an "=" with
            // no numbers fails as well unless the type has no components.
            if (static_cast<int>(p.initial.size()) != GfxUniformComponents(p.type))
                return Fail("param \"" + p.name + "\" needs " + std::to_string(GfxUniformComponents(p.type)) +
                            " numbers");
        }
        for (const FxParamDecl& q : m_out.params)
            if (q.name == p.name)
                return Fail("param \"" + p.name + "\" declared twice");
        if (m_out.params.size() == kFxMaxParams)
            return Fail("more than 64 params");
        m_out.params.push_back(std::move(p));
        return true;
    }

    bool Section(const std::vector<std::string_view>& w)
    {
        if (w.size() != 2 || !IsIdentifier(w[1]))
            return Fail(std::string(w[0]) + " section needs one name");
        auto& sections = w[0] == "vertex" ? m_out.vertexSections : m_out.fragmentSections;
        const std::string name(w[1]);
        // Section names are unique per kind only; a vertex and a fragment section may share a
        // name.
        if (sections.count(name))
            return Fail(std::string(w[0]) + " section \"" + name + "\" defined twice");
        m_pass = nullptr;
        const size_t start = m_line;
        std::string body;
        std::string_view raw;
        while (NextLine(raw)) {
            // The end line is matched after trimming, so "  end  " closes the section but "end #
            // note" does not; neither the header nor the end line enters the body.
            if (Trim(raw) == "end") {
                sections[name] = body;
                return true;
            }
            body.append(raw);
            body += '\n';
        }
        // Reporting at the section's own line rather than at the end of the file shows where the
        // unclosed section began.
        m_line = start;
        return Fail(std::string(w[0]) + " section \"" + name + "\" has no \"end\"");
    }

    bool State(const std::vector<std::string_view>& w)
    {
        std::string_view name = w[0];
        uint32_t index = 0;
        bool indexed = false;
        if (size_t open = name.find('['); open != std::string_view::npos) {
            if (name.back() != ']')
                return Fail("bad index in \"" + std::string(name) + "\"");
            // For "name[12]", size is 8 and open is 4, so the view spans 8 - 4 - 2 = 2 characters,
            // "12"; "name[]" gives an empty view and fails.
            const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
            // Digits only; TextToInt saturates, so no count of digits can wrap round to a valid stage.
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
                return Fail("bad index in \"" + std::string(name) + "\"");
            index = static_cast<uint32_t>(TextToInt(digits));
            if (index >= GFX_MAX_STAGES)
                return Fail("bad index in \"" + std::string(name) + "\"");
            name = name.substr(0, open);
            indexed = true;
        }
        const GfxStateInfo* info = FindGfxState(name);
        if (!info)
            return Fail("unknown keyword or state \"" + std::string(w[0]) + "\"");
        // Render states take no index; states of other kinds may omit it and then use stage 0.
        if (indexed && info->kind == GfxStateKind::Render)
            return Fail("render state \"" + std::string(name) + "\" takes no index");
        if (w.size() != 2)
            return Fail("state \"" + std::string(w[0]) + "\" needs one value");
        DWORD value = 0;
        // How the value word is read depends on the state's value kind from FindGfxState.
        if (!ParseGfxStateValue(info->value, w[1], &value))
            return Fail(std::string("\"").append(w[1]) + "\" is not a value of " + info->name);
        m_pass->states.push_back({info->kind, index, info->id, value});
        return true;
    }

    /// What only the whole file can tell: every pass names sections that exist, and GLSL or fixed, not both.
    bool Check()
    {
        for (const FxTechniqueDecl& t : m_out.techniques) {
            if (t.passes.empty()) {
                m_line = 0;
                return Fail("technique \"" + t.name + "\" has no pass");
            }
            for (const FxPassDecl& p : t.passes) {
                const bool glsl = !p.vertex.empty() || !p.fragment.empty();
                m_line = 0;
                if (p.fixed && glsl)
                    return Fail("pass \"" + p.name + "\" is fixed and names GLSL sections");
                // A pass with neither sections nor fixed is accepted here; one that names only one
                // section is not.
                if (glsl && (p.vertex.empty() || p.fragment.empty()))
                    return Fail("pass \"" + p.name + "\" needs a vertex and a fragment section");
                // Sections may be defined before or after the pass that names them, because this
                // runs only once the whole file is read.
                if (!p.vertex.empty() && !m_out.vertexSections.count(p.vertex)) {
                    m_line = m_referencedLine[p.vertex + "/v"];
                    return Fail("vertex section \"" + p.vertex + "\" is not defined");
                }
                if (!p.fragment.empty() && !m_out.fragmentSections.count(p.fragment)) {
                    m_line = m_referencedLine[p.fragment + "/f"];
                    return Fail("fragment section \"" + p.fragment + "\" is not defined");
                }
            }
        }
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    size_t m_line = 0;
    FxFileDecl& m_out;
    std::string* m_error;
    FxPassDecl* m_pass = nullptr; ///< the pass the indented lines belong to
    // Keyed by section name plus "/v" or "/f"; filled only by pass lines naming a section.
    std::map<std::string, size_t> m_referencedLine;
};

} // namespace

bool ParseEffectFile(const char* text, size_t size, FxFileDecl& out, std::string* error)
{
    // The output is reset before parsing, so nothing from an earlier call remains; after a failure
    // it holds whatever was parsed up to the error.
    out = FxFileDecl();
    return Parser(text, size, out, error).Run();
}
