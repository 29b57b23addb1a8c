// The agreement gate on each tab, its decline confirmation over it, both agreement viewers
// and the gradient label.
#include <memory>

#include <QApplication>

#include "dialogs/documents/document_view.h"
#include "dialogs/documents/eula_dialog.h"
#include "dialogs/documents/eula_privacy_accept_dialog.h"
#include "dialogs/documents/privacy_policy_dialog.h"
#include "screenshots/shots.h"

namespace accept = vorlix::eula_privacy_accept_dialog;
namespace df = vorlix::document_files;
using namespace vorlix::screenshots;

namespace {

// Given to the gate as its data folder; the path is meant not to exist, so the pictures do not
// depend on anybody's stored data.
const std::filesystem::path kNoData = "/nonexistent";

// The page number picks the tab: the entries below use 0 for the licence and 1 for the privacy
// policy.
QImage gate(int page, bool first_run) {
  accept::EulaPrivacyAcceptDialog dlg(kNoData, nullptr, first_run);
  dlg._show_page(page);
  return render_window(&dlg);
}

// The confirmation as "Decline" opens it: a glass dialog over the gate.
QImage confirmation() {
  // The gate has to outlive the rendering, as it is the window underneath. release() gives up the
  // smart pointer's hold, so the confirmation is not destroyed before over_parent gets it.
  auto gate_dlg = std::make_unique<accept::EulaPrivacyAcceptDialog>(kNoData);
  auto* confirm = accept::detail::decline_confirmation(gate_dlg.get()).release();
  return over_parent(gate_dlg.get(), confirm);
}

QImage viewer(bool privacy) {
  const df::ViewerTexts texts =
      privacy ? df::ViewerTexts{"Vorlix - Privacy Policy", "Privacy Policy", "How Vorlix handles your data.", true}
              : df::ViewerTexts{"Vorlix - License Agreement", "License Agreement",
                                "Vorlix End-User License Agreement.", false};
  // Chosen by the same flag as the titles above; the two must stay in step, or a heading would
  // stand over the other document.
  const QString text = privacy ? vorlix::privacy_policy_dialog::get_privacy_policy_text()
                               : vorlix::eula_dialog::get_eula_text();
  std::unique_ptr<vorlix::popup_kit::SheetDialog> dlg(df::build_viewer(texts, df::split_sections(text)));
  return render_window(dlg.get());
}

QImage gradient_label() {
  vorlix::eula_dialog::GradientLabel label(QStringLiteral("END-USER LICENSE AGREEMENT"));
  QFont f(QStringLiteral("Segoe UI"));
  f.setPointSize(18);
  f.setBold(true);
  label.setFont(f);
  return on_plate(&label);
}

// Constructed before main, when no QApplication exists yet, so the entries hand over functions and
// build no widget themselves.
const Register agreement_shots([](const Register::Add& add) {
  add("agreement_gate_licence", [] { return gate(0, true); });
  add("agreement_gate_privacy_update", [] { return gate(1, false); });
  add("agreement_decline_confirmation", [] { return confirmation(); });
  add("eula_viewer", [] { return viewer(false); });
  add("privacy_policy_viewer", [] { return viewer(true); });
  add("gradient_label", [] { return gradient_label(); });
});

}  // namespace
