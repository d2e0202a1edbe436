#pragma once
// Canvas: the root of a user-interface tree. A screen-space canvas covers the screen: its node
// sits at the origin scaled so that one canvas unit is ScaleFactor() pixels, which makes world
// positions below it screen pixels. With scaleWithScreenSize the factor follows the reference
// resolution, blending the width and height ratios geometrically by matchWidthOrHeight
// (0: width decides, 1: height decides), so any screen gets the same proportions; with
// screenMatchMode Expand the smaller ratio decides, so the whole reference rectangle is on every
// screen shape (portrait, tall, landscape, square), and Shrink takes the larger one.
// A world-space canvas keeps its node's transform; its size is its own UIRect's sizeDelta (or
// the reference resolution) and it takes no pointer events.
//
// CanvasGroup: alpha, interactability and raycast blocking for a node and everything below it.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/geometry.h"

namespace engine {

enum class CanvasRenderMode { ScreenSpace, WorldSpace };
enum class CanvasScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

class Canvas final : public Component {
 public:
  CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpace;
  bool scaleWithScreenSize = true;  // false: scaleFactor pixels per unit
  glm::vec2 referenceResolution{1080.f, 1920.f};
  CanvasScreenMatchMode screenMatchMode = CanvasScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0.f;  // 0..1
  float scaleFactor = 1.f;         // used when not scaling with the screen
  int sortOrder = 0;               // higher draws on top; ties: enabled later on top

  float ScaleFactor() const;  // pixels per canvas unit (screen space)
  Rect LocalRect() const;     // the canvas rectangle in its node's space, canvas units
  bool IsRootCanvas() const;  // no enabled canvas above it
  // Lays out this canvas: its node's scale and every UIRect below it (active or not).
  void UpdateLayout();
  void RefreshOwnRect();  // only the canvas's own transform and rect

  // Enabled root canvases of the running scene, bottom first (the order they draw in).
  static void RootCanvases(std::vector<Canvas*>& out);
  // Lays out the running scene's root canvases. The rects are laid out again only when something
  // that places them changed: a rect's anchors, pivot or size, a rect made or destroyed, a node
  // given another parent, a canvas enabled or disabled, or a root canvas's rectangle (the screen
  // size). Moves of rect nodes by others need none: AnchoredPosition() reads them as they are.
  static void UpdateAllLayouts();
  static uint64_t LayoutPasses();  // full passes so far, for tests and benchmarks

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ApplyScreenTransform();
  // Whether what RefreshOwnRect reads is as it was after the last refresh, which then had
  // nothing to do again; `Remember` records it after a refresh.
  bool OwnRectUnchanged() const;
  void RememberOwnRect();
  uint64_t _enableOrder = 0;
  Rect _laidOutRect{};  // LocalRect() at the last full pass that laid this canvas out
  bool _laidOut = false;
  struct OwnRectInputs {
    int screenWidth = -1, screenHeight = -1;
    CanvasRenderMode renderMode{};
    bool scaleWithScreenSize = true;
    glm::vec2 referenceResolution{0.f};
    CanvasScreenMatchMode screenMatchMode{};
    float matchWidthOrHeight = 0.f, scaleFactor = 0.f;
    glm::vec3 localPosition{0.f}, localScale{0.f};
    glm::quat localRotation{1.f, 0.f, 0.f, 0.f};
    Rect localRect{};
    // Below a parent, a screen-space canvas undoes the parent's transform.
    const Node* parent = nullptr;
    glm::vec3 position{0.f}, parentScale{1.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  };
  OwnRectInputs _ownRectSeen;
  bool _ownRectKnown = false;
};

class CanvasGroup final : public Component {
 public:
  float alpha = 1.f;           // multiplies the alpha of every graphic below
  bool interactable = true;    // false: buttons and toggles below ignore the pointer
  bool blocksRaycasts = true;  // false: nothing below takes pointer events

  // Products over the enabled groups from `node` up to the root.
  static float AlphaAt(const Node& node);
  static bool InteractableAt(const Node& node);
};

}  // namespace engine
