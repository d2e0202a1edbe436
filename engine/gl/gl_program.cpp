/*
 * Turns GLSL ES 3.00 text into linked GL programs, and holds that text for lit surfaces, shadow
 * depth, particles and interface quads. BuildProgram passes both stages through Compile and links
 * them; a failed step releases what was made and comes back as 0 with a message. One source can
 * serve several programs: defines put in after the version line choose instanced or merged
 * vertices, and cutout, cheaper-shadow or pattern-free shading. Vertex inputs have fixed locations
 * in the text, so vertex array layouts must use the same numbers. A GL context must be current for
 * any build.
 */
#include "engine/gl/gl_program.h"

#include <fmt/format.h>

#include <vector>

namespace engine::gl {
namespace {

// Returns a compiled shader that the caller must delete, or 0 with `error` filled from the
// driver's log. On success `error` is left as it was, so the returned handle is what tells
// failure, not the text. `name` serves only to label the message.
GLuint Compile(GLenum stage, const char* source, const char* name, std::string& error) {
  GLuint shader = glCreateShader(stage);
  // The null length array makes GL read up to the terminating zero. GL copies the text during this
  // call, so the source string need not outlive it.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  // glCompileShader returns nothing and raises no GL error for bad GLSL; this status is the only
  // sign of it.
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating zero and is 0 when there is no log. Keeping at
    // least one zeroed char means log.data() is still a valid empty string then: length 0 gives a
    // one-byte buffer that GL leaves untouched.
    std::vector<char> log(static_cast<size_t>(length > 1 ? length : 1));
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    error = fmt::format("{} {} shader: {}", name, stage == GL_VERTEX_SHADER ? "vertex" : "fragment",
                        log.data());
    // The log belongs to the shader object, so it has to be read before this.
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// Returns a program the caller owns, or 0 with `error` describing the first step that failed.
// `defines` goes into both stages, so a switch that only one of them tests is harmless in the
// other. It must not be null, as its first character is read; an empty string means no defines. It
// must consist of whole lines, each ending in a newline: without the last one, "#define CUTOUT"
// would run into the source line that follows it.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, const char* name,
                    std::string& error, const char* defines) {
  // GLSL ES wants the #version directive before anything else, so the defines go in just after the
  // first line break, not at the front. For "#version 300 es" the break is at index 15 and the
  // defines start at 16. A source without any line break gets them at its end.
  auto withDefines = [&](const char* source) {
    std::string text = source;
    if (*defines) {
      size_t line = text.find('\n');
      text.insert(line == std::string::npos ? text.size() : line + 1, defines);
    }
    return text;
  };
  // The string built by withDefines is a temporary that lives until the end of this full
  // statement, so the pointer stays valid throughout Compile.
  GLuint vs = Compile(GL_VERTEX_SHADER, withDefines(vertexSource).c_str(), name, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, withDefines(fragmentSource).c_str(), name, error);
  // The vertex shader is already made by now and nothing else holds it, so this exit has to
  // release it.
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Linking is where the stages are checked against each other: an `in` of the fragment stage that
  // the vertex stage declares with another type or not at all fails here, though both compiled.
  glLinkProgram(program);
  // Deleting an attached shader only marks it; GL frees it once the program goes. Doing this
  // before the status check covers success and failure alike, and leaves the program as the one
  // handle to look after.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length > 1 ? length : 1));
    glGetProgramInfoLog(program, length, nullptr, log.data());
    error = fmt::format("{} program: {}", name, log.data());
    // This also frees the two shaders marked above, as it detaches them.
    glDeleteProgram(program);
    return 0;
  }
  // The program is not made current here; the caller has to bind it before setting uniforms, whose
  // locations are fixed by this link.
  return program;
}

// Lit surfaces: hemisphere ambient (sky above, floor bounce below), a wrapped directional light
// with a filtered shadow map, up to four point lights, a soft highlight by smoothness and a faint
// rim so shapes read against the background.
const char* const MESH_VS = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
#ifdef STATIC_BATCH
// Merged scenery: position and normal in world space, the object's own frame per vertex.
layout(location = 6) in vec3 a_local;
layout(location = 7) in vec3 a_localNormal;
layout(location = 8) in vec2 a_contact;
#else
layout(location = 2) in mat4 a_model;
layout(location = 6) in mat3 a_normalMatrix;
#endif
layout(location = 9) in vec4 a_color;
layout(location = 10) in vec4 a_emission;
layout(location = 11) in vec4 a_pattern;
layout(location = 12) in float a_patternScale;
uniform mat4 u_viewProjection;
uniform mat4 u_lightViewProjection;
uniform float u_normalOffset;
uniform vec2 u_meshYRange;
// The depth pre-pass builds this stage again without shading: both must place every vertex alike.
invariant gl_Position;
out vec3 v_worldPos;
out vec3 v_normal;
out vec4 v_color;
out vec4 v_emission;
out vec4 v_shadowPos;
out vec3 v_local;
out vec3 v_localNormal;
out vec2 v_contact;
flat out vec4 v_pattern;
flat out float v_patternScale;
void main() {
#ifdef STATIC_BATCH
  vec4 world = vec4(a_position, 1.0);
  vec3 n = a_normal;
  v_local = a_local;
  v_localNormal = a_localNormal;
  v_contact = a_contact;
#else
  vec4 world = a_model * vec4(a_position, 1.0);
  vec3 n = normalize(a_normalMatrix * a_normal);
  // The object's own coordinates in world units: patterns stay put when it moves and keep their
  // size whatever its scale.
  vec3 axisScale = vec3(length(a_model[0].xyz), length(a_model[1].xyz), length(a_model[2].xyz));
  v_local = a_position * axisScale;
  v_localNormal = a_normal;
  // Height above the object's own bottom and how far up the contact shade reaches, in world
  // units; interpolated exactly across flat faces.
  float height = u_meshYRange.y * axisScale.y;
  v_contact = vec2((a_position.y - u_meshYRange.x) * axisScale.y, min(height * 0.5, 1.1));
#endif
  v_pattern = a_pattern;
  v_patternScale = max(a_patternScale, 0.001);
  v_worldPos = world.xyz;
  v_normal = n;
  v_color = a_color;
  v_emission = a_emission;
  v_shadowPos = u_lightViewProjection * vec4(world.xyz + n * u_normalOffset, 1.0);
  gl_Position = u_viewProjection * world;
}
)";

