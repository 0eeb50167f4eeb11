// ScriptMarkup: what in a field's HTML would run script in a visitor's browser or take the page
// over, read as a browser reads markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace porvik {

/// What in `value`, read as HTML, would run script or take over the page it is written into:
/// a script, iframe, object, embed, base, meta or form element; an on...= attribute in a tag;
/// an href, src, action or formaction address that AddressSchemeRefusal refuses. A tag left
/// open at the end counts too (the page's next ">" closes it). One text for each, in order;
/// empty when there is none.
std::vector<std::string> ScriptMarkupIn(std::string_view value);

/// Why `address`, written into an href or src attribute, may run script: its scheme (read as a
/// browser does, character references decoded and tabs and line breaks dropped) is not http,
/// https or mailto. "" for those and for a relative address.
std::string AddressSchemeRefusal(std::string_view address);

}  // namespace porvik
