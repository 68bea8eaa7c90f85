#pragma once

#include <functional>

#include "app/Theme.h"
#include "app/views/kit/Surface.h"
#include "core/update/UpdateInfo.h"

namespace meterly {

class HoverButton;

// The strip that announces a newer version: red and undismissable for a forced update, blue
// with a dismiss button otherwise.
class UpdateBannerView : public Surface {
  Q_OBJECT

 public:
  // Without `onDismiss` there is no dismiss button.
  UpdateBannerView(const UpdateInfo& info, const Theme& theme, std::function<void()> onDownload,
                   std::function<void()> onDismiss, QWidget* parent = nullptr);

  static QColor accent(bool force, const Theme& theme);
  static QColor buttonFill(bool force, const Theme& theme);
  static QString title(const UpdateInfo& info);

  HoverButton* downloadButton() const { return download_; }
  HoverButton* dismissButton() const { return dismiss_; }

 private:
  HoverButton* download_ = nullptr;
  HoverButton* dismiss_ = nullptr;
};

}  // namespace meterly
