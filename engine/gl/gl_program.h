#pragma once
// Shader programs: compile, link, look up uniforms once.
#include <GLES3/gl3.h>

#include <string>

namespace engine::gl {

// 0 with `error` set when a stage fails to compile or the program fails to link.
// `defines` ("#define NAME\n" lines) go after each source's #version line.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, const char* name,
                    std::string& error, const char* defines = "");

// The shader sources (GLSL ES 3.00).
extern const char* const MESH_VS;
extern const char* const MESH_FS;
extern const char* const SHADOW_VS;
extern const char* const SHADOW_FS;
extern const char* const PARTICLE_VS;
extern const char* const PARTICLE_FS;
extern const char* const UI_VS;
extern const char* const UI_FS;

// Vertex attribute slots shared by the mesh and shadow programs.
enum Attribute : GLuint {
  ATTR_POSITION = 0,
  ATTR_NORMAL = 1,
  ATTR_MODEL = 2,          // 4 slots: 2..5
  ATTR_NORMAL_MATRIX = 6,  // 3 slots: 6..8
  ATTR_COLOR = 9,
  ATTR_EMISSION = 10,       // rgb emission, a smoothness
  ATTR_PATTERN = 11,        // rgb the pattern's second colour, a its kind
  ATTR_PATTERN_SCALE = 12,  // world units per pattern cell
  // Merged scenery (STATIC_BATCH) has no per-instance matrices; its slots carry the object's
  // own frame instead. The shadow program then reads the model matrix's constant value.
  ATTR_STATIC_LOCAL = 6,
  ATTR_STATIC_LOCAL_NORMAL = 7,
  ATTR_STATIC_CONTACT = 8,
};

}  // namespace engine::gl
