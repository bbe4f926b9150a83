#pragma once

#include "engine/ui/ui_behaviour.h"

namespace engine::ui {

/// Opacity and interaction switches for a whole subtree. Opacities multiply down the tree
/// (unless a group ignores the groups above). A subtree whose opacity is at or below
/// kHiddenAlpha, or whose group does not block raycasts, lets the pointer through.
class CanvasGroup : public Cloneable<CanvasGroup, UIBehaviour> {
  public:
    static constexpr float kHiddenAlpha = 0.001f;

    float alpha() const { return _alpha; }
    void setAlpha(float a);

    /// Buttons and sliders below react to the pointer only while every group above allows it.
    bool interactable = true;
    /// The graphics below catch the pointer.
    bool blocksRaycasts = true;
    /// Starts a new chain: the groups above neither dim nor disable this subtree (a hidden group
    /// above still hides it: hidden subtrees are not visited at all).
    bool ignoreParentGroups = false;

    /// This group's opacity times those of the enabled groups above it.
    float effectiveAlpha() const;

  private:
    float _alpha = 1;
};

class RectTransform;

/// Whether the enabled groups on and above `rect` let its widgets react.
bool groupsAllowInteraction(const RectTransform* rect);

}  // namespace engine::ui
