#pragma once

#include <QColor>
#include <QString>

#include <optional>

#include "app/Theme.h"
#include "app/views/diagnostics/DiagnosisStyle.h"
#include "app/views/kit/Surface.h"
#include "core/probe/LiveProbeResult.h"

namespace meterly {

class AdviceLine;
class CodeSpanLabel;
class PillLabel;
class Spinner;
class SummaryChip;
class SymbolIcon;
class TextLabel;

// What the live probe card is drawn from.
struct LiveProbeCardInput {
  Vendor vendor = Vendor::gpt;
  std::optional<LiveProbeResult> result;  // the vendor's last finished probe
  bool running = false;                   // a probe of the vendor runs
  Theme theme;
};

// The card that runs the live reasoning probe on demand and shows its last result. Idle (no
// result, not running): what the probe does, naming the vendor's tool; running: a spinner and
// what runs; result: the grade, the answers and the explanation. The accent is the colour of the
// last result (also while a new probe runs), the info colour before the first.
class LiveProbeCard : public Surface {
  Q_OBJECT

 public:
  enum class State { idle, running, result };

  explicit LiveProbeCard(QWidget* parent = nullptr);

  void setInput(const LiveProbeCardInput& input);
  const LiveProbeCardInput& input() const { return input_; }

  static State state(const LiveProbeCardInput& input);
  static QColor accent(const LiveProbeCardInput& input);
  // The status's colour, symbol and whether its box is tinted in that colour.
  static QColor statusColor(LiveProbeStatus status, const Theme& theme);
  static QString statusIcon(LiveProbeStatus status);
  static bool isRaised(LiveProbeStatus status);

  LabelButton* button() const { return button_; }

 signals:
  void probeClicked();

 private:
  // The parts of the card, made once: the title line, the running line, the result box.
  QWidget* makeHeader();
  Surface* makeRunning();
  Surface* makeResult();
  void showResult(const LiveProbeResult& result, const Theme& theme);
  void showButton(const QColor& accent, const Theme& theme);

  LiveProbeCardInput input_;
  SymbolIcon* flask_;
  TextLabel* title_;
  PillLabel* tag_;
  Surface* running_;
  Spinner* spinner_;
  CodeSpanLabel* runningText_;
  TextLabel* runningNote_;
  CodeSpanLabel* idleText_;
  Surface* result_;
  SymbolIcon* statusIcon_;
  TextLabel* headline_;
  TextLabel* elapsed_;
  SummaryChip* expectedChip_;
  SummaryChip* answerChip_;
  SummaryChip* thirdChip_;
  TextLabel* detail_;
  AdviceLine* advice_;
  LabelButton* button_;
};

}  // namespace meterly
