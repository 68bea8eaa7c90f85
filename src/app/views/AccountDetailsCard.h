#pragma once

#include <QColor>
#include <QWidget>

#include <memory>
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
template <typename Row>
class RowList;

// One dated expiry: label, date, time left in a capsule, and for an expired membership a
// renewal button. Redrawn every 60 s, so it turns amber and red while the panel stays open.
class ExpiryRow : public Surface {
  Q_OBJECT

 public:
  explicit ExpiryRow(QWidget* parent = nullptr);
  ExpiryRow(const ExpiryInfo& info, const Theme& theme, const std::string& renewURL,
            QWidget* parent = nullptr);

  void setInput(const ExpiryInfo& info, const Theme& theme, const std::string& renewURL);

  // Red once passed, amber when near, blue otherwise.
  static QColor color(const Fmt::ExpiryDisplay& display, const Theme& theme);
  static bool isPlan(ExpiryKind kind) { return kind != ExpiryKind::token; }

  QColor currentColor() const { return color_; }
  bool showsRenewButton() const;
  HoverButton* renewButton() const { return renew_; }

 signals:
  void renewClicked();

 private:
  void redraw();

  ExpiryInfo info_;
  Theme theme_;
  QColor color_;
  SymbolIcon* icon_;
  TextLabel* label_;
  TextLabel* date_;
  PillLabel* remaining_;
  HoverButton* renew_;
  TextLabel* renewText_;
};

// What the account card is drawn from.
struct AccountCardInput {
  Vendor vendor = Vendor::gpt;
  std::vector<ProviderSnapshot> snapshots;  // in the vendor's kind order
  Theme theme;
  std::string renewURL;
};

class AccountSection;

// The card "账号与有效期": for each snapshot its headline, its expiry rows and its account notes.
class AccountDetailsCard : public Surface {
  Q_OBJECT

 public:
  explicit AccountDetailsCard(QWidget* parent = nullptr);
  AccountDetailsCard(Vendor vendor, const std::vector<ProviderSnapshot>& snapshots,
                     const Theme& theme, const std::string& renewURL, QWidget* parent = nullptr);
  ~AccountDetailsCard() override;

  void setInput(const AccountCardInput& input);
  const AccountCardInput& input() const { return input_; }

  // The caption of a source's headline ("当前账号", "API 周期").
  static QString headlineLabel(ProviderKind kind);

 private:
  AccountCardInput input_;
  SymbolIcon* icon_;
  TextLabel* title_;
  std::unique_ptr<RowList<AccountSection>> sections_;
};

// The look of a card of the main page.
SurfaceLook cardLook(const Theme& theme);
// The look of a row inside a card: radius 7 on the quiet fill.
SurfaceLook insetRowLook(const Theme& theme);

}  // namespace meterly