// Faces seen from behind are lit with the normal flipped. The wrapped light reaches past the edge:
// a normal at right angles to the light still gets 0.5 / 1.5 = 0.33, and it fades to 0 at a dot
// product of -0.5, beyond which the shadow map is not read. Light below 0.8 stays as it is; above,
// it bends towards 1, so 1.0 becomes 0.8 + 0.2 * (1 - exp(-1)) = 0.93. u_pointCount must not
// exceed 4, the size of the point light arrays. Points outside the shadow map count as lit.
const char* const MESH_FS = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 v_worldPos;
in vec3 v_normal;
in vec4 v_color;
in vec4 v_emission;
in vec4 v_shadowPos;
in vec3 v_local;
in vec3 v_localNormal;
in vec2 v_contact;
flat in vec4 v_pattern;
flat in float v_patternScale;
uniform vec3 u_cameraPos;
uniform float u_contactStrength;
uniform int u_patterns;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_skyColor;
uniform vec3 u_groundColor;
uniform sampler2DShadow u_shadowMap;
uniform float u_shadowTexel;
uniform float u_shadowStrength;
uniform float u_cutoff;
uniform int u_pointCount;
uniform vec4 u_pointPosRange[4];
uniform vec3 u_pointColor[4];
out vec4 fragColor;

