/*
 * Builds and runs the layer's canvas with its advertisement, notice and settings nodes. The first
 * Show call builds the whole tree hidden; later ones reuse it and switch nodes on and off. Nodes
 * are held through weak references and looked up at each use, so after the tree is destroyed a
 * Hide does nothing and a Show builds it again. The settings callbacks go through `_actions`,
 * which ShowSettings sets, and Tick must run each frame for the notice to expire and Escape to
 * work.
 */
#include "game/services/service_panels.h"

#include "engine/input/input.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"
#include "game/services/setting_manager.h"

namespace Halvex {

namespace {

// Anchors at opposite corners with no size delta make the rect follow its parent's size, whatever
// that is.
engine::Node& Stretched(engine::Node& parent, const char* name) {
  engine::Node& n = parent.GetScene().CreateNode(name, &parent);
  auto& r = n.AddComponent<engine::UIRect>();
  r.SetAnchorMin({0.f, 0.f});
  r.SetAnchorMax({1.f, 1.f});
  r.SetSizeDelta({0.f, 0.f});
  return n;
}

// Both anchors sit on one point, so the size delta is the box's full size and `position` is its
// offset from that point: anchor {0.5, 1} with y -110 lies 110 below the middle of the parent's
// top edge.
engine::Node& Boxed(engine::Node& parent, const char* name, glm::vec2 size, glm::vec2 anchor,
                    glm::vec2 position) {
  engine::Node& n = parent.GetScene().CreateNode(name, &parent);
  auto& r = n.AddComponent<engine::UIRect>();
  r.SetAnchors(anchor, anchor);
  r.SetSizeDelta(size);
  r.SetAnchoredPosition(position);
  return n;
}

// Returns the image so a caller can adjust it in the same statement. A radius of half the height
// gives round ends, as on the switch track: 100 high, radius 50.
engine::Image& Fill(engine::Node& n, engine::Color color, float radius) {
  auto& image = n.AddComponent<engine::Image>();
  image.color = color;
  image.shape = engine::ImageShape::RoundedRect;
  image.cornerRadius = radius;
  return image;
}

constexpr float BUTTON_DEPTH = 10.f;  // the panel's buttons stand raised and sink when pressed

// The text gets a child node of its own, which leaves the parent free to carry an image. Callers
// on the cream panel recolour it through the returned reference.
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
  // A canvas that still lives is reused, so each Show method can call Build first without making a
  // second one.
  if (engine::Node* c = _canvas.Get()) return *c;
  engine::Node& canvasNode = parent.GetScene().CreateNode("HXCanvas", &parent);
  auto& canvas = canvasNode.AddComponent<engine::Canvas>();
  canvas.sortOrder = SORT_ORDER;
  canvas.screenMatchMode = engine::CanvasScreenMatchMode::Expand;  // whole on every screen shape
  _canvas = engine::Ref<engine::Node>(&canvasNode);

  // Placeholder advertisement: the whole screen, opaque, with its label.
  engine::Node& ad = Stretched(canvasNode, "Advertisement");
  ad.AddComponent<engine::Image>().color = engine::Color(0.08f, 0.08f, 0.1f, 1.f);
  Label(ad, "Advertisement", engine::TypeScale::TITLE);
  // Each of the three parts starts inactive, because building must not put anything on the screen
  // by itself.
  ad.SetActive(false);
  _ad = engine::Ref<engine::Node>(&ad);

  // Notice: a dark plate a little above the middle of the screen, in the gap the game's layout
  // leaves between its titles and its buttons; taps go through it to the game.
  engine::Node& notice = Boxed(canvasNode, "Notice", {760.f, 130.f}, {0.5f, 0.5f}, {0.f, 100.f});
  Fill(notice, engine::Color(0.08f, 0.08f, 0.1f, 0.85f), 40.f).raycastTarget = false;
  Label(notice, "", engine::TypeScale::BODY);
  notice.SetActive(false);
  _notice = engine::Ref<engine::Node>(&notice);

