// The labels of the sample game's buttons stand centred on their buttons, on every screen: a text is drawn from its
// left edge, so each label's layout position is where its text, measured in its font's glyph widths, is centred.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

/// The comma fields after the name of a layout line "name a,b,c,...".
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line.substr(line.find(' ') + 1));
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

/// The width in pixels of a text in a font: the sum of its glyphs' widths (the pen steps by a glyph's width).
class Fonts {
public:
    explicit Fonts(const fs::path& folder) : m_folder(folder) {}

    int Width(const std::string& font, const std::string& text)
    {
        std::map<char, int>& widths = m_widths[font];
        if (widths.empty()) {
            for (const std::string& line : Lines(m_folder / (font + ".fnt"))) {
                const size_t tab = line.find('\t');
                if (tab == 1 || line.starts_with("space\t"))
                    widths[tab == 1 ? line[0] : ' '] = std::stoi(line.substr(tab + 1));
            }
        }
        int width = 0;
        for (char c : text)
            width += widths[c];
        return width;
    }

private:
    fs::path m_folder;
    std::map<std::string, std::map<char, int>> m_widths;
};

TEST(SampleLabels, EveryButtonsLabelStandsCentredOnItsButton)
{
    const fs::path data = fs::path(VX_GAME_FOLDER) / "Data";
    std::map<std::string, std::string> texts;
    for (const std::string& line : Lines(data / "strings.txt"))
        if (const size_t tilde = line.find('~'); tilde != std::string::npos)
            texts[line.substr(0, tilde)] = line.substr(tilde + 1);
    ASSERT_FALSE(texts.empty());
    Fonts fonts(data / "Fonts");

    int labels = 0;
    for (const auto& entry : fs::directory_iterator(data / "Interface")) {
        if (!entry.path().filename().string().ends_with("1024.int"))
            continue;
        const std::vector<std::string> lines = Lines(entry.path());
        // A button's line: name x,y,w,h,...; a text's: name font,x,y,key[,placement]. Both stand under their
        // keyword, so the label's placement is its button's.
        std::map<std::string, float> buttonMiddles;
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::string& next = lines[i + 1];
            const std::string name = next.substr(0, next.find(' '));
            const std::vector<std::string> fields = Fields(next);
            if (lines[i] == "button" && fields.size() >= 4) {
                buttonMiddles[name] = std::stof(fields[0]) + std::stof(fields[2]) / 2;
            } else if (lines[i] == "text" && name.ends_with("_label") && fields.size() >= 4) {
                const auto button = buttonMiddles.find(name.substr(0, name.size() - 6));
                if (button == buttonMiddles.end())
                    continue;
                ++labels;
                const std::string& text = texts[fields[3]];
                const float middle = std::stof(fields[1]) + static_cast<float>(fonts.Width(fields[0], text)) / 2;
                // A few pixels either way are the glyphs' rounding; a label drawn from the button's left edge is
                // dozens off.
                EXPECT_LE(std::fabs(middle - button->second), 4.0f)
                    << entry.path().filename().string() << ": \"" << text << "\" (" << name << ") stands "
                    << middle - button->second << " pixels off its button's middle";
            }
        }
    }
    EXPECT_GT(labels, 20) << "the layouts' labels were not found";
}

} // namespace
