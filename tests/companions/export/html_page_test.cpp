// The .html page put together: each placeholder of the template filled
// once, nothing put in searched again, the title as text, and the parts
// built in: Debian's three.js r111 and a page of our own that names no
// other file or address and loads nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "companions/export/html_page.h"

namespace {

std::string PageText(const HtmlPageParts& parts, const std::vector<uint8_t>& glb, const HtmlPageOptions& options) {
  const std::vector<uint8_t> page = HtmlPageBytes(parts, glb, options);
  return std::string(page.begin(), page.end());
}

TEST(HtmlPageBytes, FillsEachPlaceholderAndSearchesNothingItPutsIn) {
  HtmlPageParts parts;
  parts.Template =
      "<t>@@TITLE@@</t>@@THREE_JS@@|@@GLTF_LOADER_JS@@|@@ORBIT_CONTROLS_JS@@|@@GLB_BASE64@@|@@SETTINGS_JSON@@ "
      "a@@b @@NOT_ONE@@ end@@";
  parts.ThreeJs = "three @@TITLE@@";
  parts.GltfLoaderJs = "loader";
  parts.OrbitControlsJs = "controls";
  HtmlPageOptions options;
  options.Title = "<b>Tal & 'Berg'</b>.3ds";
  options.UnitIsMetres = true;
  EXPECT_EQ(PageText(parts, {'M', 'a', 'n'}, options),
            "<t>&lt;b&gt;Tal &amp; &#39;Berg&#39;&lt;/b&gt;.3ds</t>three @@TITLE@@|loader|controls|TWFu|"
            "{\"metres\":true} a@@b @@NOT_ONE@@ end@@");
  // A name's bytes as the messages show them: no control code and nothing
  // but UTF-8 reaches the page.
  const char name[] = "a\xFF\x01\x1B[2J\x7F<&\"\xC3\xBC\0.3ds";
  options.Title = std::string(name, sizeof name - 1);
  const std::string page = PageText(parts, {'M', 'a', 'n'}, options);
  EXPECT_EQ(page.substr(0, page.find("</t>")), "<t>a\\xff\\x01\\x1b[2J\\x7f&lt;&amp;&quot;\xC3\xBC\\x00.3ds");
  options.UnitIsMetres = false;
  options.Title = "";
  EXPECT_EQ(PageText(parts, {0xFF, 0x00}, options),
            "<t></t>three @@TITLE@@|loader|controls|/wA=|{\"metres\":false} a@@b @@NOT_ONE@@ end@@");
}

TEST(EscapedHtml, TurnsMarkupIntoText) {
  const struct {
    const char* Text;
    const char* Escaped;
  } cases[] = {
      {"", ""},
      {"VALLEY.3DS", "VALLEY.3DS"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a\"b'c", "a&quot;b&#39;c"},
      {"&amp;", "&amp;amp;"},
      {"Gr\xC3\xBCnten", "Gr\xC3\xBCnten"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedHtml(c.Text), c.Escaped) << c.Text;
}

TEST(BuiltInPageParts, AreDebiansThreeJsAndAPageThatLoadsNothing) {
  HtmlPageParts parts;
  if (!BuiltInPageParts(parts)) GTEST_SKIP() << "built without libjs-three";
  EXPECT_NE(parts.ThreeJs.find("REVISION=\"111\""), std::string_view::npos);
  EXPECT_NE(parts.GltfLoaderJs.find("GLTFLoader.prototype"), std::string_view::npos);
  EXPECT_NE(parts.OrbitControlsJs.find("OrbitControls"), std::string_view::npos);
  const std::string_view page = parts.Template;
  EXPECT_NE(page.find("Copyright \xC2\xA9 2010-2017 three.js authors"), std::string_view::npos);
  EXPECT_NE(page.find("Permission is hereby granted, free of charge"), std::string_view::npos);
  EXPECT_NE(page.find("new THREE.GLTFLoader().parse(glbBuffer()"), std::string_view::npos);
  // Nothing that names an address or fetches: the page's own text, apart
  // from three.js, which has loaders the page does not call.
  for (const char* word : {"://", "src=", "href=", "url(", "@import", "fetch(", "XMLHttpRequest", "import(",
                           "data:", "<link", "<img", "<iframe", "Worker("}) {
    EXPECT_EQ(page.find(word), std::string_view::npos) << word;
  }
  // The page from the built-in parts holds the glb's base64 in its place.
  const std::string text = PageText(parts, {1, 2, 3}, {});
  EXPECT_NE(text.find("<script type=\"application/octet-stream\" id=\"glb\">AQID</script>"), std::string::npos);
}

}  // namespace
