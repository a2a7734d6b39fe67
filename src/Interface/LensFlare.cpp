/*
 * Builds the lens flare from a tab-separated sprite file and moves its sprites on every update.
 * Load parses one FlareElement per line, scales its sizes to the screen, gives all sprites one
 * material and adds one window per element in file order. Draw relies on that order, because
 * window i and element i describe the same sprite. Each Draw steps the fade alpha from the clock
 * and places each sprite on the line from the source set by SetSource through the screen centre.
 * It then rebuilds the mesh and hands the screen to the base Draw.
 */
#include "Interface/LensFlare.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/DataFile.h"
#include "Core/MilliClock.h"
#include "Core/TextNumbers.h"
#include "Core/TextReader.h"
#include "Interface/InterfaceNumbers.h"
#include "Render/Material.h"
#include "Scene/RenderObject.h"

#include <algorithm>
#include <limits>

namespace {

// Clamps the 64-bit position sums, so a source far off screen gives an edge coordinate instead of
// a wrapped one.
int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The file's sizes are pixels of a 512x512 texture scaled by 2.4/1024 of the width and 2.4/768 of the height;
// 3/1280 and 1/320 are those factors, divided last so that whole results stay whole.
int32_t ScaleByWidth(const std::string& field)
{
    // For example, a field of 128 on a 1280-wide screen gives 128 * 1280 * 3 / 1280 = 384.
    return TruncateToInt32(ReadReal(field) * Config::screenWidth * 3.0 / 1280.0);
}

int32_t ScaleByHeight(const std::string& field)
{
    // For example, a field of 64 on a 960-high screen gives 64 * 960 / 320 = 192.
    return TruncateToInt32(ReadReal(field) * Config::screenHeight / 320.0);
}

} // namespace

LensFlareInterface::LensFlareInterface(MilliClock clock) : m_clock(std::move(clock))
{
    // An empty std::function would throw std::bad_function_call at the first Draw, so timeGetTime
    // fills it.
    if (!m_clock)
        m_clock = timeGetTime;
}

LensFlareInterface::~LensFlareInterface()
{
    if (m_framesShown > 0)
        GetLogFile()->Print(1, "Lens flare: the light source was in view in %d frames", m_framesShown);
}

void LensFlareInterface::Load(const std::string& name, int32_t layer)
{
    m_screenName = name;
    m_layer = layer;
    SetKind(GameObjectKind::Mesh);
    SetTransformChanged(true);
    SetScript({});

    const std::string path = "Data\\Interface\\" + name + ".int";
    DataFile file(path, kLayoutFileLimit);
    if (!Failed(file.Load())) {
        TextReader reader(file.GetData(), file.GetLength());
        std::string line;
        while (reader.ReadLine(line)) {
            StringTokenizer tokens(line, "\t", false);
            // Every line read adds an element, blank lines included, and any of the nine fields
            // that holds no number reads 0.
            std::string fields[9];
            for (std::string& field : fields)
                tokens.NextToken(field);
            FlareElement element;
            element.name = fields[0];
            element.axisPosition = ReadInteger(fields[1]);
            element.scaleX = static_cast<float>(ReadReal(fields[2]));
            element.scaleY = static_cast<float>(ReadReal(fields[3]));
            element.colour = ReadInteger(fields[4]);
            element.width = ScaleByWidth(fields[5]);
            element.height = ScaleByHeight(fields[6]);
            element.textureX = ScaleByWidth(fields[7]);
            element.textureY = ScaleByHeight(fields[8]);
            m_elements.push_back(element);
        }
    } else {
        LogError("Interface: %s cannot be read; the lens flare has no sprites\n", path.c_str());
    }

    // The material takes its texture from the first element's name alone; with no elements the
    // texture list is empty.
    if (MaterialManager* materials = GetMaterialManager()) {
        std::vector<std::string> textures;
        if (!m_elements.empty())
            textures.push_back(m_elements.front().name);
        GetMesh()->SetMaterial(materials->GetMaterial(SaturatingAdd(layer, 200), "lensflare.fx", textures));
    }

    const double width = Config::screenWidth;
    const double height = Config::screenHeight;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        FlareElement& element = m_elements[i];
        // For example, width 384 with scaleX 0.5 gives sw 192 and halfWidth 96. Draw subtracts the
        // halves to centre the sprite on its point on the axis.
        const int32_t sw = TruncateToInt32(element.width * static_cast<double>(element.scaleX));
        const int32_t sh = TruncateToInt32(element.height * static_cast<double>(element.scaleY));
        const int32_t tu = TruncateToInt32(element.textureX * static_cast<double>(element.scaleX));
        const int32_t tv = TruncateToInt32(element.textureY * static_cast<double>(element.scaleY));
        element.halfWidth = sw / 2;
        element.halfHeight = sh / 2;
        auto window = std::make_unique<CPWindow>(this);
        window->Setup(std::to_string(i), static_cast<float>(width * element.scaleX * 1.2),
                      static_cast<float>(height * element.scaleY * 1.6), 0, 0, static_cast<float>(sw),
                      static_cast<float>(sh), static_cast<float>(tu), static_cast<float>(tv), static_cast<float>(sw),
                      static_cast<float>(sh));
        window->SetFlareColor(static_cast<uint32_t>(element.colour));
        window->SetPosition(0, 0);
        // The windows are added as plain windows, not buttons, so menu navigation and Enter never
        // select them.
        AddWindow(std::move(window), false);
    }
    UpdateBuffers();
}

void LensFlareInterface::Draw()
{
    // The clock's reading itself, not the time since the last frame: the fade completes at the first update.
    const float step = 0.05f * static_cast<float>(m_clock());
    // Alpha stays within 0..255. A clock reading of 100000 gives a step of 5000, so alpha jumps
    // straight to 255 or 0.
    m_alpha = m_inView ? std::min(m_alpha + step, 255.0f) : std::max(m_alpha - step, 0.0f);
    // The count grows by one per update while the source is in view, whatever the alpha.
    if (m_inView)
        ++m_framesShown;

    // This is the vector from the source to the screen centre, kept in 64 bits because the source
    // may lie far off screen.
    const int64_t cx = static_cast<int64_t>(Config::screenWidth / 2) - m_flareX;
    const int64_t cy = static_cast<int64_t>(Config::screenHeight / 2) - m_flareY;
    // The truncated alpha keeps its low byte, which becomes the top byte of the colour; the
    // element's own colour supplies the low 24 bits.
    const uint32_t alpha = (static_cast<uint32_t>(m_alpha) & 255u) << 24;
    const auto& windows = Elements();
    for (size_t i = 0; i < m_elements.size() && i < windows.size(); ++i) {
        const FlareElement& element = m_elements[i];
        // For example, on a 1280x720 screen with the source at (340, 160), cx is 300. An element
        // at axisPosition 100 then gets 300 * 100 / 50 + 340 = 940, minus its halfWidth. The
        // division truncates toward zero.
        const int32_t x = Saturate(element.axisPosition * cx / 50 + m_flareX - element.halfWidth);
        const int32_t y = Saturate(element.axisPosition * cy / 50 + m_flareY - element.halfHeight);
        windows[i]->SetPosition(static_cast<float>(x), static_cast<float>(y));
        windows[i]->SetFlareColor(alpha | (static_cast<uint32_t>(element.colour) & 0xFFFFFFu));
    }
    // The positions have changed, so the mesh is rebuilt from the windows before the base Draw
    // queues the tree.
    UpdateBuffers();
    InterfaceScreen::Draw();
}
