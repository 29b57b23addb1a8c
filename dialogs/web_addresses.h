// The product's web and mail addresses. Each is a build setting that is empty by default
// (README: "Web addresses"); where one is empty the program does not offer what would use it:
// no menu entry, button, link or check leads to an address that was never given.
#pragma once

#include <optional>

#include <QString>

namespace vorlix::web_addresses {

struct Addresses {
  QString website;          // the product web site
  QString support_email;    // the support mail address (no "mailto:")
  QString community;        // the community invite
  QString community_file;   // a one-line text file holding the current invite
  QString instagram;
  QString tiktok;
  QString x;
  QString youtube;
  QString cable_guide;      // a web page of the cable guide; empty: the guide built into the program
  QString setup_video;      // the setup video, ending in "?t=" (the start second is appended)
  QString version_manifest; // the update manifest
};

// The build's settings.
Addresses built_in();
// What the program uses now (the build's settings unless a test set others). Thread-safe.
Addresses current();
// Replaces the addresses (tests); nullopt restores the build's.
void set_for_testing(std::optional<Addresses> addresses);

// Whether the build names an update manifest: without one no update check is offered or run.
bool offers_update_check();

// The web site's host name ("" without a web site), for texts that name it.
QString website_domain();
// The setup video at `second`; "" without a video.
QString setup_video_at(int second);

}  // namespace vorlix::web_addresses
