/*
 * Replaces the desktop clipboard's content with plain text through the application's QClipboard,
 * and does nothing when there is none.
 */
#include "app/platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace meterly::Clipboard {

void copyText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  clipboard->clear(QClipboard::Clipboard);
  clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

}  // namespace meterly::Clipboard
