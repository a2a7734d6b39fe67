#pragma once
// CPGameObject: a named node of the scene tree (cars, level objects, sprites, lights, particle effects, shots,
// interface elements) with a position and rotation relative to its parent, a kind that says what its render part
// is, optional parts (reached through GamePart.h and GameObjectHooks.h), keyframe tracks, an XML description and a script that receives its
// events ("add_object", "delete_object", "animation_end", "damage", through ScriptCommandSink.h).
//
// Ownership: references between objects are counted and never destroy. An object deletes only what it made
// itself: the child objects and parts of a copy (CopyFrom) and the "flame" child with its task (Flame); tasks
// are taken out of the task kernel first. Everything else is deleted by whoever created it.

#include "Core/BoundingBox.h"
#include "Core/BoundingVolume.h"
#include "Core/GameObjectHooks.h"
#include "Core/Math.h"
#include "Core/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TiXmlDocument;
class IPGamePart;

/// The record a ray query carries down the scene; HitTest reads the ray and writes the nearest hit.
struct RayQuery {
    CPGameObject* ignoreObject = nullptr;  ///< its subtree is not tested (usually the object casting the ray)
    CountedPtr<CPGameObject> hitObject;    ///< out: the object whose collision box was hit
    CountedPtr<CPGameObject> hitOwner;     ///< out: that object's script owner
    Vector3 endPoint;                      ///< out: origin + direction * distance, written by the level's queries
    Vector3 hitPoint;                      ///< out: the point of the nearest collision-box hit
    float distance = 0.0f;                 ///< in: the ray's length; out: the nearest hit so far
    Vector4 hitPlane;                      ///< out: face plane (a, b, c, d) of the nearest hit
    Vector3 origin;
    Vector3 direction;                     ///< distances are measured in its units
};

/// A level-of-detail variant; the description manager puts the object itself first at distance 0.
struct LodEntry {
    CountedPtr<CPGameObject> object;
    int32_t distance = 0;
};

class CPGameObject : public IPObject {
public:
    explicit CPGameObject(const std::string& name);
    ~CPGameObject() override;
    CPGameObject(const CPGameObject&) = delete;
    CPGameObject& operator=(const CPGameObject&) = delete;

    int32_t ObjectSize() const override { return sizeof(CPGameObject); }
    std::string TypeName() const override { return "CPGameObject - " + m_name; }

    /// Appends the object, then each child's subtree in order (pre-order).
    virtual void Collect(std::vector<CountedPtr<CPGameObject>>& list);
    /// Puts the idle track, a visible particle system and the script into the task kernel at `priority` and sends
    /// the script "add_object"; children first activate too. Nothing when already active.
    virtual void Activate(int32_t priority);
    /// Stops the idle track and the particle system, deactivates the children and sends "delete_object".
    virtual void Deactivate();
    /// Makes this object a deep copy of `source` (see GameObjectCopy.cpp); false, logged, for a copy of itself.
    virtual bool CopyFrom(const CountedPtr<CPGameObject>& source);
    /// Called by a keyframe track at its end: sends the script "animation_end".
    virtual void AnimationEnd();

    // The tree. A later child with an existing name replaces the earlier one in the name map only.
    void AddChild(const CountedPtr<CPGameObject>& child);
    /// The own children are looked up by name first, then each child's subtree in order; never this object's name.
    CountedPtr<CPGameObject> FindChild(const std::string& name) const;
    const std::vector<CountedPtr<CPGameObject>>& GetChildren() const { return m_children; }
    CPGameObject* GetParent() const { return m_parent; }
    const std::string& GetName() const { return m_name; }

    // Transforms. Setters mark the object dirty; UpdateTransform recomputes a dirty object and its whole subtree.
    void SetPosition(const Vector3& position);
    void SetRotation(const Quaternion& rotation);
    const Vector3& GetPosition() const { return m_position; }
    const Quaternion& GetRotation() const { return m_rotation; }
    void UpdateTransform();
    const Matrix& GetParentMatrix() const { return m_parentMatrix; }
    void SetParentMatrix(const Matrix& matrix) { m_parentMatrix = matrix; }
    const Matrix& GetLocalMatrix() const { return m_localMatrix; }
    const Matrix& GetWorldMatrix() const { return m_worldMatrix; }
    bool IsDirty() const { return m_dirty; }
    void SetDirty(bool dirty) { m_dirty = dirty; }
    /// Set by the transform update; cleared by the setters and by a mesh part that has refreshed its vertices.
    bool IsTransformChanged() const { return m_transformChanged; }
    void SetTransformChanged(bool changed) { m_transformChanged = changed; }

