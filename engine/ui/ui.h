#pragma once
// The user interface: screen-space canvases scaled to a reference resolution, anchored
// rectangles, images, texts, buttons and toggles, and the event system that sends pointer
// events to them and to any component with a pointer handler.
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_events.h"
#include "engine/ui/selectable.h"
#include "engine/ui/type_scale.h"
#include "engine/ui/ui_event_system.h"
#include "engine/ui/ui_rect.h"

namespace engine {
class TypeRegistry;
void RegisterUITypes(TypeRegistry& registry);  // UI components and enums, and the Key enum
}  // namespace engine
