/*
 * Holds a constant height and passes each repaint to the shared pop-up kit, storing nothing
 * itself.
 */
#include "dialogs/presence/discord_presence_header.h"

#include "kit/popup_kit.h"

namespace vorlix::discord_presence_dialog::detail {

// Only the height is pinned; the width can still change.
DiscordPresenceHeader::DiscordPresenceHeader(QWidget* parent) : QWidget(parent) { setFixedHeight(176); }

void DiscordPresenceHeader::paintEvent(QPaintEvent*) {
  popup_kit::paint_header(this, QStringLiteral("Preferences"), QStringLiteral("Discord Rich Presence"));
}

}  // namespace vorlix::discord_presence_dialog::detail