float Shadow() {
  if (u_shadowStrength <= 0.0) return 1.0;
  vec3 p = v_shadowPos.xyz / v_shadowPos.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
#ifdef LOW_COST
  // Two bilinear comparison taps, either way along a slant of a texel by half a texel: edges
  // less stepped than one tap gives, at half the reads of four.
  vec2 q = vec2(u_shadowTexel, u_shadowTexel * 0.5);
  return (texture(u_shadowMap, vec3(p.xy - q, p.z)) + texture(u_shadowMap, vec3(p.xy + q, p.z))) * 0.5;
#else
  // Four bilinear comparison taps: a soft edge about four texels wide at a quarter of the cost
  // of a 3 x 3 kernel, which matters on software renderers.
  vec2 o = vec2(u_shadowTexel * 1.5);
  float lit = texture(u_shadowMap, vec3(p.xy + vec2(-o.x, -o.y), p.z)) + texture(u_shadowMap, vec3(p.xy + vec2(o.x, -o.y), p.z)) +
              texture(u_shadowMap, vec3(p.xy + vec2(-o.x, o.y), p.z)) + texture(u_shadowMap, vec3(p.xy + vec2(o.x, o.y), p.z));
  return lit * 0.25;
#endif
}

float Hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float Noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), f.x),
             mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0, 1.0)), f.x), f.y);
}

// The pattern's plane: the two object axes across the face, picked by its dominant normal.
vec2 PatternPlane() {
  vec3 a = abs(v_localNormal);
  if (a.y >= a.x && a.y >= a.z) return v_local.xz;
  if (a.x >= a.z) return v_local.zy;
  return v_local.xy;
}

// The material's pattern over `base` (kinds in the order of SurfacePattern). A software
// renderer runs every branch for every pixel, so the kinds share their two noise lookups (their
// arguments picked by kind) instead of each calling its own.
vec3 Pattern(vec3 base) {
#ifdef NO_PATTERNS
  return base;
#endif
  int kind = int(v_pattern.a + 0.5);
  if (kind == 0 || u_patterns == 0) return base;
  float scale = v_patternScale;
  vec3 second = v_pattern.rgb;
  vec2 q = PatternPlane() / scale;
  // Bands around y, with a little wobble so they read as drawn, not turned.
  float around = atan(v_local.z, v_local.x) / 6.2831853 * scale;
  vec2 first = kind == 4 ? vec2(v_local.y * 5.0, around * 3.0) : kind == 2 ? q * vec2(0.25, 1.5) : q;
  vec2 other = kind == 2 ? vec2(q.x * 0.15, q.y * 3.0) : q * 2.7 + 3.1;
  float n1 = Noise(first), n2 = Noise(other);
  if (kind == 4) {
    around += (n1 - 0.5) * 0.35;
    float band = abs(fract(around) - 0.5) * 2.0;
    float w = max(fwidth(around) * 2.0, 0.02);
    return mix(base, second, smoothstep(0.55 - w, 0.55 + w, band));
  }
  // Past about a third of a cell per pixel the lines would shimmer: they fade into the fill.
  float w = fwidth(q.x) + fwidth(q.y);
  float keep = 1.0 - smoothstep(0.15, 0.45, w);
  if (kind == 1) {
    vec2 f = fract(q);
    vec2 e = min(f, 1.0 - f);
    float grout = 1.0 - smoothstep(0.025, 0.025 + max(w, 1e-4), min(e.x, e.y));
    float shade = (Hash(floor(q)) - 0.5) * 0.07;
    return mix(base * (1.0 + shade), second, grout * keep);
  }
  if (kind == 2) {
    float g = q.y + sin(q.x * 0.6 + q.y * 1.3) * 0.08 + n1 * 0.3;
    float t = fract(g);
    float line = smoothstep(0.0, 0.06, t) * (1.0 - smoothstep(0.1, 0.28, t));
    float streak = n2 * 0.25;
    return mix(base, second, (line * 0.5 + streak) * keep);
  }
  float m = n1 * 0.65 + n2 * 0.35;
  return mix(base, second, smoothstep(0.3, 0.8, m));
}

