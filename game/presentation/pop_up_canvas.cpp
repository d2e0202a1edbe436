/*
 * Shows star nodes whose index lies below a count, hides the rest, skips empty references.
 */
#include "game/presentation/pop_up_canvas.h"

namespace MonoObjects {

void PopUpCanvas::ActivateStars(int32_t count) {
  for (size_t i = 0; i < stars.size(); ++i)
    if (engine::Node* star = stars[i].Get()) star->SetActive(static_cast<int64_t>(i) < count);
}

}  // namespace MonoObjects
