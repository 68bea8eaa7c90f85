/*
 * Builds the feedback section around one address: a wrapping text line and, only when
 * `SettingsRules::feedbackMailto` accepts the address, a row with a send button and a copy button.
 * Copying puts the address on the clipboard and starts `copiedMark_`, whose `changed` signal sets
 * `copied_` and relabels the copy button. `showButtons` draws both labels from `copied_` and
 * `theme_`, so it runs again after each change to either.
 */
#include "app/views/settings/FeedbackSection.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/TrackedLinks.h"
#include "app/views/kit/CopiedMark.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/SymbolTextButton.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/settings/SettingsRules.h"

namespace meterly {

FeedbackSection::FeedbackSection(std::string address, QWidget* parent)
    : QWidget(parent), address_(std::move(address)) {
  auto* stack = vstack(this, 8);
  // Whether an address is configured is decided once here; without one the buttons row stays
  // hidden for the section's life.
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

  send_ = new SymbolTextButton(10.5, panelFont(11.5, Weight::semibold), 0, 5, true, 4);
  send_->text()->oneLine();
  send_->setObjectName("sendMail");
  line->addWidget(send_, 1);

  copy_ = new SymbolTextButton(10, panelFont(11.5, Weight::medium), 10, 5, false, 3);
  copy_->text()->oneLine()->setObjectName("text");
  copy_->setObjectName("copyMail");
  line->addWidget(copy_);
  copiedMark_ = new CopiedMark(copiedMarkMs, this);
  connect(copiedMark_, &CopiedMark::changed, this, &FeedbackSection::setCopied);
  // This first draw uses the default theme until `setInput` runs.
  showButtons();

  connect(send_, &QAbstractButton::clicked, this, [this] {
    // The mail link is built again at click time; nothing opens when the address is not accepted.
    if (const auto mailto = SettingsRules::feedbackMailto(address_)) openMailDraft(*mailto);
  });
  connect(copy_, &QAbstractButton::clicked, this, [this] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(qs(address_));
    copiedMark_->mark();
  });
}

void FeedbackSection::enter() {
  // The mark of the page as it was shown before ends with it.
  copiedMark_->reset();
}

void FeedbackSection::setCopied(bool copied) {
  copied_ = copied;
  showButtons();
}

void FeedbackSection::showButtons() {
  send_->setLabel(QStringLiteral("envelope.fill"), QStringLiteral("发送邮件"), theme_.white());
  // The symbol and text swap together, giving a checkmark with "已复制" while the mark lasts.
  copy_->setLabel(copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                  copied_ ? QStringLiteral("已复制") : QStringLiteral("复制邮箱"),
                  theme_.textPrimary());
}

void FeedbackSection::setInput(const Theme& theme) {
  theme_ = theme;
  text_->setColor(theme.textSecondary());
  send_->setLook(SurfaceLook{theme.ctaBlue(), Qt::transparent, 0, 6});
  copy_->setLook(SurfaceLook{theme.quietFill(), theme.hairline(), 1, 6});
  showButtons();
}

}  // namespace meterly
