#pragma once

#include <QColor>

#include <optional>

#include "app/Theme.h"
#include "app/views/kit/Surface.h"
#include "core/model/OfficialRadarSnapshot.h"

class QVBoxLayout;
class QVariantAnimation;

namespace meterly {

class CapsuleBar;
class HoverButton;
class LoadingRow;
class PillLabel;
class SymbolIcon;
class TextLabel;

// What the radar card is drawn from.
struct RadarCardInput {
  Vendor vendor = Vendor::gpt;
  std::optional<OfficialRadarSnapshot> radar;  // absent until the first fetch for the vendor
  bool highlighted = false;
  Theme theme;
};

// One labelled reset chance: the label, the rounded percent and a bar of that share.
class ProbabilityBar : public QWidget {
  Q_OBJECT

 public:
  explicit ProbabilityBar(QWidget* parent = nullptr);
  ProbabilityBar(const QString& label, double percent, const Theme& theme,
                 QWidget* parent = nullptr);

  void setInput(const QString& label, double percent, const Theme& theme);

 private:
  TextLabel* label_;
  TextLabel* value_;
  CapsuleBar* bar_;
};

// The reset-radar card of one vendor: verdict badge, reset chances as bars, the last and the
// predicted reset (redrawn every 60 s), the signal note, the official status and the source.
class OfficialRadarCard : public Surface {
  Q_OBJECT

 public:
  explicit OfficialRadarCard(QWidget* parent = nullptr);
  OfficialRadarCard(Vendor vendor, const std::optional<OfficialRadarSnapshot>& radar,
                    bool highlighted, const Theme& theme, QWidget* parent = nullptr);

  void setInput(const RadarCardInput& input);
  const RadarCardInput& input() const { return input_; }

  static QColor levelColor(RadarLevel level, const Theme& theme);
  static QColor probabilityColor(double percent, const Theme& theme);  // clamped first
  static QColor statusDotColor(const OfficialServiceStatus& status, const Theme& theme);
  // The card's outline: the info colour, 1.8 wide, while highlighted. The highlight comes on at
  // once and goes out in a 0.35-s ease-out.
  static SurfaceLook outlineLook(bool highlighted, const Theme& theme);
  static constexpr int highlightFadeMs = 350;

  QString lastResetText() const;
  QString nextResetText() const;
  PillLabel* badge() const { return badge_; }

 private:
  // The parts, made once in this order.
  void buildHeader(QVBoxLayout* stack);
  void buildLoadingRow(QVBoxLayout* stack);
  void buildChances(QVBoxLayout* stack);
  void buildTimes(QVBoxLayout* stack);
  void buildStatusBlock(QVBoxLayout* stack);
  void buildSourceRow(QVBoxLayout* stack);
  // Each part shown from the input.
  void showHeader();
  void showChances();
  void showTimes();
  void showStatus();
  void showSource();
  void redrawTimes();
  void showOutline(bool wasHighlighted);

  RadarCardInput input_;
  QVariantAnimation* fade_;
  // Header and loading row.
  SymbolIcon* icon_ = nullptr;
  TextLabel* title_ = nullptr;
  PillLabel* badge_ = nullptr;
  LoadingRow* loading_ = nullptr;
  // Snapshot rows.
  TextLabel* error_ = nullptr;
  QWidget* chances_ = nullptr;
  ProbabilityBar* shortBar_ = nullptr;
  ProbabilityBar* bar24h_ = nullptr;
  ProbabilityBar* bar48h_ = nullptr;
  QWidget* lastResetRow_ = nullptr;
  TextLabel* lastResetCaption_ = nullptr;
  TextLabel* lastReset_ = nullptr;
  QWidget* nextResetRow_ = nullptr;
  TextLabel* nextResetCaption_ = nullptr;
  TextLabel* nextReset_ = nullptr;
  TextLabel* signalNote_ = nullptr;
  Surface* status_ = nullptr;
  Surface* statusDot_ = nullptr;
  TextLabel* statusSummary_ = nullptr;
  HoverButton* statusPage_ = nullptr;
  TextLabel* statusPageText_ = nullptr;
  TextLabel* incident_ = nullptr;
  TextLabel* components_ = nullptr;
  QWidget* source_ = nullptr;
  HoverButton* sourceLink_ = nullptr;
  TextLabel* sourceText_ = nullptr;
};

}  // namespace meterly
