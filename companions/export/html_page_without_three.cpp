// Built in place of the page's parts when libjs-three was missing at
// configure time: this tervolk-export writes no .html pages.
#include "companions/export/html_page.h"

bool BuiltInPageParts(HtmlPageParts& /*parts*/) { return false; }
