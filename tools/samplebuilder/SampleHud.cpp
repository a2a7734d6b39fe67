#include "samplebuilder/SampleHud.h"

#include "Render/TgaWriter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

namespace samplebuilder {
namespace {

constexpr int kSize = 256;

// Colours, 0xAARRGGBB.
constexpr uint32_t kPlate = 0xB0101828;   // the dark glass behind a picture, so it reads over sky and road alike
constexpr uint32_t kRim = 0xFF30C0C0;     // the plate's edge round a fitted part
constexpr uint32_t kInk = 0xFFF0F4F8;     // the pictures' white
constexpr uint32_t kDark = 0xFF202830;
constexpr uint32_t kShadow = 0xA0000000;  // the outline that keeps the bars and cursors apart from the scene
constexpr uint32_t kMetal = 0xFF8890A0;
constexpr uint32_t kOrange = 0xFFFF9020;
constexpr uint32_t kYellow = 0xFFFFE060;
constexpr uint32_t kRed = 0xFFE03030;
constexpr uint32_t kGreen = 0xFF40E060;

/// Whether a point (pixels from the picture's top left, y down) lies inside a shape.
using Shape = std::function<bool(double x, double y)>;

Shape Disc(double cx, double cy, double r)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

/// A circle's line of half width `half` at radius r.
Shape Ring(double cx, double cy, double r, double half)
{
    return [=](double x, double y) { return std::abs(std::hypot(x - cx, y - cy) - r) <= half; };
}

Shape Box(double x0, double y0, double x1, double y1)
{
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

Shape RoundBox(double x0, double y0, double x1, double y1, double r)
{
    return [=](double x, double y) {
        const double dx = std::max({x0 + r - x, 0.0, x - (x1 - r)});
        const double dy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && dx * dx + dy * dy <= r * r;
    };
}

/// A line from a to b with round ends, `half` wide on either side.
Shape Segment(double ax, double ay, double bx, double by, double half)
{
    return [=](double x, double y) {
        const double vx = bx - ax, vy = by - ay;
        const double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
        return std::hypot(x - ax - t * vx, y - ay - t * vy) <= half;
    };
}

Shape Polygon(std::vector<std::pair<double, double>> points)
{
    return [points = std::move(points)](double x, double y) {
        bool inside = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    };
}

/// The part of a ring between two angles (degrees, clockwise from the right, as y runs down).
Shape Sector(double cx, double cy, double r0, double r1, double fromDegrees, double toDegrees)
{
    return [=](double x, double y) {
        const double r = std::hypot(x - cx, y - cy);
        double a = std::atan2(y - cy, x - cx) * 180 / std::numbers::pi;
        while (a < fromDegrees)
            a += 360;
        return r >= r0 && r <= r1 && a <= toDegrees;
    };
}

Shape Union(std::initializer_list<Shape> shapes)
{
    return [list = std::vector<Shape>(shapes)](double x, double y) {
        return std::any_of(list.begin(), list.end(), [&](const Shape& s) { return s(x, y); });
    };
}

Shape Minus(Shape shape, Shape hole)
{
    return [=](double x, double y) { return shape(x, y) && !hole(x, y); };
}

/// The shape grown by `by` pixels, for a dark edge under it.
Shape Grown(Shape shape, double by)
{
    return [=](double x, double y) {
        for (int k = 0; k < 8; ++k)
            if (shape(x + by * std::cos(k * std::numbers::pi / 4), y + by * std::sin(k * std::numbers::pi / 4)))
                return true;
        return shape(x, y);
    };
}

/// Keeps every other stretch of `dash` pixels along the shape's outline, measured round the point (cx, cy).
Shape Dashed(Shape shape, double cx, double cy, int dashes)
{
    return [=](double x, double y) {
        const double turn = (std::atan2(y - cy, x - cx) + std::numbers::pi) / (2 * std::numbers::pi);
        return shape(x, y) && static_cast<int>(turn * dashes * 2) % 2 == 0;
    };
}

/// The texture, painted shape by shape into one picture's rectangle at a time.
class Painter {
public:
    std::vector<uint8_t> bgra = std::vector<uint8_t>(size_t(kSize) * kSize * 4, 0);

    void Into(const HudIcon& icon) { m_icon = icon; }

    /// Blends the colour over the picture where the shape covers it, each pixel sampled 4 x 4 times.
    void Paint(const Shape& shape, uint32_t argb)
    {
        for (int y = 0; y < m_icon.h; ++y)
            for (int x = 0; x < m_icon.w; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += shape(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                if (hits > 0)
                    Blend(Pixel(x, y), argb, hits / 16.0);
            }
    }

    /// Blends the colour over one pixel of the picture by the share of it covered.
    void Cover(int x, int y, uint32_t argb, double coverage) { Blend(Pixel(x, y), argb, coverage); }

    /// The plate of a fitted part (or an empty place when `rim` is the dim one).
    void Plate(uint32_t rim = kRim)
    {
        const double w = m_icon.w, h = m_icon.h;
        Paint(RoundBox(0.5, 0.5, w - 0.5, h - 0.5, 5), kPlate);
        Paint(Minus(RoundBox(0.5, 0.5, w - 0.5, h - 0.5, 5), RoundBox(2, 2, w - 2, h - 2, 3.5)), rim);
    }

    /// A shape over a dark edge, for the pictures drawn straight over the scene.
    void Outlined(const Shape& shape, uint32_t argb)
    {
        Paint(Grown(shape, 1.2), kShadow);
        Paint(shape, argb);
    }

    /// Copies the picture `lit` into the current rectangle as a grey, dimmer look.
    void Dimmed(const HudIcon& lit)
    {
        for (int y = 0; y < m_icon.h; ++y)
            for (int x = 0; x < m_icon.w; ++x) {
                const uint8_t* from = &bgra[(size_t(lit.y + y) * kSize + lit.x + x) * 4];
                uint8_t* to = Pixel(x, y);
                const double grey = 0.11 * from[0] + 0.59 * from[1] + 0.3 * from[2];
                to[0] = to[1] = to[2] = static_cast<uint8_t>(std::lround(grey * 0.5 + 24));
                to[3] = static_cast<uint8_t>(std::lround(from[3] * 0.85));
            }
    }

private:
    uint8_t* Pixel(int x, int y) { return &bgra[(size_t(m_icon.y + y) * kSize + m_icon.x + x) * 4]; }

    // Straight alpha: the colour over what is there, by its alpha times the coverage.
    static void Blend(uint8_t* p, uint32_t argb, double coverage)
    {
        const double a = ((argb >> 24) & 0xFF) / 255.0 * coverage;
        const double under = p[3] / 255.0 * (1 - a);
        const double out = a + under;
        const double colour[3] = {double(argb & 0xFF), double((argb >> 8) & 0xFF), double((argb >> 16) & 0xFF)};
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(std::lround((colour[c] * a + p[c] * under) / out));
        p[3] = static_cast<uint8_t>(std::lround(out * 255));
    }

    HudIcon m_icon{};
};

// The weapons, 60 x 40, each facing right along its barrel.
void LightGun(Painter& p)
{
    p.Plate();
    p.Paint(Union({RoundBox(12, 15, 30, 27, 2), Box(30, 19, 50, 23), Box(47, 17.5, 51, 24.5), Box(17, 27, 23, 32)}),
            kInk);
}

void MachineGun(Painter& p)
{
    p.Plate();
    p.Paint(Union({RoundBox(9, 13, 27, 29, 2), Box(27, 14.5, 49, 17.5), Box(27, 19.5, 52, 22.5),
                   Box(27, 24.5, 49, 27.5), Box(41, 12, 44, 30), Box(14, 29, 20, 33)}),
            kInk);
}

void Shotgun(Painter& p)
{
    p.Plate();
    const Shape bell = Polygon({{38, 15}, {42, 12.5}, {42, 29.5}, {38, 27}});
    p.Paint(Union({RoundBox(8, 16, 26, 26, 2), Box(26, 15, 38, 27), bell}), kInk);
    p.Paint(Union({Disc(47, 14, 2), Disc(51, 21, 2.2), Disc(47, 28, 2)}), kOrange);
}

void RocketLauncher(Painter& p)
{
    p.Plate();
    p.Paint(Polygon({{9, 17}, {3, 21}, {9, 25}}), kOrange);
    p.Paint(Union({Box(8, 14, 34, 28), Box(34, 18, 46, 24)}), kInk);
    p.Paint(Box(10, 20, 32, 22), kDark);
    p.Paint(Polygon({{46, 17.5}, {55, 21}, {46, 24.5}}), kRed);
}

void PlasmaGun(Painter& p)
{
    p.Plate();
    p.Paint(Union({RoundBox(8, 15, 24, 27, 2), Polygon({{24, 16}, {32, 18.5}, {32, 23.5}, {24, 26}})}), kInk);
    p.Paint(Ring(43, 21, 9.5, 0.9), 0xC090B0FF);
    p.Paint(Disc(43, 21, 6.5), 0xFF90B0FF);
    p.Paint(Disc(43, 21, 3), kInk);
}

void FlameThrower(Painter& p)
{
    p.Plate();
    p.Paint(Union({RoundBox(6, 13, 16, 29, 4), Box(16, 19, 30, 23), Box(28, 17.5, 32, 24.5)}), kInk);
    const Shape tongue = Polygon({{44, 15.5}, {55, 21}, {44, 26.5}});
    p.Paint(Union({Disc(42, 21, 6.5), Polygon({{32, 21}, {41, 15}, {41, 27}}), tongue}), kOrange);
    p.Paint(Union({Disc(41, 21, 3.5), Polygon({{33, 21}, {40, 18}, {40, 24}})}), kYellow);
}

/// A weapon slot with nothing fitted.
void EmptySlot(Painter& p)
{
    p.Plate(0xFF505860);
    p.Paint(Box(24, 19.5, 36, 21.5), 0xFF707880);
}

// The mines, 40 x 40.
void ContactMine(Painter& p)
{
    p.Plate();
    for (int k = 0; k < 8; ++k) {
        const double a = k * std::numbers::pi / 4, c = std::cos(a), s = std::sin(a);
        p.Paint(Segment(20 + 9 * c, 20 + 9 * s, 20 + 14 * c, 20 + 14 * s, 1.3), kInk);
    }
    p.Paint(Disc(20, 20, 9.5), kMetal);
    p.Paint(Disc(16.5, 16.5, 2.5), 0xFFC8D0D8);
    p.Paint(Disc(20, 20, 3), kRed);
}

void TimerMine(Painter& p)
{
    p.Plate();
    p.Paint(RoundBox(17, 5, 23, 10, 1), kRed);
    p.Paint(Disc(20, 22, 12), kMetal);
    p.Paint(Disc(20, 22, 9), kInk);
    for (int k = 0; k < 4; ++k) {
        const double c = std::cos(k * std::numbers::pi / 2), s = std::sin(k * std::numbers::pi / 2);
        p.Paint(Segment(20 + 7 * c, 22 + 7 * s, 20 + 8.5 * c, 22 + 8.5 * s, 0.6), kDark);
    }
    p.Paint(Union({Segment(20, 22, 20, 15.5, 1.1), Segment(20, 22, 25, 22, 1.1)}), kDark);
}

void NoMine(Painter& p)
{
    p.Plate(0xFF505860);
    p.Paint(Dashed(Ring(20, 20, 10, 1), 20, 20, 8), 0xFF707880);
}

// The armour, 40 x 40: a shield, empty ("krest", none fitted), of steel, or of titanium.
Shape Shield(double inset)
{
    const std::pair<double, double> corners[] = {{20, 5}, {33, 9}, {32, 21}, {20, 35}, {8, 21}, {7, 9}};
    std::vector<std::pair<double, double>> points;
    for (const auto& [x, y] : corners) // drawn in towards the middle by `inset` pixels, roughly
        points.push_back({20 + (x - 20) * (1 - inset / 14), 19 + (y - 19) * (1 - inset / 15)});
    return Polygon(points);
}

void NoArmour(Painter& p)
{
    p.Plate(0xFF505860);
    p.Paint(Minus(Shield(0), Shield(2)), 0xFF707880);
    p.Paint(Union({Segment(15, 14, 25, 24, 1), Segment(25, 14, 15, 24, 1)}), 0xFF707880);
}

void SteelArmour(Painter& p)
{
    p.Plate();
    p.Paint(Shield(0), 0xFF98A4B0);
    p.Paint(Shield(3), 0xFF707C88);
    p.Paint(Box(19, 9, 21, 30), 0xFF98A4B0);
}

void TitanArmour(Painter& p)
{
    p.Plate();
    p.Paint(Shield(0), 0xFFE0ECF8);
    p.Paint(Shield(3), 0xFF90B0D0);
    p.Paint(Polygon({{20, 10}, {22.5, 17}, {30, 17}, {24, 21.5}, {26, 28.5}, {20, 24.5}, {14, 28.5}, {16, 21.5},
                     {10, 17}, {17.5, 17}}),
            kInk);
}

/// An engine block with its cylinders on top and one pip a grade under it.
void Engine(Painter& p, int grade)
{
    p.Plate();
    p.Paint(Union({RoundBox(8, 14, 28, 28, 2), Box(10, 9, 14, 14), Box(16, 9, 20, 14), Box(22, 9, 26, 14),
                   Box(28, 18, 33, 21.5)}),
            kInk);
    p.Paint(Disc(18, 21, 3.5), kDark);
    for (int k = 0; k < grade; ++k)
        p.Paint(Box(9 + k * 7, 31, 14 + k * 7, 34), kOrange);
}

// The equipment, 40 x 40: the analyzer's radar screen and the repair kit's spanner.
void Analyzer(Painter& p)
{
    p.Plate();
    p.Paint(Union({Box(19.5, 8, 20.5, 32), Box(8, 19.5, 32, 20.5)}), 0xFF2C8040);
    p.Paint(Sector(20, 20, 0, 12, -70, -25), 0x8040E060);
    p.Paint(Union({Ring(20, 20, 12.5, 1), Ring(20, 20, 7, 0.8), Segment(20, 20, 29.5, 11.5, 0.9)}), kGreen);
    p.Paint(Disc(14, 25, 1.8), kInk);
}

void Repair(Painter& p)
{
    p.Plate();
    const Shape head = Minus(Disc(27, 13, 6.5), Union({Disc(30.5, 9.5, 3.4), Segment(27, 13, 34, 6, 2.2)}));
    const Shape tail = Minus(Disc(11, 29, 4.2), Disc(11, 29, 1.8));
    p.Paint(Union({Segment(13, 27, 24, 16, 2.6), head, tail}), kInk);
}

void NoEquipment(Painter& p)
{
    p.Plate(0xFF505860);
    p.Paint(Dashed(Minus(RoundBox(10, 10, 30, 30, 4), RoundBox(12, 12, 28, 28, 3)), 20, 20, 8), 0xFF707880);
}

/// A charge of the super weapon, 24 x 24: the warning sign of the bomb.
void SuperCharge(Painter& p)
{
    p.Paint(Disc(12, 12, 11.5), kShadow);
    p.Paint(Disc(12, 12, 10.8), 0xFFF0C820);
    for (double middle : {-90.0, 30.0, 150.0})
        p.Paint(Sector(12, 12, 3.6, 9.6, middle - 30, middle + 30), kDark);
    p.Paint(Disc(12, 12, 2.3), kDark);
}

// The bars' segments, 10 x 10: a round of ammunition and a tongue of heat.
void Round(Painter& p)
{
    const Shape round = Union({Polygon({{3, 4}, {5, 0.8}, {7, 4}}), Box(3, 4, 7, 9.4)});
    p.Paint(Grown(round, 0.8), kShadow);
    p.Paint(Box(3, 4, 7, 9.4), 0xFFD8B048);
    p.Paint(Polygon({{3, 4}, {5, 0.8}, {7, 4}}), 0xFFE08040);
    p.Paint(Box(3, 8.2, 7, 9.4), 0xFFA88830);
}

void Heat(Painter& p)
{
    p.Outlined(Union({Disc(5, 6.3, 3.2), Polygon({{1.9, 6}, {5, 0.6}, {8.1, 6}})}), 0xFFFF5020);
    p.Paint(Disc(5, 6.8, 1.6), 0xFFFFD040);
}

/// Beside the mine count, 10 x 10: a small mine.
void MineMark(Painter& p)
{
    const Shape mine = Union({Disc(5, 5, 2.4), Segment(5, 1, 5, 9, 0.6), Segment(1, 5, 9, 5, 0.6)});
    p.Paint(Grown(mine, 0.8), kShadow);
    p.Paint(mine, kInk);
}

// The aiming cursors of the ammunition kinds: bullets, rockets, plasma, shot.
void BulletCursor(Painter& p)
{
    p.Outlined(Union({Ring(8, 8, 4.5, 0.8), Box(7.4, 0.8, 8.6, 3.5), Box(7.4, 12.5, 8.6, 15.2), Box(0.8, 7.4, 3.5, 8.6),
                      Box(12.5, 7.4, 15.2, 8.6), Disc(8, 8, 0.9)}),
               0xFF50FF50);
}

void RocketCursor(Painter& p)
{
    Shape reticle =
        Minus(Polygon({{12, 8}, {16, 12}, {12, 16}, {8, 12}}), Polygon({{12, 10}, {14, 12}, {12, 14}, {10, 12}}));
    for (const auto& [x, y, dx, dy] : {std::tuple{2.0, 2.0, 1.0, 1.0}, {22.0, 2.0, -1.0, 1.0}, {2.0, 22.0, 1.0, -1.0},
                                       {22.0, 22.0, -1.0, -1.0}})
        reticle = Union({reticle, Segment(x, y, x + 6 * dx, y, 0.8), Segment(x, y, x, y + 6 * dy, 0.8)});
    p.Outlined(reticle, kOrange);
}

void PlasmaCursor(Painter& p)
{
    p.Outlined(Union({Ring(10, 10, 7.5, 1), Ring(10, 10, 3, 0.9)}), 0xFFA890FF);
}

void ShotCursor(Painter& p)
{
    p.Outlined(Union({Minus(Ring(14, 14, 11.5, 1), Union({Box(12, 0, 16, 28), Box(0, 12, 28, 16)})), Disc(14, 14, 1.4),
                      Disc(9.5, 10.5, 1.1), Disc(18.5, 11, 1.1), Disc(11, 18.5, 1.1), Disc(18, 18, 1.1)}),
               kYellow);
}

using Drawing = std::function<void(Painter&)>;

/// The pictures in texture order with how each is drawn; an "_off" picture is drawn from the one before it.
const std::vector<std::pair<HudIcon, Drawing>>& Pictures()
{
    static const std::vector<std::pair<HudIcon, Drawing>> pictures = {
        {{"lgun", 0, 0, 60, 40}, LightGun},
        {{"lgun_off", 62, 0, 60, 40}, {}},
        {{"mgun", 124, 0, 60, 40}, MachineGun},
        {{"mgun_off", 186, 0, 60, 40}, {}},
        {{"shotgun", 0, 42, 60, 40}, Shotgun},
        {{"shotgun_off", 62, 42, 60, 40}, {}},
        {{"rlauncher", 124, 42, 60, 40}, RocketLauncher},
        {{"rlauncher_off", 186, 42, 60, 40}, {}},
        {{"plasma", 0, 84, 60, 40}, PlasmaGun},
        {{"plasma_off", 62, 84, 60, 40}, {}},
        {{"firethrower", 124, 84, 60, 40}, FlameThrower},
        {{"firethrower_off", 186, 84, 60, 40}, {}},
        {{"slot", 0, 126, 60, 40}, EmptySlot},
        {{"no_mina", 62, 126, 40, 40}, NoMine},
        {{"contact", 104, 126, 40, 40}, ContactMine},
        {{"timer", 146, 126, 40, 40}, TimerMine},
        {{"krest", 188, 126, 40, 40}, NoArmour},
        {{"steel", 0, 168, 40, 40}, SteelArmour},
        {{"titan", 42, 168, 40, 40}, TitanArmour},
        {{"engine1", 84, 168, 40, 40}, [](Painter& p) { Engine(p, 1); }},
        {{"engine2", 126, 168, 40, 40}, [](Painter& p) { Engine(p, 2); }},
        {{"engine3", 168, 168, 40, 40}, [](Painter& p) { Engine(p, 3); }},
        {{"analyzer", 210, 168, 40, 40}, Analyzer},
        {{"repair", 0, 210, 40, 40}, Repair},
        {{"noequipment", 42, 210, 40, 40}, NoEquipment},
        {{"super", 84, 210, 24, 24}, SuperCharge},
        {{"super_off", 110, 210, 24, 24}, {}},
        {{"cursor_bullet", 136, 210, 16, 16}, BulletCursor},
        {{"cursor_rocket", 154, 210, 24, 24}, RocketCursor},
        {{"cursor_plazma", 180, 210, 20, 20}, PlasmaCursor},
        {{"cursor_shotgun", 202, 210, 28, 28}, ShotCursor},
        {{"round", 232, 210, 10, 10}, Round},
        {{"heat", 244, 210, 10, 10}, Heat},
        {{"mine_mark", 232, 222, 10, 10}, MineMark},
    };
    return pictures;
}

/// Where the level's ground plane falls on the race map's picture: fitted to the race line as RaceMapTexture's
/// comment says.
class MapFit {
public:
    explicit MapFit(const std::vector<LapPoint>& lap)
    {
        double x0 = lap[0].x, x1 = x0, y0 = lap[0].y, y1 = y0;
        for (const LapPoint& p : lap) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        m_scale = std::min((kRaceMapWidth - 2.0 * kRaceMapMargin) / std::max(x1 - x0, 1e-6),
                           (kRaceMapHeight - 2.0 * kRaceMapMargin) / std::max(y1 - y0, 1e-6));
        m_x = (x0 + x1) / 2, m_y = (y0 + y1) / 2;
    }

    std::pair<double, double> operator()(const LapPoint& p) const
    {
        return {kRaceMapWidth / 2.0 + (p.x - m_x) * m_scale, kRaceMapHeight / 2.0 - (p.y - m_y) * m_scale};
    }

private:
    double m_scale = 1, m_x = 0, m_y = 0;
};

double DistanceToSegment(double x, double y, std::pair<double, double> a, std::pair<double, double> b)
{
    const double vx = b.first - a.first, vy = b.second - a.second;
    const double length = vx * vx + vy * vy;
    const double t = length > 0 ? std::clamp(((x - a.first) * vx + (y - a.second) * vy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(x - a.first - t * vx, y - a.second - t * vy);
}

/// The closed line through the points as a road `half` pixels wide on either side, over a dark edge.
void PaintLap(Painter& p, const std::vector<std::pair<double, double>>& points, double half, uint32_t argb)
{
    for (int y = 0; y < kRaceMapHeight; ++y)
        for (int x = 0; x < kRaceMapWidth; ++x) {
            double distance = 1e9;
            for (size_t i = 0; i < points.size(); ++i)
                distance = std::min(distance, DistanceToSegment(x + 0.5, y + 0.5, points[i],
                                                                points[(i + 1) % points.size()]));
            // The share of the pixel inside the line, for edges as smooth as the painted pictures'.
            const auto cover = [&](double width) { return std::clamp(width + 0.5 - distance, 0.0, 1.0); };
            if (cover(half + 1.2) > 0)
                p.Cover(x, y, kShadow, cover(half + 1.2));
            if (cover(half) > 0)
                p.Cover(x, y, argb, cover(half));
        }
}

} // namespace

const std::vector<HudIcon>& HudIcons()
{
    static const std::vector<HudIcon> icons = [] {
        std::vector<HudIcon> list;
        for (const auto& [icon, drawing] : Pictures())
            list.push_back(icon);
        return list;
    }();
    return icons;
}

std::vector<uint8_t> HudTexture()
{
    Painter painter;
    const HudIcon* previous = nullptr;
    for (const auto& [icon, drawing] : Pictures()) {
        painter.Into(icon);
        if (drawing)
            drawing(painter);
        else if (previous)
            painter.Dimmed(*previous);
        previous = &icon;
    }
    return EncodeTga(kSize, kSize, painter.bgra.data());
}

std::vector<uint8_t> RaceMapTexture(const std::vector<LapPoint>& lap, const LapPoint start[2])
{
    Painter painter;
    const double w = kRaceMapWidth, h = kRaceMapHeight;
    painter.Into({"map", 0, 0, kRaceMapWidth, kRaceMapHeight});
    painter.Paint(Box(0, 0, w, h), 0x90101828);
    painter.Paint(Minus(Box(0, 0, w, h), Box(2, 2, w - 2, h - 2)), 0xFF404048);
    if (lap.size() >= 2) {
        const MapFit fit(lap);
        std::vector<std::pair<double, double>> points;
        for (const LapPoint& p : lap)
            points.push_back(fit(p));
        PaintLap(painter, points, 2.2, 0xFF98A0B0);
        // The start line: a white bar from post to post, drawn a little longer than the road is wide.
        const auto [ax, ay] = fit(start[0]);
        const auto [bx, by] = fit(start[1]);
        const double mx = (ax + bx) / 2, my = (ay + by) / 2, length = std::max(std::hypot(bx - ax, by - ay), 1e-6);
        const double reach = std::max(length / 2, 6.0), dx = (bx - ax) / length * reach, dy = (by - ay) / length * reach;
        painter.Outlined(Segment(mx - dx, my - dy, mx + dx, my + dy, 1.3), kInk);
    }
    const uint32_t cells[] = {kOrange, 0xFF30C0C0, 0xFFE0E0E0, 0xFF404048}; // player, opponent, bar, bar's back
    for (int i = 0; i < 4; ++i) {
        painter.Into({"cell", i * kRaceMapCell, kRaceMapCellsY, kRaceMapCell, kRaceMapCell});
        painter.Paint(Box(0, 0, kRaceMapCell, kRaceMapCell), cells[i]);
    }
    return EncodeTga(kSize, kSize, painter.bgra.data());
}

} // namespace samplebuilder
