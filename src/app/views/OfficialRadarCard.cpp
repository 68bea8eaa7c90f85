#include "app/views/OfficialRadarCard.h"

#include <QStringList>

#include "app/TrackedLinks.h"
#include "app/views/AccountDetailsCard.h"
#include "app/views/kit/CapsuleBar.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"
#include "core/util/Fmt.h"

namespace meterly {
namespace {

// A plain text button that opens a web page.
HoverButton* linkButton(const QString& text, const std::string& url, const Theme& theme) {
  auto* button = new HoverButton;
  auto* label = new TextLabel(text, panelFont(10.5, Weight::medium), theme.info());
  label->setObjectName("text");
  hstack(button, 0)->addWidget(label);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QObject::connect(button, &QAbstractButton::clicked, button, [url] { openWebPage(url); });
  return button;
}

}  // namespace

QColor OfficialRadarCard::levelColor(RadarLevel level, const Theme& theme) {
  switch (level) {
    case RadarLevel::active: return theme.safe();
    case RadarLevel::high: return theme.warning();
    case RadarLevel::medium: return theme.info();
    case RadarLevel::low: return theme.safe();
    case RadarLevel::info: return theme.textMuted();
  }
  return theme.textMuted();
}

QColor OfficialRadarCard::probabilityColor(double percent, const Theme& theme) {
  const double p = clampPercent(percent);
  if (p >= 70) return theme.warning();
  if (p >= 40) return theme.info();
  return theme.safe();
}

QColor OfficialRadarCard::statusDotColor(const OfficialServiceStatus& status, const Theme& theme) {
  if (status.indicator == "none" && status.degradedComponents.empty()) return theme.safe();
  if (status.indicator == "minor") return theme.warning();
  return theme.danger();
}

SurfaceLook OfficialRadarCard::outlineLook(bool highlighted, const Theme& theme) {
  SurfaceLook look = cardLook(theme);
  if (highlighted) {
    look.outline = theme.info();
    look.outlineWidth = 1.8;
  }
  return look;
}

ProbabilityBar::ProbabilityBar(const QString& label, double percent, const Theme& theme,
                               QWidget* parent)
    : QWidget(parent) {
  const double p = clampPercent(percent);
  const QColor color = OfficialRadarCard::probabilityColor(p, theme);
  auto* stack = vstack(this, 3);
  QHBoxLayout* line = nullptr;
  stack->addWidget(row(6, &line));
  auto* name = (new TextLabel(label, panelFont(11.5), theme.textSecondary()))->oneLine();
  name->setObjectName("label");
  line->addWidget(name);
  addFlexibleSpace(line);
  auto* value = new TextLabel(QString::number(roundAway(p)) + QStringLiteral("%"),
                              panelFont(11.5, Weight::bold, true), color);
  value->setObjectName("value");
  line->addWidget(value);
  auto* bar = new CapsuleBar(6, theme.trackBg(), color, p);
  bar->setObjectName("bar");
  stack->addWidget(bar);
}

OfficialRadarCard::OfficialRadarCard(Vendor, const std::optional<OfficialRadarSnapshot>& radar,
                                     bool highlighted, const Theme& theme, QWidget* parent)
    : Surface(outlineLook(highlighted, theme), parent), radar_(radar) {
  auto* stack = vstack(this, 8);
  pad(11, 11);

  QHBoxLayout* header = nullptr;
  stack->addWidget(row(6, &header));
  const QColor tone = radar ? levelColor(radar->level, theme) : theme.info();
  auto* icon = new SymbolIcon(QStringLiteral("antenna.radiowaves.left.and.right"), 12, tone);
  icon->setObjectName("icon");
  header->addWidget(icon);
  header->addWidget(new TextLabel(QStringLiteral("第三方官方重置查询"),
                                  panelFont(12.5, Weight::semibold), theme.textPrimary()));
  addFlexibleSpace(header);
  if (!radar) {
    QHBoxLayout* line = nullptr;
    QWidget* loading = row(8, &line);
    loading->setObjectName("loading");
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(new Spinner(12, theme.textSecondary()));
    line->addWidget(new TextLabel(QStringLiteral("正在查询第三方重置雷达…"), panelFont(11.5),
                                  theme.textSecondary()));
    line->addStretch();
    stack->addWidget(loading);
    return;
  }

  auto* badge = new PillLabel(qs(radar->verdict), panelFont(10, Weight::bold), tone,
                              theme.tint(tone, 0.2, 0.13), 6, 2);
  badge->setObjectName("badge");
  badge->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  header->addWidget(badge);

  if (radar->errorMessage) {
    auto* error = (new TextLabel(qs(*radar->errorMessage), panelFont(11.5), theme.warning()))
                      ->wrapping();
    error->setObjectName("error");
    stack->addWidget(error);
  }

  if (radar->probShortPercent || radar->prob24hPercent || radar->prob48hPercent) {
    QVBoxLayout* bars = nullptr;
    QWidget* chances = column(6, &bars);
    chances->setObjectName("chances");
    if (radar->probShortLabel && radar->probShortPercent) {
      bars->addWidget(new ProbabilityBar(qs(*radar->probShortLabel), *radar->probShortPercent, theme));
    }
    if (radar->prob24hPercent) {
      bars->addWidget(
          new ProbabilityBar(QStringLiteral("24 小时内官方重置概率"), *radar->prob24hPercent, theme));
    }
    if (radar->prob48hPercent) {
      bars->addWidget(
          new ProbabilityBar(QStringLiteral("48 小时内官方重置概率"), *radar->prob48hPercent, theme));
    }
    stack->addWidget(chances);
  }

  const auto timeRow = [&](const QString& caption, const QColor& valueColor, const char* name) {
    QHBoxLayout* line = nullptr;
    QWidget* host = row(5, &line);
    host->setObjectName(name);
    line->addWidget(new TextLabel(caption, panelFont(11.5), theme.textSecondary()));
    addFlexibleSpace(line);
    auto* value = new TextLabel({}, panelFont(11.5, Weight::semibold, true), valueColor);
    value->setObjectName("value");
    line->addWidget(value);
    stack->addWidget(host);
    return value;
  };
  if (radar->lastResetAt) lastReset_ = timeRow(QStringLiteral("上次官方重置"), theme.textPrimary(), "lastReset");
  if (radar->nextEstimatedAt) nextReset_ = timeRow(QStringLiteral("预测重置窗口"), theme.info(), "nextReset");
  if (lastReset_ != nullptr || nextReset_ != nullptr) {
    redrawTimes();
    new Ticker(60, [this] { redrawTimes(); }, this);
  }

  if (radar->signalNote) {
    auto* note = (new TextLabel(qs(*radar->signalNote), panelFont(11), theme.textMuted()))->wrapping();
    note->setObjectName("signalNote");
    stack->addWidget(note);
  }

  if (radar->serviceStatus) {
    const OfficialServiceStatus& status = *radar->serviceStatus;
    const QColor dot = statusDotColor(status, theme);
    auto* block = new Surface(insetRowLook(theme));
    block->setObjectName("status");
    auto* lines = vstack(block, 3);
    block->pad(8, 6);
    QHBoxLayout* first = nullptr;
    lines->addWidget(row(6, &first));
    auto* dotView = new Surface(SurfaceLook{dot, Qt::transparent, 0, 0, true});
    dotView->setObjectName("dot");
    dotView->setFixedSize(7, 7);
    first->addWidget(dotView);
    auto* summary = (new TextLabel(QStringLiteral("官方服务：") + qs(status.summary),
                                   panelFont(11.5, Weight::medium), theme.textPrimary()))
                        ->oneLine();
    summary->setObjectName("summary");
    first->addWidget(summary);
    addFlexibleSpace(first);
    if (status.pageURL) {
      auto* page = linkButton(QStringLiteral("状态页 ↗"), *status.pageURL, theme);
      page->setObjectName("statusPage");
      first->addWidget(page);
    }
    if (status.incidentTitle && !status.incidentTitle->empty()) {
      auto* incident = (new TextLabel(qs(*status.incidentTitle), panelFont(11), dot))->wrapping();
      incident->setObjectName("incident");
      lines->addWidget(incident);
    }
    if (!status.degradedComponents.empty()) {
      QStringList names;
      for (const std::string& name : status.degradedComponents) names << qs(name);
      auto* components = (new TextLabel(QStringLiteral("异常组件：") + names.join(QStringLiteral("、")),
                                        panelFont(10.5), dot))
                             ->wrapping();
      components->setObjectName("components");
      lines->addWidget(components);
    }
    stack->addWidget(block);
  }

  if (radar->sourceName && radar->sourceURL) {
    QHBoxLayout* line = nullptr;
    QWidget* source = row(0, &line);
    source->setObjectName("source");
    addFlexibleSpace(line);
    line->addWidget(linkButton(QStringLiteral("数据来源：") + qs(*radar->sourceName) +
                                   QStringLiteral(" ↗"),
                               *radar->sourceURL, theme));
    stack->addWidget(source);
  }
}

QString OfficialRadarCard::lastResetText() const {
  return lastReset_ != nullptr ? lastReset_->text() : QString();
}

QString OfficialRadarCard::nextResetText() const {
  return nextReset_ != nullptr ? nextReset_->text() : QString();
}

void OfficialRadarCard::redrawTimes() {
  const Date now = PanelClock::now();
  if (lastReset_ != nullptr) lastReset_->setText(qs(Fmt::relativePast(*radar_->lastResetAt, now)));
  if (nextReset_ != nullptr) nextReset_->setText(qs(Fmt::resetText(*radar_->nextEstimatedAt, now)));
}

}  // namespace meterly
