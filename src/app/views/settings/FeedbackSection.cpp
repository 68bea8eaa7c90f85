#include "app/views/settings/FeedbackSection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "app/TrackedLinks.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/settings/SettingsControls.h"
#include "app/views/settings/SettingsRules.h"

namespace meterly {

FeedbackSection::FeedbackSection(std::string address, QWidget* parent)
    : QWidget(parent), address_(std::move(address)) {
  auto* stack = vstack(this, 8);
  const bool configured = SettingsRules::feedbackMailto(address_).has_value();
  text_ = (new TextLabel(configured ? QStringLiteral("遇到问题或有功能建议，欢迎发邮件联系：") + qs(address_)
                                    : QStringLiteral("遇到问题或有功能建议，欢迎联系开发者。此版本未配置反馈邮箱。"),
                         panelFont(11), {}))
              ->wrapping();
  text_->setObjectName("text");
  stack->addWidget(text_);

  QHBoxLayout* line = nullptr;
  buttons_ = row(6, &line);
  buttons_->setObjectName("buttons");
  buttons_->setVisible(configured);
  stack->addWidget(buttons_);

  sendIcon_ = new SymbolIcon(QStringLiteral("envelope.fill"), 10.5, {});
  sendText_ = (new TextLabel(QStringLiteral("发送邮件"), panelFont(11.5, Weight::semibold), {}))->oneLine();
  send_ = symbolTextButton(sendIcon_, sendText_, 4, 0, 5);
  send_->setObjectName("sendMail");
  line->addWidget(send_, 1);

  copyIcon_ = new SymbolIcon(QStringLiteral("doc.on.doc"), 10, {});
  copyText_ = (new TextLabel(QStringLiteral("复制邮箱"), panelFont(11.5, Weight::medium), {}))->oneLine();
  copyText_->setObjectName("text");
  copy_ = symbolTextButton(copyIcon_, copyText_, 3, 10, 5);
  copy_->setObjectName("copyMail");
  copy_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  line->addWidget(copy_);

  connect(send_, &QAbstractButton::clicked, this, [this] {
    if (const auto mailto = SettingsRules::feedbackMailto(address_)) openMailDraft(*mailto);
  });
  connect(copy_, &QAbstractButton::clicked, this, [this] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(qs(address_));
    setCopied(true);
    // Each copy ends its own mark: a second copy does not make the first one last longer.
    auto* reset = new QTimer(this);
    reset->setObjectName("copiedReset");
    reset->setSingleShot(true);
    connect(reset, &QTimer::timeout, this, [this, reset] {
      reset->deleteLater();
      setCopied(false);
    });
    reset->start(copiedMarkMs);
  });
}

void FeedbackSection::enter() {
  // The marks of the page as it was shown before end with it.
  for (QTimer* reset : findChildren<QTimer*>(QStringLiteral("copiedReset"), Qt::FindDirectChildrenOnly)) {
    reset->stop();
    reset->deleteLater();
  }
  setCopied(false);
}

void FeedbackSection::setCopied(bool copied) {
  copied_ = copied;
  copyIcon_->setName(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
  copyText_->setText(copied ? QStringLiteral("已复制") : QStringLiteral("复制邮箱"));
}

void FeedbackSection::setInput(const Theme& theme) {
  text_->setColor(theme.textSecondary());
  send_->setLook(SurfaceLook{theme.ctaBlue(), Qt::transparent, 0, 6});
  sendIcon_->setColor(theme.white());
  sendText_->setColor(theme.white());
  copy_->setLook(SurfaceLook{theme.quietFill(), theme.hairline(), 1, 6});
  copyIcon_->setColor(theme.textPrimary());
  copyText_->setColor(theme.textPrimary());
}

}  // namespace meterly
