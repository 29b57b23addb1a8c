// The product's support e-mail address: the privacy policy's contact line names it, and the
// windows that offer support link it.
#pragma once

namespace vorlix {

inline constexpr char SUPPORT_EMAIL[] = "support@vorlix.example";

}  // namespace vorlix
