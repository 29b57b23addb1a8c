// The chat-presence dialog's header: the pop-up kit's animated logo, kicker and title,
// painted over a 176-px band with no background of its own.
#pragma once

#include <QWidget>

namespace vorlix::discord_presence_dialog::detail {

class DiscordPresenceHeader : public QWidget {
 public:
  explicit DiscordPresenceHeader(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vorlix::discord_presence_dialog::detail
