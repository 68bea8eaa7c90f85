/*
 * Builds the panel's content: a bold headline with the store's menu-bar text, a status line with
 * the refresh state, and a row with a refresh button and a quit button. update() rewrites both
 * labels and the refresh button's enabled state from the store; it runs once at construction and
 * again on every change, refresh-state and last-refresh signal of the store and on every settings
 * change.
 */
#include "app/PlaceholderPanel.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppSettings.h"
#include "app/PanelContent.h"
#include "app/UsageStore.h"

namespace meterly {

// The panel is handed to `parent` as its Qt parent, which owns it from then on.
QWidget* createPanelContent(UsageStore* store, AppSettings* settings, QWidget* parent) {
  return new PlaceholderPanel(store, settings, parent);
}

PlaceholderPanel::PlaceholderPanel(UsageStore* store, AppSettings* settings, QWidget* parent)
    : QWidget(parent),
      store_(store),
      headline_(new QLabel(this)),
      status_(new QLabel(this)),
      refreshButton_(new QPushButton(QStringLiteral("刷新"), this)) {
  setMinimumWidth(320);
  // Plain text, so the store's text is shown literally and never read as rich text.
  headline_->setTextFormat(Qt::PlainText);
  status_->setTextFormat(Qt::PlainText);
  QFont big = headline_->font();
  big.setPixelSize(22);
  big.setBold(true);
  headline_->setFont(big);

  auto* quit = new QPushButton(QStringLiteral("退出 Meterly"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(refreshButton_);
  buttons->addStretch();
  buttons->addWidget(quit);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);
  layout->addWidget(headline_);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  // The button starts the store's refresh directly; the store's isRefreshingChanged then reaches
  // update(), which disables the button while the refresh runs.
  connect(refreshButton_, &QPushButton::clicked, store, &UsageStore::refresh);
  connect(quit, &QPushButton::clicked, qApp, &QApplication::quit);
  connect(store, &UsageStore::changed, this, &PlaceholderPanel::update);
  connect(store, &UsageStore::isRefreshingChanged, this, &PlaceholderPanel::update);
  connect(store, &UsageStore::lastRefreshChanged, this, &PlaceholderPanel::update);
  connect(settings, &AppSettings::changed, this, &PlaceholderPanel::update);
  update();
}

QString PlaceholderPanel::headlineText() const { return headline_->text(); }

QString PlaceholderPanel::statusText() const { return status_->text(); }

void PlaceholderPanel::update() {
  // `store_` is a QPointer: once the store is destroyed it reads null and the labels keep their
  // last text.
  if (!store_) return;
  const std::string text = store_->menuBarText();
  headline_->setText(text.empty() ? QStringLiteral("Meterly") : QString::fromStdString(text));
  QString status;
  // Refreshing wins over a known last refresh, which wins over the never-refreshed text.
  if (store_->isRefreshing()) {
    status = QStringLiteral("正在刷新…");
  } else if (const auto last = store_->lastRefresh()) {
    // `seconds` is scaled to milliseconds and truncated, so 12.3456 s becomes 12345 ms; the time
    // is shown in local time on a 24-hour clock.
    const auto when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last->seconds * 1000));
    status = QStringLiteral("上次刷新 ") + when.toString(QStringLiteral("HH:mm:ss"));
  } else {
    status = QStringLiteral("尚未刷新");
  }
  status_->setText(status);
  refreshButton_->setEnabled(!store_->isRefreshing());
}

}  // namespace meterly
