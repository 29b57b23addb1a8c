// Answers the next save-file dialog as a user would: the name typed into its box, or Cancel.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QString>
#include <QTimer>
#include "app/support/test_scope.h"

namespace vorlix::testing {

// Answers the next save dialog with `path` (empty: cancels it) once it is open. The name is
// typed in: selecting an existing file would wait for the folder's listing. A file that
// exists is replaced without the dialog's question.
inline void answer_save_dialog(const QString& path) {
  auto* poll = new QTimer(vorlix::testing::test_scope());  // ends with the test
  QObject::connect(poll, &QTimer::timeout, [poll, path] {
    QFileDialog* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) dialog = d;
    if (!dialog) return;
    poll->deleteLater();
    poll->stop();
    if (path.isEmpty()) return dialog->reject();
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    const QFileInfo info(path);
    dialog->setDirectory(info.absolutePath());
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(info.fileName());
    QMetaObject::invokeMethod(dialog, "accept");
  });
  poll->start(20);
}

}  // namespace vorlix::testing