    // Bounds and boxes.
    /// Takes every field of `volume` as the object's own box; the visibility bounds become its world box.
    void SetBoundingVolume(const BoundingVolume& volume);
    const BoundingVolume& GetBoundingVolume() const { return m_boundingVolume; }
    std::vector<BoundingVolume>& GetCollisionBoxes() { return m_collisionBoxes; }
    const BoundingBox& GetCollisionBounds() const { return m_collisionBounds; }
    const BoundingBox& GetVisibilityBounds() const { return m_visibilityBounds; }

    // Flags.
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsCollision() const { return m_collision; }
    void SetCollision(bool collision) { m_collision = collision; }
    /// Whether the geometry may go into the renderer's shared static buffers; also set on the LOD variants.
    bool IsStatic() const { return m_static; }
    void SetStatic(bool isStatic);
    /// Whether the object casts the planar shadow; also set on all children and the LOD variants.
    bool HasShadow() const { return m_shadow; }
    void SetShadow(bool shadow);
    bool IsActive() const { return m_active; }

    // Kind and parts.
    GameObjectKind GetKind() const { return m_kind; }
    void SetKind(GameObjectKind kind) { m_kind = kind; }
    /// The render object, or for kind 4 the particle-system task.
    const CountedPtr<IPObject>& GetRenderPart() const { return m_renderPart; }
    /// The render part's part interface, null when it has none.
    IPGamePart* GetRenderGamePart() const { return m_renderGamePart; }
    void SetRenderPart(const CountedPtr<IPObject>& part);
    const PartPtr<CPPhysicData>& GetPhysicData() const { return m_physicData; }
    void SetPhysicData(const PartPtr<CPPhysicData>& data) { m_physicData = data; }
    const PartPtr<CPCar>& GetCar() const { return m_car; }
    void SetCar(const PartPtr<CPCar>& car) { m_car = car; }
    const PartPtr<CPMaterial>& GetShadowMaterial() const { return m_shadowMaterial; }
    void SetShadowMaterial(const PartPtr<CPMaterial>& material) { m_shadowMaterial = material; }
    const PartPtr<CPMaterial>& GetFlameMaterial() const { return m_flameMaterial; }
    void SetFlameMaterial(const PartPtr<CPMaterial>& material) { m_flameMaterial = material; }
    EnemyController* GetEnemyController() const { return m_enemy; }
    void SetEnemyController(EnemyController* enemy) { m_enemy = enemy; }
    std::vector<LodEntry>& GetLodList() { return m_lods; }

    // Script.
    /// Stores a script (an empty one changes nothing) and takes the object and its descendants out of the static buffers.
    void SetScript(const CountedPtr<IPRunnable>& script);
    IPRunnable* GetScript() const { return m_script.Get(); }
    /// The nearest object up the parent chain, this one included, that has a script; the root when none has.
    CountedPtr<CPGameObject> GetScriptOwner();

    // Keyframe tracks (tasks of the scene's part-animation class).
    /// Files the track under `name`; "idle" also becomes the idle track and loops.
    void AddAnimation(const std::string& name, const CountedPtr<IPRunnable>& track);
    CountedPtr<IPRunnable> GetAnimation(const std::string& name) const;
    const CountedPtr<IPRunnable>& GetIdleTrack() const { return m_idleTrack; }
    bool HasAnimations() const { return m_hasAnimations; }
    /// For an animated object the request goes to its part; then to every child, whatever the kind.
    void SetAnimation(const AnimationRequest& request, bool restart);

    // XML description, read from "Data\Descriptions\" + the description name.
    bool LoadDescription();
    TiXmlDocument& GetDescription() { return *m_description; }
    const std::string& GetDescriptionName() const { return m_descriptionName; }
    void SetDescriptionName(const std::string& name) { m_descriptionName = name; }

