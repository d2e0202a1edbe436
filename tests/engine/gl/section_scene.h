/*
 * Fills a scene passed in by the caller with a fixed layout and returns how much it made. The 3D
 * pieces all go through one helper lambda that adds a mesh renderer to a node and counts it, while
 * two other lambdas nest interface nodes under a canvas. Nothing is random, so two builds give the
 * same layout. Shelf, containers and items share y = 0 as the ground they meet at.
 */
#pragma once
// A scene about the size of one fridge section, built in code for the render tests and the
// render benchmark: a shelf, 8 containers (base, four walls, see-through cells), 20 items made
// of two to four primitives each, and an interface panel with a title, a counter and a button.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace engine::test {

// With the tables below the totals come to 158 renderers, 65 cells and 20 items: 1 shelf, 40
// container parts, 65 cells and 52 item parts. Interface images and texts are not counted.
struct SectionCounts {
  int renderers = 0;
  int cells = 0;
  int items = 0;
};

inline SectionCounts BuildSection(Scene& scene) {
  SectionCounts counts;
  auto material = [](const char* name, AlphaMode mode = AlphaMode::Opaque,
                     float smoothness = 0.4f) {
    auto m = std::make_shared<Material>(name);
    m->alphaMode = mode;
    m->smoothness = smoothness;
    return m;
  };
  auto plastic = material("Plastic", AlphaMode::Opaque, 0.5f);
  auto cellMaterial = material("Cell", AlphaMode::Blend, 0.2f);
  auto food = material("Food", AlphaMode::Opaque, 0.35f);

  // One node can carry several renderers, so each gets its own localOffset. The colour is an
  // override on the renderer, which lets all the parts share three materials; a colour set on the
  // material instead would reach every part that uses it.
  auto part = [&](Node& node, PrimitiveDesc desc, glm::vec3 offset, Color color,
                  const std::shared_ptr<Material>& m) {
    auto& r = node.AddComponent<MeshRenderer>();
    r.SetPrimitive(desc);
    r.localOffset = offset;
    r.SetMaterial(m);
    r.SetColorOverride(COLOR_PROPERTY, color);
    counts.renderers++;
    return &r;
  };

  Node& cam = scene.CreateNode("Camera");
  cam.SetTag(MAIN_CAMERA_TAG);
  cam.SetPosition({0, 17, -10});
  cam.LookAt({0, 0, 2.5f});
  auto& camera = cam.AddComponent<Camera>();
  camera.fieldOfView = 55.f;
  camera.backgroundColor = {0.84f, 0.92f, 0.98f, 1.f};

  Node& sun = scene.CreateNode("Sun");
  sun.SetEulerAngles({60.f, -25.f, 0.f});
  auto& light = sun.AddComponent<Light>();
  light.color = {1.f, 0.97f, 0.92f, 1.f};

  Node& shelf = scene.CreateNode("Shelf");
  // Centred at y = -0.15 and 0.3 thick, the box ends at y = 0. In depth it runs from z = -4 to z =
  // 9.
  part(shelf, {PrimitiveShape::Box, {21, 0.3f, 13}}, {0, -0.15f, 2.5f}, {0.96f, 0.97f, 0.99f, 1.f},
       plastic);

  struct ContainerDesc {
    int rows, columns;
    glm::vec3 position;
    Color color;
  };
  const ContainerDesc containers[] = {
      {2, 4, {-7, 0, 0}, {0.55f, 0.78f, 0.98f, 1.f}},
      {2, 3, {-2.5f, 0, 0}, {0.98f, 0.72f, 0.75f, 1.f}},
      {2, 2, {1, 0, 0}, {0.7f, 0.9f, 0.65f, 1.f}},
      {2, 4, {5, 0, 0}, {0.99f, 0.85f, 0.55f, 1.f}},
      {3, 4, {-7, 0, 5}, {0.8f, 0.72f, 0.98f, 1.f}},
      {3, 3, {-2.5f, 0, 5}, {0.6f, 0.9f, 0.88f, 1.f}},
      {2, 3, {1.5f, 0, 5}, {0.98f, 0.78f, 0.6f, 1.f}},
      {3, 4, {6, 0, 5}, {0.65f, 0.8f, 0.95f, 1.f}},
  };
  for (const ContainerDesc& c : containers) {
    Node& n = scene.CreateNode("Container");
    n.SetPosition(c.position);
    // A cell takes one unit, so the inside is columns wide and rows deep; the extra 0.3 on the
    // base leaves 0.15 on each side for a wall.
    float w = float(c.columns), d = float(c.rows);
    part(n, {PrimitiveShape::RoundedBox, {w + 0.3f, 0.25f, d + 0.3f}, 0.1f}, {0, 0.125f, 0},
         c.color, plastic);
    Color wall{c.color.r * 0.9f, c.color.g * 0.9f, c.color.b * 0.9f, 1.f};
    // These two walls span the corners, so the side walls below are only d long and meet them
    // without overlapping. With d = 2 this wall is centred at z = -1.075 and its outer face, at
    // -1.15, is flush with the base.
    part(n, {PrimitiveShape::Box, {w + 0.3f, 0.6f, 0.15f}}, {0, 0.4f, -d * 0.5f - 0.075f}, wall,
         plastic);
    part(n, {PrimitiveShape::Box, {w + 0.3f, 0.6f, 0.15f}}, {0, 0.4f, d * 0.5f + 0.075f}, wall,
         plastic);
    part(n, {PrimitiveShape::Box, {0.15f, 0.6f, d}}, {-w * 0.5f - 0.075f, 0.4f, 0}, wall, plastic);
    part(n, {PrimitiveShape::Box, {0.15f, 0.6f, d}}, {w * 0.5f + 0.075f, 0.4f, 0}, wall, plastic);
    for (int row = 0; row < c.rows; ++row)
      for (int col = 0; col < c.columns; ++col) {
        // Centres the grid on the node: 4 columns give x = -1.5, -0.5, 0.5 and 1.5. The tile
        // starts at y = 0.26, just above the base's top at 0.25, because coinciding faces would
        // flicker.
        glm::vec3 at{-w * 0.5f + 0.5f + float(col), 0.27f, -d * 0.5f + 0.5f + float(row)};
        part(n, {PrimitiveShape::Box, {0.9f, 0.02f, 0.9f}}, at, {1.f, 1.f, 1.f, 0.45f},
             cellMaterial);
        counts.cells++;
      }
  }

  // Items: milk cartons, bottles, apples, cheeses and yoghurt pots, in soft bright colours.
  const Color palette[] = {{0.98f, 0.42f, 0.42f, 1.f}, {0.35f, 0.7f, 0.98f, 1.f},
                           {0.98f, 0.8f, 0.3f, 1.f},   {0.45f, 0.85f, 0.5f, 1.f},
                           {0.8f, 0.55f, 0.95f, 1.f},  {1.f, 0.62f, 0.3f, 1.f}};
  for (int i = 0; i < 20; ++i) {
    Node& n = scene.CreateNode("Item");
    // Ten items to a row, 2 units apart: item 13 stands at x = -3 in the row at z = 9, turned by
    // 221 degrees.
    float x = -9.f + float(i % 10) * 2.f, z = i < 10 ? -3.2f : 9.f;
    n.SetPosition({x, 0, z});
    n.SetEulerAngles({0, float(i * 17), 0});
    // Kinds repeat every 5 items and colours every 6, so no pairing comes twice in 20: items 0 and
    // 10 are both cartons, with palette entries 0 and 4.
    Color c = palette[i % 6];
    switch (i % 5) {
      case 0:  // carton
        part(n, {PrimitiveShape::Box, {0.9f, 1.4f, 0.9f}}, {0, 0.7f, 0}, {0.97f, 0.97f, 0.97f, 1.f},
             food);
        // The band is 0.02 wider than the carton, so its sides stand 0.01 proud instead of sharing
        // a plane with the white ones.
        part(n, {PrimitiveShape::Box, {0.92f, 0.5f, 0.92f}}, {0, 0.6f, 0}, c, food);
        part(n, {PrimitiveShape::Cylinder, {0.25f, 0.2f, 0.25f}}, {0.2f, 1.5f, 0}, c, food);
        break;
      case 1:  // bottle
        // The body ends at y = 1.3, where the sphere is centred, so the sphere's upper half forms
        // the shoulder under the neck.
        part(n, {PrimitiveShape::Cylinder, {0.8f, 1.3f, 0.8f}}, {0, 0.65f, 0}, c, food);
        part(n, {PrimitiveShape::Sphere, glm::vec3(0.8f)}, {0, 1.3f, 0}, c, food);
        part(n, {PrimitiveShape::Cylinder, {0.3f, 0.5f, 0.3f}}, {0, 1.7f, 0}, c, food);
        part(n, {PrimitiveShape::Cylinder, {0.34f, 0.15f, 0.34f}}, {0, 2.0f, 0},
             {0.97f, 0.97f, 0.97f, 1.f}, food);
        break;
      case 2:  // apple
        part(n, {PrimitiveShape::Sphere, glm::vec3(0.9f)}, {0, 0.45f, 0}, c, food);
        part(n, {PrimitiveShape::Cylinder, {0.07f, 0.25f, 0.07f}}, {0, 0.95f, 0},
             {0.45f, 0.3f, 0.2f, 1.f}, food);
        break;
      case 3:  // cheese
        part(n, {PrimitiveShape::RoundedBox, {1.6f, 0.6f, 0.9f}, 0.12f}, {0, 0.3f, 0},
             {1.f, 0.86f, 0.4f, 1.f}, food);
        part(n, {PrimitiveShape::Box, {1.62f, 0.15f, 0.5f}}, {0, 0.3f, 0}, c, food);
        break;
      default:  // yoghurt
        part(n, {PrimitiveShape::Capsule, {0.8f, 0.9f, 0.8f}}, {0, 0.45f, 0},
             {0.98f, 0.96f, 0.92f, 1.f}, food);
        part(n, {PrimitiveShape::Cylinder, {0.84f, 0.06f, 0.84f}}, {0, 0.9f, 0}, c, food);
        break;
    }
    counts.items++;
  }

  // Interface: a title bar, a counter and a round button.
  Node& canvasNode = scene.CreateNode("Canvas");
  canvasNode.AddComponent<Canvas>();
  // Both anchors and the pivot take the same point, so position is the offset from that point of
  // the parent to the same point of the node: {1, 0} with {-60, 60} sets the button in from the
  // lower right corner.
  auto rect = [&](Node& parent, const char* name, glm::vec2 anchor, glm::vec2 position,
                  glm::vec2 size) -> Node& {
    Node& n = scene.CreateNode(name, &parent);
    auto& r = n.AddComponent<UIRect>();
    r.SetAnchors(anchor, anchor);
    r.SetPivot(anchor);
    r.SetAnchoredPosition(position);
    r.SetSizeDelta(size);
    return n;
  };
  // The anchors stretch the label over its parent, and the size delta makes it 60 narrower: 240 in
  // the 300 wide counter.
  auto text = [&](Node& parent, const char* value, int size, Color color, TextAnchor anchor) {
    Node& n = scene.CreateNode("Label", &parent);
    auto& r = n.AddComponent<UIRect>();
    r.SetAnchorMin({0, 0});
    r.SetAnchorMax({1, 1});
    r.SetSizeDelta({-60, 0});
    auto& t = n.AddComponent<Text>();
    t.text = value;
    t.fontSize = size;
    t.color = color;
    t.alignment = anchor;
  };
  Node& bar = rect(canvasNode, "Bar", {0.5f, 1}, {0, -40}, {1000, 170});
  auto& barImage = bar.AddComponent<Image>();
  barImage.shape = ImageShape::RoundedRect;
  barImage.cornerRadius = 60;
  barImage.color = {1, 1, 1, 0.92f};
  text(bar, "Level 3", 72, {0.2f, 0.25f, 0.4f, 1.f}, TextAnchor::MiddleLeft);
  Node& counter = rect(bar, "Counter", {1, 0.5f}, {-30, 0}, {300, 120});
  auto& counterImage = counter.AddComponent<Image>();
  counterImage.shape = ImageShape::RoundedRect;
  counterImage.cornerRadius = 60;
  counterImage.color = {0.36f, 0.78f, 0.56f, 1.f};
  text(counter, "12 / 20", 56, Color::White(), TextAnchor::MiddleCenter);
  Node& button = rect(canvasNode, "Pause", {1, 0}, {-60, 60}, {170, 170});
  auto& buttonImage = button.AddComponent<Image>();
  buttonImage.shape = ImageShape::Circle;
  buttonImage.color = {1.f, 0.55f, 0.45f, 1.f};
  button.AddComponent<Button>();
  text(button, "II", 64, Color::White(), TextAnchor::MiddleCenter);
  return counts;
}

}  // namespace engine::test
