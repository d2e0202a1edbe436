#pragma once
// PointGizmo: marks a point of a scene with a solid sphere of radius _radius (world units) in
// _color at the node's world position. The game has no scene editor, so the markers are drawn
// in the running game when the app asks for them (--gizmos), and never otherwise.
//
// The marker is a renderer of its own, so it takes no node or component that the scene would
// see, copy or save.
//
// Authored fields (content type "PointGizmo"): _radius (float, 1), _color (colour, red).
#include "engine/core/color.h"
#include "engine/render/renderer.h"

namespace Halvex {

class PointGizmo final : public engine::Renderer {
 public:
  float _radius = 1.f;
  engine::Color _color{1.f, 0.f, 0.f, 1.f};

  // Whether markers are drawn in this run; off by default.
  static void SetDrawMarkers(bool draw) { _drawMarkers = draw; }
  static bool DrawMarkers() { return _drawMarkers; }

 protected:
  void Awake() override;
  void LateUpdate() override;  // follows the flag, the colour and the node's scale

 private:
  static inline bool _drawMarkers = false;
};

}  // namespace Halvex
