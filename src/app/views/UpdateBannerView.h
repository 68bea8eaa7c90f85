#pragma once

#include "app/Theme.h"
#include "app/views/kit/Surface.h"
#include "core/update/UpdateInfo.h"

namespace meterly {

class HoverButton;
class SymbolIcon;
class TextLabel;

// The strip that announces a newer version: red and undismissable for a forced update, blue
// with a dismiss button otherwise.
class UpdateBannerView : public Surface {
  Q_OBJECT

 public:
  explicit UpdateBannerView(QWidget* parent = nullptr);
  UpdateBannerView(const UpdateInfo& info, const Theme& theme, QWidget* parent = nullptr);

  void setInput(const UpdateInfo& info, const Theme& theme);
  const UpdateInfo& info() const { return info_; }

  static QColor accent(bool force, const Theme& theme);
  static QColor buttonFill(bool force, const Theme& theme);
  static QString title(const UpdateInfo& info);
  // At most the first three lines of the release notes.
  static QString notesText(const std::string& notes);

  HoverButton* downloadButton() const { return download_; }
  // Hidden for a forced update.
  HoverButton* dismissButton() const { return dismiss_; }

 signals:
  void downloadClicked();
  void dismissClicked();

 private:
  UpdateInfo info_;
  SymbolIcon* icon_;
  TextLabel* title_;
  HoverButton* download_;
  TextLabel* downloadText_;
  SymbolIcon* downloadArrow_;
  HoverButton* dismiss_;
  SymbolIcon* dismissMark_;
  TextLabel* notes_;
};

}  // namespace meterly