void main() {
#ifdef CUTOUT
  if (v_color.a < u_cutoff) discard;
#endif
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(u_cameraPos - v_worldPos);
  float ndl = dot(n, u_lightDir);
  float wrapped = clamp((ndl + 0.5) / 1.5, 0.0, 1.0);
  // Shadows take most of the direct light and a little of the ambient, so they read clearly
  // even where the ambient is strong.
  float lit = ndl > -0.5 ? Shadow() : 1.0;
  float shadow = mix(1.0, lit, u_shadowStrength);
  vec3 light = mix(u_groundColor, u_skyColor, n.y * 0.5 + 0.5) * mix(1.0, lit, u_shadowStrength * 0.25);
  light += u_lightColor * wrapped * shadow;
  // Bounded by the uniform, not unrolled to four: a software renderer would pay for every
  // unrolled light, lit or not.
  for (int i = 0; i < u_pointCount; ++i) {
    vec3 toLight = u_pointPosRange[i].xyz - v_worldPos;
    float d = length(toLight);
    float fall = clamp(1.0 - d / u_pointPosRange[i].w, 0.0, 1.0);
    light += u_pointColor[i] * max(dot(n, toLight / max(d, 1e-4)), 0.0) * fall * fall;
  }
  // A soft shoulder instead of a hard clip: brightly lit faces keep their colour and shading
  // without washing out, faces towards the camera stay close to their own colour.
  // Contact shade: every object darkens towards its own bottom, a cheap occlusion look where
  // things stand on the floor, on shelves and on one another.
  float above = clamp(v_contact.x / max(v_contact.y, 1e-3), 0.0, 1.0);
  light *= 1.0 - u_contactStrength * (1.0 - above * above * (3.0 - 2.0 * above));
  light = mix(light, 0.8 + 0.2 * (1.0 - exp((0.8 - light) * 5.0)), step(0.8, light));
  vec3 color = Pattern(v_color.rgb) * light;
  float smoothness = v_emission.a;
  vec3 h = normalize(u_lightDir + v);
  float specular = pow(max(dot(n, h), 0.0), mix(6.0, 120.0, smoothness)) * smoothness * 0.5;
  color += u_lightColor * specular * shadow * step(0.0, ndl);
  float rim = 1.0 - max(dot(n, v), 0.0);
  color += u_skyColor * rim * rim * rim * 0.15;
  color += v_emission.rgb;
  fragColor = vec4(min(color, vec3(1.0)), v_color.a);
}
)";

// Uses locations 0 and 2 as the instanced branch of MESH_VS does; the matrix fills 2 to 5. The
// model matrix is applied here without exception, so vertices already in world space need an
// identity matrix in those attributes. No bias is added: MESH_VS instead moves its lookup point
// along the normal by u_normalOffset, which keeps surfaces from shading themselves.
const char* const SHADOW_VS = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 2) in mat4 a_model;
uniform mat4 u_lightViewProjection;
void main() { gl_Position = u_lightViewProjection * (a_model * vec4(a_position, 1.0)); }
)";

// Depth is written by the pipeline without any help from this stage, but an ES 3.0 program does
// not link without a fragment shader. Nothing is discarded, so whatever is drawn casts its full
// shape, whatever its alpha.
const char* const SHADOW_FS = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Camera-facing quads expanded on the GPU from the particle's centre and a corner in -1..1.
const char* const PARTICLE_VS = R"(#version 300 es
layout(location = 0) in vec4 a_centerSize;
layout(location = 1) in vec2 a_corner;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec3 a_shape;
uniform mat4 u_viewProjection;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_corner;
out vec4 v_color;
flat out float v_square;
void main() {
  vec3 p = a_centerSize.xyz + (u_right * a_corner.x + u_up * a_corner.y) * (a_centerSize.w * 0.5);
  v_corner = a_shape.xy;
  v_square = a_shape.z;
  v_color = a_color;
  gl_Position = u_viewProjection * vec4(p, 1.0);
}
)";

const char* const PARTICLE_FS = R"(#version 300 es
precision mediump float;
in vec2 v_corner;
in vec4 v_color;
flat in float v_square;
out vec4 fragColor;
void main() {
  if (v_square > 0.5) {  // a flat piece of paper: crisp edges, a touch of sheen
    float e = max(abs(v_corner.x), abs(v_corner.y));
    float a = 1.0 - smoothstep(0.8, 0.95, e);
    if (a <= 0.0) discard;
    fragColor = vec4(v_color.rgb * (0.85 + 0.15 * v_corner.y), v_color.a * a);
    return;
  }
  float d = length(v_corner);
  float a = 1.0 - smoothstep(0.55, 1.0, d);
  if (a <= 0.0) discard;
  fragColor = vec4(v_color.rgb + (1.0 - d) * 0.25, v_color.a * a);
}
)";

