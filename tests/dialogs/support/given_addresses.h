// The program's web addresses as a test wants them: every one given (as a distributor's build
// gives them), or none (the default build); the build's own come back when it goes.
#pragma once

#include "dialogs/web_addresses.h"

namespace vorlix::testing {

inline web_addresses::Addresses every_address() {
  web_addresses::Addresses a;
  a.website = QStringLiteral("https://vorlix.test");
  a.support_email = QStringLiteral("support@vorlix.test");
  a.community = QStringLiteral("https://chat.vorlix.test/invite");
  a.community_file = QStringLiteral("https://vorlix.test/invite.txt");
  a.instagram = QStringLiteral("https://pictures.vorlix.test/vorlix");
  a.tiktok = QStringLiteral("https://clips.vorlix.test/@vorlix");
  a.x = QStringLiteral("https://posts.vorlix.test/vorlix");
  a.youtube = QStringLiteral("https://videos.vorlix.test/@vorlix");
  a.cable_guide = QStringLiteral("https://vorlix.test/guide#virtual-cables");
  a.setup_video = QStringLiteral("https://videos.vorlix.test/setup?t=");
  a.version_manifest = QStringLiteral("https://updates.vorlix.test/version.json");
  return a;
}

class GivenAddresses {
 public:
  explicit GivenAddresses(web_addresses::Addresses a = every_address()) : addresses(std::move(a)) {
    web_addresses::set_for_testing(addresses);
  }
  ~GivenAddresses() { web_addresses::set_for_testing(std::nullopt); }
  GivenAddresses(const GivenAddresses&) = delete;
  GivenAddresses& operator=(const GivenAddresses&) = delete;

  const web_addresses::Addresses addresses;
};

// The default build: no address at all.
struct NoAddresses : GivenAddresses {
  NoAddresses() : GivenAddresses(web_addresses::Addresses{}) {}
};

}  // namespace vorlix::testing