  // Settings: a dimmed screen and a panel: two switches, the reset with its question, the
  // version and the close button.
  // The interface colours of docs/art-direction.md.
  const engine::Color ink = engine::Color::FromHex(0x3D3A4BFF);
  const engine::Color cream = engine::Color::FromHex(0xFFF7EAFF);
  const engine::Color edge = engine::Color::FromHex(0xE9D8BEFF);
  const engine::Color confirmColor = engine::Color::FromHex(0x4FB06AFF);
  const engine::Color warnColor = engine::Color::FromHex(0xE0524DFF);
  engine::Node& settings = Stretched(canvasNode, "Settings");
  // The last byte is the alpha: 0x99 is 153 of 255, or 0.6, so the game stays visible behind the
  // panel.
  settings.AddComponent<engine::Image>().color = engine::Color::FromHex(0x2B243399);  // shade
  engine::Node& panel = Boxed(settings, "Panel", {860.f, 1200.f}, {0.5f, 0.5f}, {0.f, 0.f});
  Fill(panel, cream, 40.f);
  Label(Boxed(panel, "Title", {760.f, 140.f}, {0.5f, 1.f}, {0.f, -110.f}), "Settings",
        engine::TypeScale::TITLE)
      .color = ink;

  // A row: its caption at the left, a switch at the right whose knob shows while on.
  // A row: an icon at the left, its caption, and a switch at the right whose knob shows while on.
  auto switchRow = [&](const char* name, const char* caption, float y,
                       std::function<void(bool)> changed) -> engine::Node& {
    // `y` counts down from the panel's top edge. The rows sit at -290 and -440, 150 apart, which
    // leaves a gap of 20 between rows 130 high.
    engine::Node& row = Boxed(panel, name, {720.f, 130.f}, {0.5f, 1.f}, {0.f, y});
    engine::Node& icon = Boxed(row, "Icon", {84.f, 84.f}, {0.f, 0.5f}, {42.f, 0.f});
    engine::Image& picture = icon.AddComponent<engine::Image>();
    picture.color = ink;
    picture.raycastTarget = false;
    // With positions taken as box centres in the 720-wide row, the icon covers 0 to 84, the
    // caption 120 to 520 and the switch 520 to 720, so a wider caption would run under the switch.
    engine::Text& text = Label(Boxed(row, "Caption", {400.f, 130.f}, {0.f, 0.5f}, {320.f, 0.f}),
                               caption, engine::TypeScale::BODY);
    text.color = ink;
    text.alignment = engine::TextAnchor::MiddleLeft;
    engine::Node& track = Boxed(row, "Switch", {200.f, 100.f}, {1.f, 0.5f}, {-100.f, 0.f});
    Fill(track, edge, 50.f);
    // The lit fill and the knob both hang under "On", the toggle's graphic, so they appear and
    // vanish together and leave the bare track while off.
    engine::Node& on = Stretched(track, "On");
    Fill(on, confirmColor, 50.f);
    engine::Node& knob = Boxed(on, "Knob", {80.f, 80.f}, {1.f, 0.5f}, {-50.f, 0.f});
    knob.AddComponent<engine::Image>().shape = engine::ImageShape::Circle;
    auto& toggle = track.AddComponent<engine::Toggle>();
    toggle.graphic = engine::Ref<engine::Node>(&on);
    toggle.onValueChanged.Add([changed = std::move(changed)](bool value) { changed(value); });
    // The caller gets "On" rather than the row: its parent is the track with the Toggle, and the
    // parent above that is the row.
    return on;
  };
  // Music has the speaker of the top bar's toggle, struck through while the music is off.
  engine::Node& music = switchRow("Music", "Music", -290.f, [this](bool on) {
    // The strike follows the switch even when the game supplied no setMusic.
    ShowMusicStrike(on);
    if (_actions && _actions->setMusic) _actions->setMusic(on);
  });
  _musicMark = engine::Ref<engine::Node>(&music);
  // Climbs from "On" to the track and then to the row, whose child is the icon. The two levels and
  // the name must match what switchRow builds.
  engine::Node& musicIcon = *music.Parent()->Parent()->Find("Icon");
  musicIcon.GetComponent<engine::Image>()->shape = engine::ImageShape::Speaker;
  engine::Node& strike = Stretched(musicIcon, "Off Mark");
  strike.AddComponent<engine::Image>().shape = engine::ImageShape::Strike;
  strike.GetComponent<engine::Image>()->color = warnColor;
  strike.GetComponent<engine::Image>()->raycastTarget = false;
  _musicStrike = engine::Ref<engine::Node>(&strike);
  // Sound effects: a bell.
  engine::Node& effects = switchRow("Sound Effects", "Sound effects", -440.f, [this](bool on) {
    if (_actions && _actions->setEffects) _actions->setEffects(on);
  });
  _effectsMark = engine::Ref<engine::Node>(&effects);
  effects.Parent()->Parent()->Find("Icon")->GetComponent<engine::Image>()->shape =
      engine::ImageShape::Bell;

