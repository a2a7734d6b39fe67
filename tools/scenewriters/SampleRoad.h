#pragma once
// The sample level's visible road, cut into pieces. The level may leave out an object placed farther from the camera
// than the draw distance (its quadtree judges a cell by the middle of what it holds), so one ribbon round the whole
// stadium, placed at the level's middle, could vanish where the cars are; short pieces, each placed on the road it
// covers, are drawn wherever the cars are. Two shapes serve the whole lap: a straight piece and an eighth of a bend,
// each placed as often as the stadium needs it. The road physics is a separate mesh.

#include "Core/Math.h"
#include "scenewriters/SceneWriters.h"

#include <string>
#include <vector>

namespace scenewriters {

/// The stadium the road follows (the sample level's path): straights along X at y = -radius and radius, ends of
/// `radius` round (-straight/2, 0) and (straight/2, 0).
constexpr float kRoadStraight = 500;
constexpr float kRoadRadius = 150;
constexpr float kRoadWidth = 24;
constexpr float kRoadHeight = 0.05f; ///< just above the road physics at z = 0
constexpr float kRoadPieceLength = 100; ///< of a straight piece; a bend piece is an eighth of a turn

/// One placed piece: the level object's name, its pivot on the stadium's centre line (z = 0), and the direction
/// its local +X takes in the level, in radians from +X towards +Y.
struct RoadPiece {
    std::string name;
    Vector3 position;
    float heading = 0;
};

/// Every piece of the lap, in the path record's direction from (-straight/2, -radius): five straight pieces,
/// four of the +X bend, five straight pieces, four of the -X bend. Named track_straight1..10 and track_bend1..8,
/// so that the two shapes' descriptions are track_straight.rdf and track_bend.rdf.
std::vector<RoadPiece> SampleRoadPieces();

/// The straight piece: kRoadPieceLength along local X centred on the pivot, kRoadWidth across.
Mesh RoadStraightMesh();
/// The bend piece: an eighth of the turn whose middle lies on the pivot, running along local +X there and turning
/// towards +Y (the bend's centre is at (0, radius)).
Mesh RoadBendMesh();

} // namespace scenewriters
