/*
 * Serves the addresses from the build's macros or from a replacement set at run time. The helpers
 * below go through current(), so a replacement reaches them at once, and one mutex guards the
 * replacement.
 */
#include "dialogs/web_addresses.h"

#include <mutex>

#include <QUrl>

#include "dialogs/web_address_settings.h"

namespace vorlix::web_addresses {

namespace {

std::mutex& mu() {
  // Allocated once and not deleted, as is the replacement below, so both stay usable while other
  // static objects are destroyed at exit.
  static auto* m = new std::mutex;
  return *m;
}
std::optional<Addresses>& replaced() {
  static auto* r = new std::optional<Addresses>;
  return *r;
}

}  // namespace

Addresses built_in() {
  Addresses a;
  a.website = QStringLiteral(VORLIX_WEBSITE_URL);
  a.support_email = QStringLiteral(VORLIX_SUPPORT_EMAIL);
  a.community = QStringLiteral(VORLIX_COMMUNITY_URL);
  a.community_file = QStringLiteral(VORLIX_COMMUNITY_INVITE_FILE);
  a.instagram = QStringLiteral(VORLIX_INSTAGRAM_URL);
  a.tiktok = QStringLiteral(VORLIX_TIKTOK_URL);
  a.x = QStringLiteral(VORLIX_X_URL);
  a.youtube = QStringLiteral(VORLIX_YOUTUBE_URL);
  a.cable_guide = QStringLiteral(VORLIX_VB_AUDIO_URL);
  a.setup_video = QStringLiteral(VORLIX_SETUP_VIDEO);
  a.version_manifest = QStringLiteral(VORLIX_VERSION_URL);
  return a;
}

Addresses current() {
  std::lock_guard lk(mu());
  // Returns a copy made under the lock, so a later replacement does not disturb the caller.
  return replaced() ? *replaced() : built_in();
}

void set_for_testing(std::optional<Addresses> addresses) {
  std::lock_guard lk(mu());
  replaced() = std::move(addresses);
}

bool offers_update_check() { return !current().version_manifest.isEmpty(); }

QString website_domain() {
  const QString site = current().website;
  return site.isEmpty() ? QString() : QUrl(site).host();
}

QString setup_video_at(int second) {
  // The second is simply appended: an address ending in "?t=" and 90 give "?t=90".
  const QString video = current().setup_video;
  return video.isEmpty() ? QString() : video + QString::number(second);
}

}  // namespace vorlix::web_addresses
