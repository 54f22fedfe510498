/*
 * Computes world position, rotation and scale by walking up the parent_ chain on each call, and
 * edits the hierarchy links. No world value is stored, so a change to a parent shows at once in
 * its descendants. The world setters work backwards, finding the local value that gives the wanted
 * world value under the current parent. A child is listed in its parent's children_ and a root in
 * its scene, and SetParent moves an object between those lists.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace hf {

namespace {
Vec2 Rotate(Vec2 v, float degrees) {
    if (degrees == 0.0f)
        return v;
    return v.Rotated(degrees);
}
float SafeDiv(float a, float b) {
    // A zero scale has flattened the axis, so the original coordinate is lost; 0 replaces the
    // infinity or NaN a division would give.
    return b == 0.0f ? 0.0f : a / b;
}
// -1 when a scale mirrors the plane (an odd number of negative x/y axes), else 1.
float MirrorSign(Vec3 s) {
    return (s.x < 0.0f) != (s.y < 0.0f) ? -1.0f : 1.0f;
}
}  // namespace

Vec3 Transform::TransformPoint(Vec3 p) const {
    Vec2 xy = Rotate({p.x * localScale_.x, p.y * localScale_.y}, localRotation_);
    Vec3 q{localPosition_.x + xy.x, localPosition_.y + xy.y,
           localPosition_.z + p.z * localScale_.z};
    return parent_ ? parent_->TransformPoint(q) : q;
}

Vec3 Transform::InverseTransformPoint(Vec3 w) const {
    // Undoes TransformPoint in reverse order: ancestors first, then translation, rotation and
    // scale. With position x 10, scale 2 and no rotation, local x 3 maps to 16, and here (16 - 10)
    // / 2 = 3.
    Vec3 q = parent_ ? parent_->InverseTransformPoint(w) : w;
    Vec3 d = q - localPosition_;
    Vec2 r = Rotate({d.x, d.y}, -localRotation_);
    return {SafeDiv(r.x, localScale_.x), SafeDiv(r.y, localScale_.y), SafeDiv(d.z, localScale_.z)};
}

Vec3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vec3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

float Transform::rotation() const {
    float r = localRotation_;
    for (const Transform* t = parent_; t != nullptr; t = t->parent_) {
        // A mirrored t reverses the angle gathered so far before its own is added. A local 30
        // under a parent at 90 with scale (-1, 1) gives 90 - 30 = 60.
        r = t->localRotation_ + MirrorSign(t->localScale_) * r;
    }
    return r;
}

void Transform::SetRotation(float degrees) {
    if (!parent_) {
        localRotation_ = degrees;
        return;
    }
    float sign = 1.0f;
    for (const Transform* t = parent_; t != nullptr; t = t->parent_)
        sign *= MirrorSign(t->localScale_);
    // World rotation is the parent's plus sign times the local one, and sign is its own inverse.
    // Under a parent at 90 with scale (-1, 1), a wanted 60 gives -1 * (60 - 90) = 30.
    localRotation_ = sign * (degrees - parent_->rotation());
}

Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (const Transform* t = parent_; t != nullptr; t = t->parent_)
        s = s * t->localScale_;
    return s;
}

Vec2 Transform::TransformDirection(Vec2 local) const {
    return Rotate(local, rotation());
}

Vec2 Transform::InverseTransformDirection(Vec2 world) const {
    return Rotate(world, -rotation());
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

bool Transform::IsChildOf(const Transform& t) const {
    for (const Transform* p = this; p != nullptr; p = p->parent_) {
        if (p == &t)
            return true;
    }
    return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_)
        return;
    // Checked before any link changes, so a throw leaves the hierarchy as it was. A cycle would
    // make the upward walks endless.
    if (parent && parent->IsChildOf(*this)) {
        throw std::invalid_argument("SetParent: '" + gameObject_->name() +
                                    "' cannot become a child of itself or of its descendant");
    }
    // Read while the old parent is still linked; later they would be measured through the new one.
    const Vec3 worldPos = position();
    const float worldRot = rotation();
    const Vec3 worldScale = lossyScale();

    GameObject& go = *gameObject_;
    Scene* oldScene = go.scene_;
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::find(sib.begin(), sib.end(), this));
    } else {
        oldScene->RemoveRoot(go);
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
        Scene* newScene = parent->gameObject_->scene_;
        if (newScene != oldScene) {
            // The whole subtree follows its new root's scene.
            std::vector<Transform*> stack{this};
            while (!stack.empty()) {
                Transform* t = stack.back();
                stack.pop_back();
                t->gameObject_->scene_ = newScene;
                for (Transform* c : t->children_)
                    stack.push_back(c);
            }
        }
    } else {
        oldScene->AddRoot(go);
    }

    if (worldPositionStays) {
        // parent_ is already the new one here, so the setters solve for local values under it.
        // Scale follows the same idea: a world scale of 2 below a parent scale of 4 becomes a
        // local 0.5.
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vec3 ps = parent ? parent->lossyScale() : Vec3{1, 1, 1};
        localScale_ = {SafeDiv(worldScale.x, ps.x), SafeDiv(worldScale.y, ps.y),
                       SafeDiv(worldScale.z, ps.z)};
    }
    go.app_->RefreshActive(go, parent ? parent->gameObject_->activeInHierarchy_ : true);
}

std::size_t Transform::GetSiblingIndex() const {
    const std::vector<Transform*>* list = parent_ ? &parent_->children_ : nullptr;
    if (list)
        return static_cast<std::size_t>(std::find(list->begin(), list->end(), this) -
                                        list->begin());
    const auto& roots = gameObject_->scene_->GetRootGameObjects();
    return static_cast<std::size_t>(std::find(roots.begin(), roots.end(), gameObject_) -
                                    roots.begin());
}

void Transform::SetSiblingIndex(std::size_t index) {
    auto move = [index](auto& list, auto* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end())
            return;
        // Removal comes before clamping, so index refers to the final order: moving A to 2 in A B
        // C D gives B C A D. An index past the end appends.
        list.erase(it);
        const std::size_t at = std::min(index, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), item);
    };
    if (parent_)
        move(parent_->children_, this);
    else
        move(gameObject_->scene_->roots_, gameObject_);
}

void Transform::SetAsLastSibling() {
    SetSiblingIndex(static_cast<std::size_t>(-1));
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "/a//b/" means "a/b", and an empty path returns this
        // transform.
        if (part.empty())
            continue;
        const Transform* next = nullptr;
        for (const Transform* c : cur->children_) {
            // The first match is final, with no backtracking: if two siblings are named a and only
            // the second has a child b, "a/b" finds nothing.
            if (c->gameObject_->name() == part) {
                next = c;
                break;
            }
        }
        if (!next)
            return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

}  // namespace hf