  engine::Node& reset = Boxed(panel, "Reset Progress", {560.f, 130.f}, {0.5f, 1.f}, {0.f, -640.f});
  Fill(reset, warnColor, 30.f).depth = BUTTON_DEPTH;
  Label(reset, "Reset progress", engine::TypeScale::BODY);
  // Version and Close hang from the panel's bottom edge, Reset Progress from its top. In the
  // 1200-high panel Close covers 55 to 205 above the bottom, the version 250 to 330 and the reset
  // button 495 to 625.
  engine::Node& version = Boxed(panel, "Version", {760.f, 80.f}, {0.5f, 0.f}, {0.f, 290.f});
  Label(version, "", engine::TypeScale::CAPTION).color = engine::Color(ink.r, ink.g, ink.b, 0.6f);
  _version = engine::Ref<engine::Node>(&version);

  engine::Node& close = Boxed(panel, "Close", {420.f, 150.f}, {0.5f, 0.f}, {0.f, 130.f});
  Fill(close, warnColor, 30.f).depth = BUTTON_DEPTH;
  Label(close, "Close", engine::TypeScale::BUTTON);
  auto& button = close.AddComponent<engine::Button>();
  // Weak: the button outlives nothing it points at, whoever destroys what first.
  button.onClick.Add([panelRef = engine::Ref<engine::Node>(&settings)] {
    if (engine::Node* p = panelRef.Get()) p->SetActive(false);
  });
  _close = engine::Ref<engine::Button>(&button);

