#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

#include "app/Theme.h"
#include "app/views/diagnostics/DiagnosisStyle.h"
#include "app/views/kit/Surface.h"
#include "core/diagnosis/DiagnosticReport.h"
#include "core/probe/LiveProbeResult.h"

namespace meterly {

class CopiedMark;
class SummaryChip;
class SymbolIcon;
class TextLabel;

// The score as a ring: a track and, from the top clockwise, an arc of score/100 of the circle
// in the verdict colour, with the score and "分" in its middle. The number's glyphs (not its
// line box) are centred in the ring, so three digits keep clear of the stroke; "分" stands
// under them.
class ScoreRing : public QWidget {
  Q_OBJECT

 public:
  static constexpr int side = 52;

  explicit ScoreRing(QWidget* parent = nullptr);
  void setInput(int score, const QColor& color, const Theme& theme);

  // The share of the circle the arc covers: the score held within 0...100, over 100.
  static double fraction(int score);
  double fraction() const { return fraction_; }
  QColor arcColor() const { return color_; }
  QColor trackColor() const { return track_; }
  // The radius of the ring's inner edge, and the box of the number's glyphs as placed.
  static double innerRadius();
  QRectF scoreGlyphBox() const { return scoreGlyphs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void placeLabels();

  double fraction_ = 0;
  QRectF scoreGlyphs_;
  QColor color_;
  QColor track_;
  TextLabel* score_;
  TextLabel* unit_;
};

// What the hero card is drawn from.
struct HeroCardInput {
  DiagnosticReport report;
  std::optional<LiveProbeResult> probe;  // the vendor's latest finished probe, for the copy
  bool busy = false;                     // the vendor's diagnosis is running
  Theme theme;
};

// The first card of a report: score ring, verdict title with the check time, subtitle, the
// danger / warning / pass counts, and the re-run and copy buttons. The copy puts the report's
// plain text (with the probe's block) on the clipboard and says "已复制" for 1.6 s after the
// last click.
class DiagnosisHeroCard : public Surface {
  Q_OBJECT

 public:
  static constexpr int copiedMs = 1600;

  explicit DiagnosisHeroCard(QWidget* parent = nullptr);

  void setInput(const HeroCardInput& input);
  const HeroCardInput& input() const { return input_; }

  // Whether the copy feedback shows.
  bool isCopied() const;
  // Ends the copy feedback at once (a new vendor or a new visit of the page).
  void resetCopied();
  // The card's outline for a verdict: the verdict colour, faint when healthy.
  static SurfaceLook outlineLook(DiagnosticVerdictLevel level, const Theme& theme);

  ScoreRing* ring() const { return ring_; }
  LabelButton* rerunButton() const { return rerun_; }
  LabelButton* copyButton() const { return copy_; }

 signals:
  void rerunClicked();
  // After the text was put on the clipboard.
  void reportCopied();

 private:
  void copy();
  void showCopyState();
  void showRerunState();

  HeroCardInput input_;
  CopiedMark* copied_;
  ScoreRing* ring_;
  TextLabel* title_;
  TextLabel* time_;
  TextLabel* subtitle_;
  SummaryChip* dangerChip_;
  SummaryChip* warningChip_;
  SummaryChip* passChip_;
  LabelButton* rerun_;
  LabelButton* copy_;
};

}  // namespace meterly
