#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/Theme.h"
#include "app/views/kit/Surface.h"
#include "core/model/ProviderSnapshot.h"
#include "core/util/Fmt.h"

namespace meterly {

class HoverButton;
class PillLabel;
class SymbolIcon;
class TextLabel;

// One dated expiry: label, date, time left in a capsule, and for an expired membership a
// renewal button. Redrawn every 60 s, so it turns amber and red while the panel stays open.
class ExpiryRow : public Surface {
  Q_OBJECT

 public:
  ExpiryRow(const ExpiryInfo& info, const Theme& theme, const std::string& renewURL,
            std::function<void()> onRenew, QWidget* parent = nullptr);

  // Red once passed, amber when near, blue otherwise.
  static QColor color(const Fmt::ExpiryDisplay& display, const Theme& theme);
  static bool isPlan(ExpiryKind kind) { return kind != ExpiryKind::token; }

  QColor currentColor() const { return color_; }
  bool showsRenewButton() const;

 private:
  void redraw();

  ExpiryInfo info_;
  Theme theme_;
  QColor color_;
  SymbolIcon* icon_ = nullptr;
  TextLabel* date_ = nullptr;
  PillLabel* remaining_ = nullptr;
  HoverButton* renew_ = nullptr;
};

// The card "账号与有效期": for each snapshot its headline, its expiry rows and its account notes.
class AccountDetailsCard : public Surface {
  Q_OBJECT

 public:
  AccountDetailsCard(Vendor vendor, const std::vector<ProviderSnapshot>& snapshots,
                     const Theme& theme, const std::string& renewURL, QWidget* parent = nullptr);

  // "API 周期" for the API source, "当前账号" for the others.
  static QString headlineLabel(ProviderKind kind);
};

// The look of a card of the main page.
SurfaceLook cardLook(const Theme& theme);
// The look of a row inside a card: radius 7 on the quiet fill.
SurfaceLook insetRowLook(const Theme& theme);

}  // namespace meterly
