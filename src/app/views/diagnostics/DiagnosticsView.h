#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

#include "app/Theme.h"
#include "app/views/PanelPageView.h"
#include "app/views/kit/LoadingCard.h"
#include "core/diagnosis/DiagnosticReport.h"
#include "core/probe/LiveProbeResult.h"

namespace meterly {

class DiagnosisCategoryCard;
class DiagnosisHeroCard;
class LiveProbeCard;
class TextLabel;
class UsageStore;

// What the diagnostics page is drawn from: one vendor's state in the store.
struct DiagnosticsInput {
  Vendor vendor = Vendor::gpt;
  std::optional<DiagnosticReport> report;  // the vendor's latest
  bool diagnosing = false;
  std::optional<LiveProbeResult> probe;  // the vendor's latest finished probe
  bool probing = false;
  Theme theme;

  bool operator==(const DiagnosticsInput&) const = default;
};

// The card shown while a vendor has no report yet.
class DiagnosisLoadingCard : public LoadingCard {
  Q_OBJECT

 public:
  explicit DiagnosisLoadingCard(QWidget* parent = nullptr);
  void setInput(Vendor vendor, const Theme& theme);
};

// The diagnostics page: with a report, the hero card, one card per category that has items
// (network, config, session, service), the live probe card and the footnote; without one, the
// loading card alone. A re-run keeps the previous report on screen until the new one comes.
class DiagnosticsView : public QWidget {
  Q_OBJECT

 public:
  explicit DiagnosticsView(QWidget* parent = nullptr);

  void setInput(const DiagnosticsInput& input);
  const DiagnosticsInput& input() const { return input_; }
  // Ends the copy feedback (a new visit of the page or another vendor).
  void resetFeedback();

  DiagnosisLoadingCard* loadingCard() const { return loading_; }
  DiagnosisHeroCard* heroCard() const { return hero_; }
  DiagnosisCategoryCard* categoryCard(DiagnosticCategory category) const;
  LiveProbeCard* probeCard() const { return probe_; }

 signals:
  void rerunClicked();
  void probeClicked();

 private:
  DiagnosticsInput input_;
  bool drawn_ = false;
  DiagnosisLoadingCard* loading_;
  DiagnosisHeroCard* hero_;
  std::map<DiagnosticCategory, DiagnosisCategoryCard*> categories_;
  LiveProbeCard* probe_;
  TextLabel* footnote_;
};

// The diagnostics page in the panel's stack: the store's diagnosis and probe of the active
// vendor. Coming on screen for a vendor that has no report and no run starts its diagnosis; the
// re-run button starts one that fetches the radar again, the probe card's button a live probe.
// Results go to the store, which outlives the page; the page only reads them when it renders.
class DiagnosticsPage : public PanelPageView {
  Q_OBJECT

 public:
  explicit DiagnosticsPage(UsageStore* store, QWidget* parent = nullptr);

  void setInput(const PageInput& input) override;
  void enter() override;
  DiagnosticsView* view() const { return view_; }

  // The page's input from the store for a vendor.
  static DiagnosticsInput inputFor(const UsageStore& store, Vendor vendor, const Theme& theme);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // What coming on screen does: a diagnosis for a vendor without a report and without a run.
  void appear();

  QPointer<UsageStore> store_;
  DiagnosticsView* view_;
  std::optional<Vendor> vendor_;
};

}  // namespace meterly
