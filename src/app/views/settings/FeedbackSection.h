#pragma once

#include <QWidget>

#include <string>

#include "app/Theme.h"

namespace meterly {

class HoverButton;
class SymbolIcon;
class TextLabel;

// "给开发者提意见": the maker's feedback address, a new mail to it, or the address copied to the
// clipboard with a mark for 1.5 s. Without a configured address the row says so and offers no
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

  std::string address_;
  bool copied_ = false;
  TextLabel* text_;
  QWidget* buttons_;
  HoverButton* send_;
  SymbolIcon* sendIcon_;
  TextLabel* sendText_;
  HoverButton* copy_;
  SymbolIcon* copyIcon_;
  TextLabel* copyText_;
};

}  // namespace meterly
