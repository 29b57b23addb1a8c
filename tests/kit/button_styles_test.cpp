// The flat buttons' style sheets, byte for byte as the dialogs wrote them out before they
// shared the builder.
#include "kit/button_styles.h"

#include <gtest/gtest.h>

using vorlix::kit::accent_button_qss;
using vorlix::kit::dark_button_qss;

TEST(ButtonStyles, AccentAndDarkButtonsByLook) {
  struct Case {
    QString got;
    const char* want;
  };
  const Case cases[] = {
      {accent_button_qss({}),
       "QPushButton { background: #39FF14; color: #000; border: none; border-radius: 5px; font-size: 11px; "
       "font-weight: bold; }QPushButton:hover { background: #50ff30; }QPushButton:pressed { background: #28cc0e; }"},
      {accent_button_qss({.radius = 6,
                          .padding = QStringLiteral("0px 20px"),
                          .pressed_extra = QStringLiteral("padding-top: 2px;"),
                          .with_disabled = true}),
       "QPushButton { background: #39FF14; color: #000; border: none; border-radius: 6px; padding: 0px 20px; "
       "font-size: 11px; font-weight: bold; }QPushButton:hover { background: #50ff30; }QPushButton:pressed { "
       "background: #28cc0e; padding-top: 2px; }QPushButton:disabled { background: #1f3a18; color: #4b6b43; }"},
      {accent_button_qss({.pressed_extra = QStringLiteral("padding: 9px 20px 7px 20px;"), .line_breaks = true}),
       "QPushButton { background: #39FF14; color: #000; border: none; border-radius: 5px; font-size: 11px; "
       "font-weight: bold; }\nQPushButton:hover { background: #50ff30; }\nQPushButton:pressed { background: "
       "#28cc0e; padding: 9px 20px 7px 20px; }"},
      {dark_button_qss({.radius = 6, .padding = QStringLiteral("0px 20px"), .with_disabled = true},
                       QStringLiteral("#a0a0a0")),
       "QPushButton { background: #1a1a1a; color: #a0a0a0; border: 1px solid #2a2a2a; border-radius: 6px; padding: "
       "0px 20px; font-size: 11px; font-weight: bold; }QPushButton:hover { background: #222; color: #e8e8e8; "
       "border-color: #3a3a3a; }QPushButton:pressed { background: #111; }QPushButton:disabled { color: #444; "
       "border-color: #1e1e1e; }"},
      {dark_button_qss({.padding = QStringLiteral("8px 16px"), .line_breaks = true}, QStringLiteral("#a0a0a0")),
       "QPushButton { background: #1a1a1a; color: #a0a0a0; border: 1px solid #2a2a2a; border-radius: 5px; padding: "
       "8px 16px; font-size: 11px; font-weight: bold; }\nQPushButton:hover { background: #222; color: #e8e8e8; "
       "border-color: #3a3a3a; }\nQPushButton:pressed { background: #111; }"},
      // Without a text colour: the palette's secondary text.
      {dark_button_qss({.padding = QStringLiteral("8px 20px"),
                        .pressed_extra = QStringLiteral("padding: 9px 20px 7px 20px;"),
                        .line_breaks = true}),
       "QPushButton { background: #1a1a1a; color: #b0b0b0; border: 1px solid #2a2a2a; border-radius: 5px; padding: "
       "8px 20px; font-size: 11px; font-weight: bold; }\nQPushButton:hover { background: #222; color: #e8e8e8; "
       "border-color: #3a3a3a; }\nQPushButton:pressed { background: #111; padding: 9px 20px 7px 20px; }"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, QString::fromLatin1(c.want));
}
