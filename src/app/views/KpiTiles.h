#pragma once

#include <QColor>
#include <QString>

#include <functional>

#include "app/Theme.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Surface.h"

namespace meterly {

class SymbolIcon;
class TextLabel;

// What a KPI tile shows.
struct KpiTileContent {
  QString title;
  QString value;
  QColor valueColor;
  QString subtitle;

  bool operator==(const KpiTileContent&) const = default;
};

// A plain KPI tile of a usage card: title, a big figure and a one-line note.
class KpiTile : public Surface {
  Q_OBJECT

 public:
  KpiTile(const KpiTileContent& content, const Theme& theme, QWidget* parent = nullptr);
  const KpiTileContent& content() const { return content_; }

 private:
  KpiTileContent content_;
};

// The clickable tile of today's tokens: a plain tile with a "详情" hint that lights up in the
// accent colour under the pointer and opens the token detail page when clicked.
class ClickableTokenKpiTile : public HoverButton {
  Q_OBJECT

 public:
  ClickableTokenKpiTile(const KpiTileContent& content, const QColor& accent, const Theme& theme,
                        std::function<void()> onTap, QWidget* parent = nullptr);
  const KpiTileContent& content() const { return content_; }
  QColor hintColor() const;

 private:
  void restyle();

  KpiTileContent content_;
  QColor accent_;
  Theme theme_;
  TextLabel* hint_ = nullptr;
  SymbolIcon* chevron_ = nullptr;
};

}  // namespace meterly