// Interface quads, in pixels for screen-space canvases or in a world-space canvas's plane. Shapes
// are a rounded-box distance (radius 0: a plain rectangle, radius = half size: a circle), turned
// into one pixel of coverage ramp by its screen derivative, so edges are clean at any size.
// Glyphs sample a distance-field atlas.
const char* const UI_VS = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_local;
layout(location = 2) in vec4 a_shape;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec2 a_uv;
uniform mat4 u_matrix;
out vec2 v_local;
flat out vec4 v_shape;
out vec4 v_color;
out vec2 v_uv;
void main() {
  v_local = a_local;
  v_shape = a_shape;
  v_color = a_color;
  v_uv = a_uv;
  gl_Position = u_matrix * vec4(a_position, 0.0, 1.0);
}
)";

// v_shape's other parts depend on the kind: half size in xy and corner radius in z for a
// rectangle, added thickness in x for a glyph, outer and inner radius in x and z for a star. Half
// size 50 by 20 with radius 8 leaves an inner box of 42 by 12; at (50, 0) the distance is 8 - 8 =
// 0, the edge, while the corner (50, 20) is 11.3 - 8 = 3.3 outside. Coverage is 0.5 on the edge
// and reaches 1 or 0 half a pixel to either side. Kinds above 8 also draw the bell.
const char* const UI_FS = R"(#version 300 es
precision highp float;
in vec2 v_local;
flat in vec4 v_shape;
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D u_atlas;
out vec4 fragColor;
// Shapes by v_shape.w: 0 a (rounded) rectangle, 1 a glyph, 2 a star, then the icons, drawn in a
// square of half side v_shape.x: 3 a gear, 4 a speaker, 5 a coin seen a little from above, 6 a
// stroke from corner to corner (over another icon: "off"), 7 a play mark in a ring, 8 a bell.
// Signed distance to a five-pointed star, one point up: the plane folded into the tenth of a turn
// between a point and its neighbouring valley, then the distance to that edge.
float starDistance(vec2 p, float outer, float inner) {
  const float SECTOR = 0.6283185;  // pi / 5
  float a = abs(mod(atan(p.x, p.y) + SECTOR, 2.0 * SECTOR) - SECTOR);
  vec2 q = length(p) * vec2(sin(a), cos(a));
  vec2 tip = vec2(0.0, outer);
  vec2 e = inner * vec2(sin(SECTOR), cos(SECTOR)) - tip;
  vec2 w = q - tip;
  float d = length(w - e * clamp(dot(w, e) / dot(e, e), 0.0, 1.0));
  return e.x * w.y - e.y * w.x < 0.0 ? -d : d;
}
float boxDistance(vec2 p, vec2 extent) {
  vec2 q = abs(p) - extent;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0);
}
float segmentDistance(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a, ba = b - a;
  return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}
