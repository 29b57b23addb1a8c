// The product's addresses, fixed in the build: the support e-mail address (the privacy
// policy's contact line names it, and the windows that offer support link it), the web site
// and the community invite (the About pop-up opens both; the main window falls back to the
// same invite when it cannot fetch its own).
#pragma once

namespace vorlix {

inline constexpr char SUPPORT_EMAIL[] = "support@vorlix.example";
inline constexpr char WEBSITE_URL[] = "https://vorlix.example";
inline constexpr char COMMUNITY_INVITE_URL[] = "https://vorlix.example/community";

}  // namespace vorlix
