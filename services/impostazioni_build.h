#pragma once
// Settings of the build, chosen when the program is configured
// (UPDATE_URL, SITE_URL and CONTACT_EMAIL in the CMake cache).
#include <string_view>

namespace zomirel {

// The version file on the product's web site, fetched once per start.
inline constexpr std::string_view UPDATE_URL = ZOMIREL_UPDATE_URL;
// The product's web site: the footer link and the update badge's fallback.
inline constexpr std::string_view SITE_URL = ZOMIREL_SITE_URL;
// The maker's contact address, for the suggestions link.
inline constexpr std::string_view CONTACT_EMAIL = ZOMIREL_CONTACT_EMAIL;

}  // namespace zomirel
