/*
 * Feeds broken content to the loader and checks that it is refused with one exact message and
 * without side effects. A table of bad JSON texts drives a parameterised test, which sends each
 * text through the single-node entry point and then the scene entry point, comparing the scene
 * with counts taken beforehand. The separate tests after it cover files with several roots, path
 * rules and symbolic links. Those about links build real directories on disk, with the content
 * root as one subdirectory, so that a sibling of it lies outside.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_types.h"

namespace engine::test {
namespace {

using ::testing::HasSubstr;

// One row of the table: a text that must be refused and the pieces its error must contain. The
// expected pieces are matched one by one, so a row can leave out wording it does not want to pin
// down.
struct BadCase {
  // Becomes the suffix of the generated test name, so GoogleTest needs it to be unique in the
  // table and made of letters, digits and underscores.
  const char* name;
  std::string json;                 // instantiated as "bad.json"
  std::vector<const char*> expect;  // substrings of the one message: file, path, expected, found
};

// Joins copies of a text with the separator between them, not after the last: "{}" three times
// with "," gives "{},{},{}", which stays valid inside a JSON array. Zero times gives an empty
// string.
std::string Repeated(const std::string& text, size_t times, const std::string& separator = "") {
  std::string out;
  // The separator is skipped for index 0, which is what keeps a leading comma out of the result.
  for (size_t i = 0; i < times; ++i) out += (i ? separator : "") + text;
  return out;
}

// Files some cases use.
void WriteHelpers(const std::function<void(const std::string&, const std::string&)>& write) {
  // The two files instance each other, so neither can be finished first. Entered through
  // cycle_a.json, the chain the error prints is a, b, a, with the starting file repeated to show
  // where it closes.
  write("cycle_a.json", R"({"nodes": [{"template": "cycle_b.json"}]})");
  write("cycle_b.json", R"({"nodes": [{"template": "cycle_a.json"}]})");
  // Valid JSON whose fault is a string in a number field, so the error arises inside the instanced
  // file. The case using it expects both places in one message: the instancing node in bad.json
  // and the field in broken.json.
  write("broken.json", R"({"nodes": [{"components": [{"type": "Probe", "value": "x"}]}]})");
  // Two roots are fine in a file by itself, as a later test shows by parsing such a text. The
  // failure comes from instancing it as a single node.
  write("two_roots.json", R"({"nodes": [{}, {}]})");
  // A sound template with a Probe, but with no node called "Knob" and no AllFields. The override
  // cases therefore fail on what the override names and not on the template.
  write("door.json", R"({"nodes": [{"name": "Door", "components": [{"type": "Probe"}]}]})");
}

// Sizes in the first rows matter. 60000 brackets pass the 256-level limit by far, while 200 plus
// the five levels around them make 205, so that text gets through to the type check and tests how
// a deep value is printed. In TooManyParts the children alone number MAX_TEMPLATE_PARTS, and their
// parent adds one, hence "100001 or more". Most later rows hold a single fault, so the JSON path
// in the message can be checked to the exact key or index.
const BadCase BAD_CASES[] = {
    {"SyntaxError",
     "{\"nodes\": [\n  {\"name\": \"a\",, }\n]}",
     {"bad.json:2:", "expected valid JSON", "syntax error"}},
    // Deep enough to overflow the stack in anything that walks the value recursively.
    {"DeepNesting",
     R"({"nodes": [{"components": [{"type": "Probe", "value": )" + std::string(60000, '[') +
         std::string(60000, ']') + "}]}]}",
     {"bad.json: nested deeper than 256 levels at line 1, column "}},
    {"DeepValueIsDescribedByItsStart",
     R"({"nodes": [{"components": [{"type": "Probe", "value": )" + std::string(200, '[') +
         std::string(200, ']') + "}]}]}",
     {"bad.json: /nodes/0/components/0/value:", "expected a number", "[[[[", "(an array of 1)"}},
    {"TooManyParts",
     R"({"nodes": [{"children": [)" + Repeated("{}", MAX_TEMPLATE_PARTS, ",") + "]}]}",
     {"bad.json: /nodes/0/children:", "at most 100000 nodes and components in one file",
      "100001 or more"}},
    // Found by fuzzing: a number beyond a double threw out of the loader.
    {"NumberOverflow",
     R"({"nodes": [{"position": [1e400, 0, 0]}]})",
     {"bad.json: expected valid JSON, found", "number overflow"}},
    {"NotAnObject",
     "[1, 2]",
     {"bad.json: /:", "expected an object with a \"nodes\" array", "[1,2] (an array)"}},
    {"NoNodes", R"({"node": []})", {"bad.json: /node:", "\"node\""}},
    {"EmptyNodes", R"({"nodes": []})", {"bad.json: /nodes:", "a non-empty array of nodes"}},
    {"UnknownNodeKey",
     R"({"nodes": [{"nmae": "x"}]})",
     {"bad.json: /nodes/0/nmae:", "a node key", "\"nmae\""}},
    {"UnknownComponentType",
     R"({"nodes": [{"children": [{}, {"components": [{"type": "Nope"}]}]}]})",
     {"bad.json: /nodes/0/children/1/components/0/type:",
      "a registered component type (AllFields, Probe)", "\"Nope\""}},
    {"ComponentWithoutType",
     R"({"nodes": [{"components": [{"value": 1}]}]})",
     {"bad.json: /nodes/0/components/0:", "a \"type\"", "no \"type\" key"}},
    {"UnknownField",
     R"({"nodes": [{"components": [{"type": "Probe", "valeu": 1}]}]})",
     {"bad.json: /nodes/0/components/0/valeu:", "a field of Probe (value, other, target)",
      "\"valeu\""}},
    {"MistypedFloat",
     R"({"nodes": [{"components": [{"type": "Probe", "value": "fast"}]}]})",
     {"bad.json: /nodes/0/components/0/value:", "expected a number", "\"fast\" (a string)"}},
    {"MistypedBool",
     R"({"nodes": [{"components": [{"type": "AllFields", "flag": 1}]}]})",
     {"/nodes/0/components/0/flag:", "true or false", "1 (a number)"}},
    {"VectorTooShort",
     R"({"nodes": [{"components": [{"type": "AllFields", "size": [1, 2]}]}]})",
     {"/nodes/0/components/0/size:", "an array of 3 numbers [x, y, z]", "[1,2]"}},
    {"VectorElementNotANumber",
     R"({"nodes": [{"position": [1, "a", 3]}]})",
     {"/nodes/0/position:", "an array of 3 numbers", "[1,\"a\",3]"}},
    {"IntegerOutOfRange",
     R"({"nodes": [{"components": [{"type": "AllFields", "count": 3000000000}]}]})",
     {"/nodes/0/components/0/count:", "an integer in [-2147483648, 2147483647]", "3000000000"}},
    {"IntegerNotWhole",
     R"({"nodes": [{"components": [{"type": "AllFields", "count": 2.5}]}]})",
     {"/nodes/0/components/0/count:", "expected an integer", "2.5"}},
    {"FloatOutOfRange",
     R"({"nodes": [{"components": [{"type": "AllFields", "speed": 1e300}]}]})",
     {"/nodes/0/components/0/speed:", "within the range of a float"}},
    {"UnknownEnumName",
     R"({"nodes": [{"components": [{"type": "AllFields", "mode": "C"}]}]})",
     {"/nodes/0/components/0/mode:", "a Mode name (A, B)", "\"C\""}},
    {"BadColour",
     R"({"nodes": [{"components": [{"type": "AllFields", "color": "#12345"}]}]})",
     {"/nodes/0/components/0/color:", "a colour", "\"#12345\""}},
    {"BadVectorElement",
     R"({"nodes": [{"components": [{"type": "AllFields", "ints": [1, 2, "x"]}]}]})",
     {"/nodes/0/components/0/ints/2:", "an integer", "\"x\""}},
    {"UnknownRecordField",
     R"({"nodes": [{"components": [{"type": "AllFields", "slot": {"cel": 1}}]}]})",
     {"/nodes/0/components/0/slot/cel:", "a field of Slot (cell, node)", "\"cel\""}},
    {"RecordNotAnObject",
     R"({"nodes": [{"components": [{"type": "AllFields", "slot": 3}]}]})",
     {"/nodes/0/components/0/slot:", "an object of Slot fields", "3"}},
    {"LayerOutOfRange",
     R"({"nodes": [{"layer": 40}]})",
     {"/nodes/0/layer:", "a layer, an integer in [0, 31]", "40"}},
    {"DanglingNodeReference",
     R"({"nodes": [{"components": [{"type": "Probe", "target": "#nope"}]}]})",
     {"/nodes/0/components/0/target:", "the id of a node in this file", "\"#nope\""}},
    {"DanglingComponentReference",
     R"({"nodes": [{"components": [{"type": "Probe", "other": {"ref": "gone"}}]}]})",
     {"/nodes/0/components/0/other:", "the id of a Probe or of its node", "\"#gone\""}},
    {"NotAReference",
     R"({"nodes": [{"components": [{"type": "Probe", "target": "fridge"}]}]})",
     {"/nodes/0/components/0/target:", "a reference (\"#id\"", "\"fridge\""}},
    {"NodeReferenceToAComponentId",
     R"({"nodes": [{"components": [{"type": "Probe", "id": "p", "target": "#p"}]}]})",
     {"/nodes/0/components/0/target:", "the id of a node", "the id of a component"}},
    {"ComponentReferenceOfTheWrongType",
     R"({"nodes": [{"components": [{"type": "AllFields", "id": "a"}, {"type": "Probe", "other": "#a"}]}]})",
     {"/nodes/0/components/1/other:", "a reference to a Probe", "\"#a\", a AllFields"}},
    {"NodeWithoutTheReferencedComponent",
     R"({"nodes": [{"id": "n", "children": [{"components": [{"type": "Probe", "other": "#n"}]}]}]})",
     {"/nodes/0/children/0/components/0/other:", "a node with a Probe", "\"#n\" without one"}},
    {"DuplicateId",
     R"({"nodes": [{"id": "x"}, {"id": "x"}]})",
     {"/nodes/1/id:", "an id used once", "\"x\""}},
    {"MissingTemplate",
     R"({"nodes": [{"template": "templates/missing.json"}]})",
     {"bad.json: /nodes/0/template:", "templates/missing.json",
      "expected a readable file, found no such file"}},
    {"TemplateCycle",
     R"({"nodes": [{"template": "cycle_a.json"}]})",
     {"bad.json: /nodes/0/template:",
      "found the cycle cycle_a.json -> cycle_b.json -> cycle_a.json"}},
    {"ErrorInsideAnInstancedTemplate",
     R"({"nodes": [{"children": [{"template": "broken.json"}]}]})",
     {"bad.json: /nodes/0/children/0/template:", "broken.json: /nodes/0/components/0/value:",
      "expected a number", "\"x\""}},
    {"InstanceOfATemplateWithTwoRoots",
     R"({"nodes": [{"template": "two_roots.json"}]})",
     {"/nodes/0/template:", "exactly one root node", "2 roots"}},
    {"TemplatePathEscapesTheRoot",
     R"({"nodes": [{"template": "../outside.json"}]})",
     {"/nodes/0/template:", "inside the content root", "\"../outside.json\""}},
    {"AbsoluteTemplatePath",
     R"({"nodes": [{"template": "/etc/passwd"}]})",
     {"/nodes/0/template:", "relative path inside the content root", "\"/etc/passwd\""}},
    {"AssetPathEscapesTheRoot",
     R"({"nodes": [{"components": [{"type": "AllFields", "text": "a/../../secret.txt"}]}]})",
     {"/nodes/0/components/0/text:", "a loadable Text asset", "leaves it"}},
    {"MissingAsset",
     R"({"nodes": [{"components": [{"type": "AllFields", "text": "nothing.txt"}]}]})",
     {"/nodes/0/components/0/text:", "a loadable Text asset", "\"nothing.txt\": no such file"}},
    {"OverrideOfAMissingNode",
     R"({"nodes": [{"template": "door.json", "overrides": [{"node": "Knob", "set": {}}]}]})",
     {"/nodes/0/overrides/0/node:", "a node of template \"door.json\"", "\"Knob\""}},
    {"OverrideOfAMissingComponent",
     R"({"nodes": [{"template": "door.json", "overrides": [{"component": "AllFields", "set": {"count": 1}}]}]})",
     {"/nodes/0/overrides/0:", "a node with a AllFields component", "\"Door\" with 0 of them"}},
    {"OverrideOfAnUnknownField",
     R"({"nodes": [{"template": "door.json", "overrides": [{"component": "Probe", "set": {"nope": 1}}]}]})",
     {"/nodes/0/overrides/0/set/nope:", "a field of Probe", "\"nope\""}},
    {"OverrideOfAnUnknownNodeProperty",
     R"({"nodes": [{"template": "door.json", "overrides": [{"set": {"colour": 1}}]}]})",
     {"/nodes/0/overrides/0/set/colour:", "a node property", "\"colour\""}},
    {"OverridesOnAPlainNode",
     R"({"nodes": [{"overrides": []}]})",
     {"/nodes/0/overrides:", "a node key", "\"overrides\""}},
};

// Joins the content fixture with a table row, so the test body has the library and scene from one
// side and GetParam() from the other.
class MalformedContent : public ContentTest, public ::testing::WithParamInterface<BadCase> {};

// Runs once per table row. The checks cover the message first, then the scene, then the second
// entry point.
TEST_P(MalformedContent, FailsWithOneMessageAndBuildsNothing) {
  WriteHelpers([this](const std::string& f, const std::string& t) { Write(f, t); });
  // Lands beside the content root, exactly where the path "a/../../secret.txt" leads. Because the
  // file exists, that case has to fail for leaving the root and cannot pass merely because nothing
  // was found.
  Write("../secret.txt", "secret");
  // Something must already be in the scene, or a loader that cleared everything on failure would
  // go unnoticed. It also makes the expected root count 1 and not 0.
  Node& existing = scene().CreateNode("Existing");
  existing.AddComponent<Probe>();
  // The three counts are taken after the existing node and its Probe are made, so those are part
  // of the baseline and a difference later can come only from the failed load.
  const size_t nodes = scene().NodeCount();
  const size_t objects = Object::LiveCount();
  const int awakes = Probe::totalAwakes;

  // The name passed here is the one the messages start with, which is why the rows expect
  // "bad.json:" although no such file is written.
  auto r = lib->InstantiateFromString(GetParam().json, "bad.json", scene());
  ASSERT_FALSE(r);
  // Each piece is searched for on its own; their order in the message is not checked.
  for (const char* part : GetParam().expect) EXPECT_THAT(r.Error(), HasSubstr(part));
  // An error has to fit on one log line, even for SyntaxError, whose input has line breaks of its
  // own that could leak in through a quoted excerpt.
  EXPECT_EQ(r.Error().find('\n'), std::string::npos) << r.Error();
  EXPECT_EQ(scene().NodeCount(), nodes);
  EXPECT_EQ(scene().Roots().size(), 1u);
  // Counts objects wherever they are, so it also catches a half-built tree that was detached from
  // the scene but never freed, which the node count would miss.
  EXPECT_EQ(Object::LiveCount(), objects);
  // Creating nodes and removing them again would restore the counts above, but an Awake that ran
  // in between shows up here.
  EXPECT_EQ(Probe::totalAwakes, awakes);
  // The same text through the scene loader fails the same way.
  auto s = lib->LoadSceneFromString(GetParam().json, "bad.json", scene());
  ASSERT_FALSE(s);
  // Comparing the complete text makes a second pass over the expected pieces unnecessary.
  EXPECT_EQ(s.Error(), r.Error());
  EXPECT_EQ(scene().NodeCount(), nodes);
}

// Names each instance after its row, so a failure shows "SyntaxError" and not an index, and one
// row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedContent, ::testing::ValuesIn(BAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Loads by path directly, with no file referring to it. The message then starts with the missing
// path itself and has no JSON path, unlike the MissingTemplate row, where the instancing node
// comes first.
TEST_F(ContentTest, MissingTemplateFileNamesItself) {
  auto r = lib->LoadTemplate("nope/none.json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.Error(), "nope/none.json: expected a readable file, found no such file");
}

// Separates the two stages: parsing accepts two roots, and the demand for exactly one comes from
// Instantiate, which returns a single node. The scene starts empty here, so nothing built means a
// count of 0.
TEST_F(ContentTest, InstantiatingAFileWithSeveralRootsAsOneNodeFails) {
  auto t = lib->ParseTemplate(R"({"nodes": [{}, {}]})", "two.json");
  ASSERT_TRUE(t);
  auto r = lib->Instantiate(**t, scene());
  ASSERT_FALSE(r);
  EXPECT_THAT(r.Error(), HasSubstr("two.json: /nodes: expected exactly one root node"));
  EXPECT_EQ(scene().NodeCount(), 0u);
}

TEST_F(ContentTest, PathsAreResolvedOnlyInsideTheContentRoot) {
  struct PathCase {
    const char* path;
    bool ok;
  };
  // What counts is where a path ends up, not whether it contains "..": "dir/../a.json" comes back
  // to the root, while "dir/../../a.json" climbs one level above it. The drive letter and the
  // backslashes are listed because POSIX treats both as ordinary file name characters, so a check
  // relying on the platform's path parsing alone would let them through. An empty path and "."
  // name no file inside the root.
  const PathCase cases[] = {
      {"a.json", true},
      {"dir/../a.json", true},
      {"./dir/b.json", true},
      {"", false},
      {"../a.json", false},
      {"dir/../../a.json", false},
      {"/etc/passwd", false},
      {"..", false},
      {"C:/windows.json", false},
      {"dir\\..\\..\\a.json", false},
      {".", false},
  };
  for (const auto& c : cases) {
    auto r = lib->ResolvePath(c.path);
    EXPECT_EQ(static_cast<bool>(r), c.ok) << c.path << ": " << (r ? r->string() : r.Error());
    if (r) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // a resolved path has to begin with the library's root.
      EXPECT_EQ(r->string().rfind(lib->Root().string(), 0), 0u) << c.path;
    }
  }
}

// The path has no ".." and looks harmless as text; the escape shows only once the links are
// followed on disk.
TEST_F(ContentTest, SymbolicLinkLeadingOutOfTheRootIsRejected) {
  // A readable, well-formed file, so the load cannot fail for a reason other than its location.
  Write("../outside/secret.json", R"({"nodes": [{"name": "Secret"}]})");
  // The first argument is the target and the second the link to create.
  std::filesystem::create_directory_symlink(root / "outside", root / "content" / "link");
  auto r = lib->LoadTemplate("link/secret.json");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.Error(), HasSubstr("leads out of it"));
  // A link deeper down, to a file, and one reached after an earlier load was cached.
  Write("deep/ok.json", R"({"nodes": [{"name": "Ok"}]})");
  // A successful load from the same directory comes first, so that whatever was learned about
  // "deep" then cannot stand in for checking the new link in it.
  ASSERT_TRUE(lib->LoadTemplate("deep/ok.json"));
  std::filesystem::create_symlink(root / "outside" / "secret.json",
                                  root / "content" / "deep" / "file.json");
  auto deep = lib->LoadTemplate("deep/file.json");
  ASSERT_FALSE(deep);
  EXPECT_THAT(deep.Error(), HasSubstr("leads out of it"));
}

// The counterpart of the test above: links as such are allowed, and the decision rests on where
// they lead.
TEST_F(ContentTest, SymbolicLinkStayingInsideTheRootIsFollowed) {
  Write("real/a.json", R"({"nodes": [{"name": "A"}]})");
  std::filesystem::create_directory_symlink(root / "content" / "real", root / "content" / "alias");
  auto r = lib->LoadTemplate("alias/a.json");
  ASSERT_TRUE(r) << r.Error();
  EXPECT_EQ((*r)->RootName(0), "A");
}

// Uses no fixture because the content root itself has to be a link. If the resolved file were
// compared with the unresolved root, the two would share no prefix and each file would be refused.
TEST(ContentRoot, RootThatIsItselfALinkStillHoldsItsFiles) {
  // mkdtemp replaces the six X characters in place, so it needs a writable string ending in them,
  // and the path may be copied into dir only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "cc-linkroot-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directories(dir / "real" / "sub");
  // The temporary stream closes at the end of this statement, so the content is on disk before the
  // library reads it.
  std::ofstream(dir / "real" / "sub" / "a.json") << R"({"nodes": [{"name": "A"}]})";
  std::filesystem::create_directory_symlink(dir / "real" / "sub", dir / "real" / "inner");
  // Two links now lie on the way: root/inner/a.json goes through root to real, then through inner
  // to real/sub/a.json.
  std::filesystem::create_directory_symlink(dir / "real", dir / "root");
  {
    ContentLibrary lib(dir / "root");
    auto r = lib.LoadTemplate("inner/a.json");
    // EXPECT and not ASSERT, because an early return would skip removing the scratch directory
    // below.
    EXPECT_TRUE(r) << r.Error();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine::test