    // Ray hits and reactions.
    /// True when a collision box of this subtree was hit nearer than the query's distance (which is lowered).
    bool HitTest(RayQuery& query);
    /// Sends "damage" (unless silent) and hands the hit to an enemy controller.
    void Damage(const Vector3& point, const Vector3& vector, float amount, uint32_t extra, bool silent);
    /// Sets the subtree on fire: each object with a flame index gets a burning "flame" child, once.
    void Flame();
    /// Makes mesh and animated parts of the subtree wear their flame material.
    void ApplyFireMaterial();
    /// Called by the animated part: the report frame was reached / a play-once animation ended.
    void PartAction();
    void OnPartAnimation();

    // Data the descriptions carry.
    int32_t GetFlameIndex() const { return m_flameIndex; }
    void SetFlameIndex(int32_t index) { m_flameIndex = index; }
    const std::string& GetParamText() const { return m_paramText; }
    void SetParamText(const std::string& text) { m_paramText = text; }
    const std::string& GetSourceDescription() const { return m_sourceDescription; }
    void SetSourceDescription(const std::string& name) { m_sourceDescription = name; }
    std::vector<Vector3>& GetKeyPoints() { return m_keyPoints; }
    uint32_t GetLineColour() const { return m_lineColour; }
    void SetLineColour(uint32_t colour) { m_lineColour = colour; }

protected:
    /// An object's own children by name, for lookups that must not search deeper (a car's named parts). Static,
    /// so a derived object may read another object's map too.
    static std::map<std::string, CountedPtr<CPGameObject>>& ChildNameMap(CPGameObject& object)
    {
        return object.m_childNames;
    }

private:
    void SendToScript(const char* command, const std::string& params);
    IPRunnable* ParticleTask();
    void ReportMissingPart(const char* what);
    void Adopt(IPObject* made);

    // What every transform update reads and writes comes first, together, so that placing a tree of parts touches
    // few cache lines of each object; the rest follows.
    std::vector<CountedPtr<CPGameObject>> m_children;
    std::vector<LodEntry> m_lods;
    std::vector<BoundingVolume> m_collisionBoxes;
    IPGamePart* m_renderGamePart = nullptr; ///< m_renderPart's part interface, looked up once per assignment
    CountedPtr<IPObject> m_renderPart;
    GameObjectKind m_kind = GameObjectKind::Group;  ///< creators set it right after construction
    bool m_localStale = true; ///< m_localMatrix is still to be made from m_position and m_rotation
    bool m_dirty = true;
    bool m_transformChanged = true;
    bool m_shadow = true;
    Matrix m_parentMatrix;
    Matrix m_localMatrix;
    Matrix m_worldMatrix;
    Vector3 m_position;
    Quaternion m_rotation;
    BoundingBox m_collisionBounds;            ///< world boxes of the collision boxes of the whole subtree
    BoundingBox m_visibilityBounds;           ///< world box of the own box of the whole subtree, plus its shadow
    BoundingVolume m_boundingVolume;

    std::unique_ptr<TiXmlDocument> m_description;
    int32_t m_flameIndex = -1;                ///< entry in the flames table; -1: cannot burn (any more)
    bool m_active = false;
    bool m_hasAnimations = false;
    bool m_visible = true;
    bool m_static = true;
    bool m_collision = true;
    std::unordered_map<std::string, CountedPtr<IPRunnable>> m_animations;
    CountedPtr<IPRunnable> m_idleTrack;
    std::map<std::string, CountedPtr<CPGameObject>> m_childNames; ///< byte order, so teardown order is fixed
    CPGameObject* m_parent = nullptr;
    std::string m_name;
    CountedPtr<IPRunnable> m_script;
    std::string m_paramText;
    std::string m_descriptionName;
    EnemyController* m_enemy = nullptr;
    PartPtr<CPMaterial> m_shadowMaterial;
    PartPtr<CPMaterial> m_flameMaterial;
    std::vector<Vector3> m_keyPoints;
    uint32_t m_lineColour = 0xFF4E4E4E;
    std::string m_sourceDescription;
    PartPtr<CPPhysicData> m_physicData;
    PartPtr<CPCar> m_car;

    std::vector<IPObject*> m_made;            ///< objects this object created and deletes with itself
    CPGameObject* m_maker = nullptr;          ///< the object that made this one, which must forget it first
    bool m_partReported = false;              ///< a missing or wrong part was logged once for this object
};
