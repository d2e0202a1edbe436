#pragma once
// Makes the presentation components loadable from content files: the UI manager, the progress
// display, the star pop-up, the screen fader and the camera controller.
namespace engine {
class TypeRegistry;
}

void RegisterPresentationTypes(engine::TypeRegistry& r);
