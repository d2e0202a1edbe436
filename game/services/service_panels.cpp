#include "game/services/service_panels.h"

#include "engine/ui/ui.h"

namespace Halvex {

namespace {

engine::Node& Stretched(engine::Node& parent, const char* name) {
  engine::Node& n = parent.GetScene().CreateNode(name, &parent);
  auto& r = n.AddComponent<engine::UIRect>();
  r.anchorMin = {0.f, 0.f};
  r.anchorMax = {1.f, 1.f};
  r.sizeDelta = {0.f, 0.f};
  return n;
}

engine::Node& Boxed(engine::Node& parent, const char* name, glm::vec2 size, glm::vec2 anchor,
                    glm::vec2 position) {
  engine::Node& n = parent.GetScene().CreateNode(name, &parent);
  auto& r = n.AddComponent<engine::UIRect>();
  r.anchorMin = r.anchorMax = anchor;
  r.sizeDelta = size;
  r.SetAnchoredPosition(position);
  return n;
}

engine::Text& Label(engine::Node& parent, const char* text, int size) {
  engine::Node& n = Stretched(parent, "Label");
  auto& t = n.AddComponent<engine::Text>();
  t.text = text;
  t.fontSize = size;
  t.color = engine::Color::White();
  return t;
}

}  // namespace

ServicePanels::ServicePanels(engine::Node& parent) : _parent(&parent) {}

engine::Node& ServicePanels::Build(engine::Node& parent) {
  if (engine::Node* c = _canvas.Get()) return *c;
  engine::Node& canvasNode = parent.GetScene().CreateNode("HXCanvas", &parent);
  auto& canvas = canvasNode.AddComponent<engine::Canvas>();
  canvas.sortOrder = SORT_ORDER;
  canvas.screenMatchMode = engine::CanvasScreenMatchMode::Expand;  // whole on every screen shape
  _canvas = engine::Ref<engine::Node>(&canvasNode);

  // Placeholder advertisement: the whole screen, opaque, with its label.
  engine::Node& ad = Stretched(canvasNode, "Advertisement");
  ad.AddComponent<engine::Image>().color = engine::Color(0.08f, 0.08f, 0.1f, 1.f);
  Label(ad, "Advertisement", 96);
  ad.SetActive(false);
  _ad = engine::Ref<engine::Node>(&ad);

  // Settings: a dimmed screen, an empty panel and its close button.
  engine::Node& settings = Stretched(canvasNode, "Settings");
  settings.AddComponent<engine::Image>().color = engine::Color(0.f, 0.f, 0.f, 0.6f);
  engine::Node& panel = Boxed(settings, "Panel", {860.f, 1100.f}, {0.5f, 0.5f}, {0.f, 0.f});
  auto& panelImage = panel.AddComponent<engine::Image>();
  panelImage.color = engine::Color(0.95f, 0.95f, 0.97f, 1.f);
  panelImage.shape = engine::ImageShape::RoundedRect;
  panelImage.cornerRadius = 40.f;
  Label(Boxed(panel, "Title", {760.f, 140.f}, {0.5f, 1.f}, {0.f, -110.f}), "Settings", 72).color =
      engine::Color(0.1f, 0.1f, 0.12f, 1.f);
  engine::Node& close = Boxed(panel, "Close", {420.f, 150.f}, {0.5f, 0.f}, {0.f, 130.f});
  auto& closeImage = close.AddComponent<engine::Image>();
  closeImage.color = engine::Color(0.2f, 0.45f, 0.9f, 1.f);
  closeImage.shape = engine::ImageShape::RoundedRect;
  closeImage.cornerRadius = 30.f;
  Label(close, "Close", 64);
  auto& button = close.AddComponent<engine::Button>();
  // Weak: the button outlives nothing it points at, whoever destroys what first.
  button.onClick.Add([panelRef = engine::Ref<engine::Node>(&settings)] {
    if (engine::Node* p = panelRef.Get()) p->SetActive(false);
  });
  _close = engine::Ref<engine::Button>(&button);
  settings.SetActive(false);
  _settings = engine::Ref<engine::Node>(&settings);
  return canvasNode;
}

void ServicePanels::ShowAdvertisement() {
  engine::Node* parent = _parent.Get();
  if (!parent) return;
  Build(*parent);
  if (engine::Node* ad = _ad.Get()) {
    ad->SetActive(true);
    ad->SetSiblingIndex(static_cast<int>(ad->Parent()->ChildCount()) - 1);  // over the settings
  }
}

void ServicePanels::HideAdvertisement() {
  if (engine::Node* ad = _ad.Get()) ad->SetActive(false);
}

bool ServicePanels::AdvertisementShown() const {
  engine::Node* ad = _ad.Get();
  return ad && ad->ActiveSelf();
}

void ServicePanels::ShowSettings() {
  engine::Node* parent = _parent.Get();
  if (!parent) return;
  Build(*parent);
  if (engine::Node* s = _settings.Get()) s->SetActive(true);
}

void ServicePanels::HideSettings() {
  if (engine::Node* s = _settings.Get()) s->SetActive(false);
}

bool ServicePanels::SettingsShown() const {
  engine::Node* s = _settings.Get();
  return s && s->ActiveSelf();
}

}  // namespace Halvex
