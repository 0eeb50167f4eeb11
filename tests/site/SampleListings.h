// SampleListings: a listing with every field the site writers use, shared by their tests.
#pragma once

#include "directory/Listing.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {

/// Every field filled: a NAME outside ASCII ("Zoë"), a Description with CR LF and a euro sign,
/// Keywords with a tab and a character outside Windows-1252, a picture with its link, a URL.
inline Listing FullListing() {
    return MakeListing({{FILENO, "000123"},
                        {NATLORGCOD, "CAT01"},
                        {NAME, "Zo\xC3\xAB's Pizza"},
                        {CONTACT, "Ann Lee"},
                        {ADDRESS1, "12 Main St"},
                        {ADDRESS2, "Suite 4"},
                        {CITY, "Rome"},
                        {STATE, "GA"},
                        {ZIP, "30161"},
                        {DP, "DP9"},
                        {CARID, "C7"},
                        {DAYNO, "706-555-0101"},
                        {FAXNO, "706-555-0102"},
                        {NIGHTNO, "706-555-0103"},
                        {EMAIL, "ann@zoe.example"},
                        {GRAPHICS, "logo.gif"},
                        {GRAP_LINK, "http://zoe.example/"},
                        {Description,
                         "Pizza\r\nand pasta \xE2\x82\xAC"
                         "5"},
                        {Keywords, "pizza\tpasta \xE6\x97\xA5"},
                        {URL, "http://zoe.example/page.htm"}});
}

}  // namespace porvik::test
