// The template is cut at its placeholders and the parts put in between, so
// that nothing inserted (three.js, the base64, the title) is searched again.
#include "companions/export/html_page.h"

#include <array>
#include <cassert>
#include <string>
#include <string_view>
#include <utility>

#include "companions/front_end/messages.h"
#include "companions/export/gltf_container.h"

namespace {

// The same two characters open and close a name, so a mark can only be read as one or the other by
// where the scan stands.
constexpr std::string_view PlaceholderMark = "@@";

}  // namespace

// Each input byte is looked at once and the output is never read back, so the ampersand that
// begins a reference is not itself escaped: a<b becomes a&lt;b.
std::string EscapedHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<uint8_t> HtmlPageBytes(const HtmlPageParts& parts, const std::vector<uint8_t>& glb,
                                   const HtmlPageOptions& options) {
  const std::string title = EscapedHtml(PrintableText(options.Title));
  const std::string base64 = Base64Text(glb);
  const std::string settings = std::string("{\"metres\":") + (options.UnitIsMetres ? "true" : "false") + "}";
  // These are views, not copies: title, base64 and settings must stay alive and unchanged until
  // the loop below has finished.
  const std::array<std::pair<std::string_view, std::string_view>, 6> fills = {{
      {"TITLE", title},
      {"THREE_JS", parts.ThreeJs},
      {"GLTF_LOADER_JS", parts.GltfLoaderJs},
      {"ORBIT_CONTROLS_JS", parts.OrbitControlsJs},
      {"GLB_BASE64", base64},
      {"SETTINGS_JSON", settings},
  }};
  std::vector<uint8_t> page;
  // The template's placeholders are counted too, so this is slightly more than a page that fills
  // each of them once needs, and the large inserts do not reallocate.
  page.reserve(parts.Template.size() + parts.ThreeJs.size() + parts.GltfLoaderJs.size() + parts.OrbitControlsJs.size() +
               base64.size() + title.size() + settings.size());
  const std::string_view text = parts.Template;
  size_t from = 0;
  [[maybe_unused]] size_t filled = 0;
  while (from < text.size()) {
    const size_t open = text.find(PlaceholderMark, from);
    if (open == std::string_view::npos) break;
    const size_t close = text.find(PlaceholderMark, open + PlaceholderMark.size());
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + PlaceholderMark.size(), close - open - PlaceholderMark.size());
    const std::string_view* fill = nullptr;
    for (const auto& [placeholder, value] : fills) {
      if (placeholder == name) fill = &value;
    }
    if (fill == nullptr) {
      // Not a placeholder: the text goes out as it is.
      page.insert(page.end(), text.begin() + static_cast<std::ptrdiff_t>(from),
                  text.begin() + static_cast<std::ptrdiff_t>(open + PlaceholderMark.size()));
      // Only the opening mark is passed, because the mark that seemed to close the unknown name
      // may open a real one. In @@x@@TITLE@@ the first name is x; the scan resumes at 2, finds
      // marks at 3 and 10, and fills TITLE.
      from = open + PlaceholderMark.size();
      continue;
    }
    page.insert(page.end(), text.begin() + static_cast<std::ptrdiff_t>(from),
                text.begin() + static_cast<std::ptrdiff_t>(open));
    page.insert(page.end(), fill->begin(), fill->end());
    ++filled;
    from = close + PlaceholderMark.size();
  }
  // The rest after the last pair of marks, including a mark without a partner; empty when the
  // template ends with a placeholder.
  page.insert(page.end(), text.begin() + static_cast<std::ptrdiff_t>(from), text.end());
  // The build checks that the template holds every placeholder once.
  assert(filled == fills.size());
  return page;
}
