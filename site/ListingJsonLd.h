// ListingJsonLd: a listing as schema.org LocalBusiness in JSON-LD, the script element of the
// modern theme's page that search engines read.
#pragma once

#include <string>
#include <string_view>

#include "directory/Listing.h"
#include "files/OutputFile.h"

namespace porvik {

/// The address's scheme ("http", "mailto", ...) in lower case, or "" when it has none.
std::string AddressScheme(std::string_view address);

/// Whether a page may link to the address: a web page (http, https, or an address on this site
/// with no scheme) or, for `mail`, mailto: too. Any other scheme (javascript:, data:, ...) is
/// written as no link at all.
bool LinkableAddress(std::string_view address, bool mail = false);

/// Writes the script element: name (WEBSITE, else NAME), address (street from ADDRESS1 and
/// ADDRESS2, locality CITY, region STATE, postal code ZIP), telephone (DAYNO, else NIGHTNO),
/// faxNumber, email, url, image (GRAPHICS when a page would show it) and description (after
/// CleanText), each only when its field is present. url and image are made absolute under
/// `pageFolderUrl` (the address of the page's folder, "BASE/sites/") when they are relative
/// and it is not empty; both only when LinkableAddress. Every value is escaped by ScriptJsonValue.
void PutLocalBusinessScript(const Listing& listing, std::string_view pageFolderUrl,
                            OutputFile& file);

}  // namespace porvik
