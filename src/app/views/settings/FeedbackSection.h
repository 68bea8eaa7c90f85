#pragma once

#include <QWidget>

#include <string>

#include "app/Theme.h"
#include "app/views/kit/SymbolTextButton.h"

namespace meterly {

class CopiedMark;
class TextLabel;

// "给开发者提意见": the maker's feedback address, a new mail to it, or the address copied to the
// clipboard with a mark until 1.5 s after the last copy. Without a configured address the row says so and offers no
// buttons.
class FeedbackSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int copiedMarkMs = 1500;

  explicit FeedbackSection(std::string address, QWidget* parent = nullptr);
  void setInput(const Theme& theme);
  void enter();

  bool copied() const { return copied_; }
  HoverButton* sendButton() const { return send_; }
  HoverButton* copyButton() const { return copy_; }

 private:
  void setCopied(bool copied);
  void showButtons();

  std::string address_;
  bool copied_ = false;
  CopiedMark* copiedMark_;
  Theme theme_;
  TextLabel* text_;
  QWidget* buttons_;
  SymbolTextButton* send_;
  SymbolTextButton* copy_;
};

}  // namespace meterly
