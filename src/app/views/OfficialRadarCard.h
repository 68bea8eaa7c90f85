#pragma once

#include <QColor>

#include <optional>

#include "app/Theme.h"
#include "app/views/kit/Surface.h"
#include "core/model/OfficialRadarSnapshot.h"

namespace meterly {

class TextLabel;

// The reset-radar card of one vendor: verdict badge, reset chances as bars, the last and the
// predicted reset (redrawn every 60 s), the signal note, the official status and the source.
class OfficialRadarCard : public Surface {
  Q_OBJECT

 public:
  OfficialRadarCard(Vendor vendor, const std::optional<OfficialRadarSnapshot>& radar,
                    bool highlighted, const Theme& theme, QWidget* parent = nullptr);

  static QColor levelColor(RadarLevel level, const Theme& theme);
  static QColor probabilityColor(double percent, const Theme& theme);  // clamped first
  static QColor statusDotColor(const OfficialServiceStatus& status, const Theme& theme);
  // The card's outline: the info colour, 1.8 wide, while highlighted.
  static SurfaceLook outlineLook(bool highlighted, const Theme& theme);

  QString lastResetText() const;
  QString nextResetText() const;

 private:
  void redrawTimes();

  std::optional<OfficialRadarSnapshot> radar_;
  TextLabel* lastReset_ = nullptr;
  TextLabel* nextReset_ = nullptr;
};

// One labelled reset chance: the label, the rounded percent and a bar of that share.
class ProbabilityBar : public QWidget {
  Q_OBJECT

 public:
  ProbabilityBar(const QString& label, double percent, const Theme& theme,
                 QWidget* parent = nullptr);
};

}  // namespace meterly