// Icons in units of the half side (the square is [-1, 1]^2); `shade` darkens parts of one colour.
float gearDistance(vec2 p) {
  const float SECTOR = 0.7853982;  // eight teeth
  float r = length(p);
  float f = abs(mod(atan(p.y, p.x) + SECTOR * 0.5, SECTOR) - SECTOR * 0.5) / (SECTOR * 0.5);
  float d = r - mix(0.96, 0.72, smoothstep(0.42, 0.68, f));
  return max(d, 0.3 - r);  // the axle's hole
}
float speakerDistance(vec2 p) {
  float box = boxDistance(p - vec2(-0.56, 0.0), vec2(0.16, 0.21)) - 0.04;
  float h = mix(0.21, 0.62, clamp((p.x + 0.42) / 0.42, 0.0, 1.0));
  float cone = max(abs(p.y) - h, max(-0.44 - p.x, p.x));
  vec2 q = p - vec2(0.02, 0.0);
  float len = length(q);
  float waves = min(abs(len - 0.36) - 0.065, abs(len - 0.64) - 0.065);
  waves = max(waves, (abs(atan(q.y, q.x)) - 0.82) * len);
  return min(min(box, cone), waves);
}
float coinDistance(vec2 p, out float shade) {
  const float LIFT = 0.09;  // the face sits this much above the edge's bottom
  vec2 face = (p - vec2(0.0, LIFT)) * vec2(1.0, 1.12);
  vec2 side = (p + vec2(0.0, LIFT)) * vec2(1.0, 1.12);
  float rf = length(face);
  float w = max(fwidth(rf), 1e-4);
  float onFace = 1.0 - smoothstep(0.86 - w, 0.86 + w, rf);
  float rim = smoothstep(0.66 - w, 0.66 + w, rf);
  float sheen = 0.1 * clamp(dot(face, vec2(-0.6, 0.8)), -1.0, 1.0);
  shade = mix(0.78, mix(1.0 + sheen, 0.9, rim), onFace);
  return min(rf, length(side)) - 0.86;
}
float playDistance(vec2 p) {
  float ring = abs(length(p) - 0.84) - 0.1;
  // An equilateral triangle pointing right, a little right of the centre to look centred.
  const float K = 1.7320508;
  const float R = 0.34;
  vec2 q = vec2(abs(p.y) - R, (p.x - 0.07) + R / K);
  if (q.x + K * q.y > 0.0) q = vec2(q.x - K * q.y, -K * q.x - q.y) / 2.0;
  q.x -= clamp(q.x, -2.0 * R, 0.0);
  float triangle = -length(q) * sign(q.y);
  return min(ring, triangle);
}
float bellDistance(vec2 p) {
  float dome = length(p - vec2(0.0, 0.22)) - 0.46;
  float h = mix(0.64, 0.46, clamp((p.y + 0.46) / 0.68, 0.0, 1.0));
  float skirt = max(abs(p.x) - h, max(p.y - 0.22, -0.46 - p.y));
  float rim = boxDistance(p - vec2(0.0, -0.5), vec2(0.7, 0.06)) - 0.05;
  float clapper = length(p - vec2(0.0, -0.74)) - 0.14;
  float knob = length(p - vec2(0.0, 0.76)) - 0.11;
  return min(min(min(dome, skirt), min(rim, clapper)), knob);
}
float edgeCoverage(float d) { return clamp(0.5 - d / max(fwidth(d), 1e-4), 0.0, 1.0); }
void main() {
  int kind = int(v_shape.w + 0.5);
  float coverage;
  float shade = 1.0;
  if (kind == 1) {
    // Glyphs: the distance field's edge at 0.5, or lower to draw every stroke thicker.
    float d = texture(u_atlas, v_uv).r;
    float w = max(fwidth(d) * 0.7, 0.002);
    float edge = 0.5 - v_shape.x;
    coverage = smoothstep(edge - w, edge + w, d);
  } else if (kind == 0) {
    vec2 q = abs(v_local) - (v_shape.xy - v_shape.z);
    coverage = edgeCoverage(length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - v_shape.z);
  } else if (kind == 2) {
    coverage = edgeCoverage(starDistance(v_local, v_shape.x, v_shape.z));
  } else {
    vec2 p = v_local / max(v_shape.x, 1e-4);
    float d;
    if (kind == 3) d = gearDistance(p);
    else if (kind == 4) d = speakerDistance(p);
    else if (kind == 5) d = coinDistance(p, shade);
    else if (kind == 6) d = segmentDistance(p, vec2(-0.78, 0.78), vec2(0.78, -0.78)) - 0.1;
    else if (kind == 7) d = playDistance(p);
    else d = bellDistance(p);
    coverage = edgeCoverage(d);
  }
  if (coverage <= 0.0) discard;
  fragColor = vec4(v_color.rgb * shade, v_color.a * coverage);
}
)";

}  // namespace engine::gl
