#pragma once
// The size of the screen (window or virtual headless screen) in pixels. Written by the platform
// backend; pixel coordinates have their origin at the lower-left corner, y up.
namespace engine {

class Screen {
 public:
  static int Width() { return _width; }
  static int Height() { return _height; }
  static void SetSize(int width, int height) {
    _width = width > 0 ? width : 1;
    _height = height > 0 ? height : 1;
  }

 private:
  static inline int _width = 1080;
  static inline int _height = 1920;
};

}  // namespace engine
