#pragma once
// The .html page: one self-contained file that shows a glb in any browser
// from disk. The page's own HTML and script (html_page_template.html) and
// three.js r111 with its GLTFLoader and OrbitControls from Debian's
// libjs-three are built into the program; the glb goes in as base64.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HtmlPageOptions {
  // The page's title as bytes, the scene's file name: shown as the messages
  // show a name (made printable), then escaped.
  std::string Title;
  // The glb's unit is known to be the metre: the page shows a scale bar.
  bool UnitIsMetres = false;
};

// The texts the page is made of. The template holds each placeholder once:
// @@TITLE@@, @@THREE_JS@@, @@GLTF_LOADER_JS@@, @@ORBIT_CONTROLS_JS@@,
// @@GLB_BASE64@@ and @@SETTINGS_JSON@@.
struct HtmlPageParts {
  std::string_view Template;
  std::string_view ThreeJs;
  std::string_view GltfLoaderJs;
  std::string_view OrbitControlsJs;
};

// The parts built into this program; false when it was built without
// libjs-three, and then it writes no pages.
bool BuiltInPageParts(HtmlPageParts& parts);

// The page around the glb's bytes.
std::vector<uint8_t> HtmlPageBytes(const HtmlPageParts& parts, const std::vector<uint8_t>& glb,
                                   const HtmlPageOptions& options);

// Text safe as HTML character data or inside a quoted attribute: & < > " '
// as character references.
std::string EscapedHtml(std::string_view text);