  // The question before a reset: over the whole panel, "Reset" or "Keep".
  engine::Node& confirm = Stretched(panel, "Confirm Reset");
  // Made after the panel's other children, so this opaque plate lies over the switches and buttons
  // while the question is open.
  Fill(confirm, cream, 40.f);
  engine::Text& question =
      Label(Boxed(confirm, "Question", {760.f, 300.f}, {0.5f, 1.f}, {0.f, -300.f}),
            "Reset all progress?\nLevels and money start again.", engine::TypeScale::BODY);
  question.color = ink;
  // The two answers are centred at -180 and 180 and 320 wide, so they leave a gap of 40 between
  // them.
  engine::Node& yes = Boxed(confirm, "Reset", {320.f, 140.f}, {0.5f, 0.f}, {-180.f, 300.f});
  Fill(yes, warnColor, 30.f).depth = BUTTON_DEPTH;
  Label(yes, "Reset", engine::TypeScale::BUTTON);
  engine::Node& keep = Boxed(confirm, "Keep", {320.f, 140.f}, {0.5f, 0.f}, {180.f, 300.f});
  Fill(keep, confirmColor, 30.f).depth = BUTTON_DEPTH;
  Label(keep, "Keep", engine::TypeScale::BUTTON);
  engine::Ref<engine::Node> confirmRef(&confirm);
  engine::Ref<engine::Node> settingsRef(&settings);
  reset.AddComponent<engine::Button>().onClick.Add([confirmRef] {
    if (engine::Node* c = confirmRef.Get()) c->SetActive(true);
  });
  keep.AddComponent<engine::Button>().onClick.Add([confirmRef] {
    if (engine::Node* c = confirmRef.Get()) c->SetActive(false);
  });
  // Both nodes are closed before the game's reset runs, and nothing here is touched after it.
  // `_actions` is read at the click, so the latest set of actions applies.
  yes.AddComponent<engine::Button>().onClick.Add([this, confirmRef, settingsRef] {
    if (engine::Node* c = confirmRef.Get()) c->SetActive(false);
    if (engine::Node* s = settingsRef.Get()) s->SetActive(false);
    if (_actions && _actions->resetProgress) _actions->resetProgress();
  });
  confirm.SetActive(false);
  _confirm = confirmRef;
  settings.SetActive(false);
  _settings = engine::Ref<engine::Node>(&settings);
  return canvasNode;
}

void ServicePanels::ShowAdvertisement() {
  engine::Node* parent = _parent.Get();
  if (!parent) return;
  Build(*parent);
  // Moving the node to the last place matters because it was built first: with three children on
  // the canvas it goes to index 2, above the notice as well.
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

void ServicePanels::ShowNotice(const char* text, float seconds) {
  engine::Node* parent = _parent.Get();
  if (!parent) return;
  Build(*parent);
  engine::Node* notice = _notice.Get();
  if (!notice) return;
  // The text is replaced before the notice appears, so the previous message never shows. A new
  // call also overwrites the deadline: 2 s asked at 10 ends at 12, and asked again at 11 ends at
  // 13.
  if (auto* label = notice->GetComponentInChildren<engine::Text>(true)) label->text = text;
  notice->SetActive(true);
  _noticeEnd = engine::Time::RealTime() + seconds;
}

bool ServicePanels::NoticeShown() const {
  engine::Node* notice = _notice.Get();
  return notice && notice->ActiveSelf();
}

void ServicePanels::Tick() {
  // NoticeShown has just found the node alive, so the reference can be used here without another
  // test.
  if (NoticeShown() && engine::Time::RealTime() >= _noticeEnd) _notice.Get()->SetActive(false);
  CloseOnEscape();
}

void ServicePanels::ShowSettings() {
  engine::Node* parent = _parent.Get();
  if (!parent) return;
  Build(*parent);
  if (engine::Node* s = _settings.Get()) s->SetActive(true);
}

void ServicePanels::ShowSettings(const SettingActions& actions) {
  // Keeps a pointer, not a copy: the switches and the reset button use it long after this call, so
  // `actions` must outlive the panel or be replaced by another call.
  _actions = &actions;
  ShowSettings();
  // Finds the Toggle on the parent of the "On" node and sets it without notifying; otherwise
  // opening the panel would call the game's setters. A missing reader counts as on.
  auto show = [](const engine::Ref<engine::Node>& mark, const std::function<bool()>& read) {
    engine::Node* on = mark.Get();
    engine::Node* track = on ? on->Parent() : nullptr;
    if (auto* toggle = track ? track->GetComponent<engine::Toggle>() : nullptr)
      toggle->SetIsOnWithoutNotify(read ? read() : true);
  };
  show(_musicMark, actions.musicOn);
  show(_effectsMark, actions.effectsOn);
  // The silent update above skips the switch's callback, which normally moves the strike, so it is
  // set here by hand.
  ShowMusicStrike(actions.musicOn ? actions.musicOn() : true);
  // An empty version leaves the line blank instead of showing the prefix alone.
  if (engine::Node* v = _version.Get())
    if (auto* text = v->GetComponentInChildren<engine::Text>(true))
      text->text = actions.version.empty() ? "" : "coldcells " + actions.version;
  // HideSettings leaves the question's own active flag as it was. Without this, a panel hidden
  // while asking would open again on the question.
  if (engine::Node* c = _confirm.Get()) c->SetActive(false);
}

void ServicePanels::ShowMusicStrike(bool musicOn) {
  if (engine::Node* strike = _musicStrike.Get()) strike->SetActive(!musicOn);
}

void ServicePanels::CloseOnEscape() {
  if (!SettingsShown() || !engine::Input::GetKeyDown(engine::Key::Escape)) return;
  // One key press takes one step back: with the question open, the first Escape returns to the
  // switches and the second closes the panel.
  if (engine::Node* c = _confirm.Get(); c && c->ActiveSelf())
    c->SetActive(false);
  else
    HideSettings();
}

void ServicePanels::HideSettings() {
  if (engine::Node* s = _settings.Get()) s->SetActive(false);
}

bool ServicePanels::SettingsShown() const {
  engine::Node* s = _settings.Get();
  return s && s->ActiveSelf();
}

}  // namespace Halvex
