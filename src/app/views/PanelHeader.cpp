#include "app/views/PanelHeader.h"

#include <QDateTime>
#include <QLocale>

#include "app/views/kit/Layout.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

HeaderIconButton::HeaderIconButton(const Theme& theme, const QString& help, bool active,
                                   bool disabled, const QString& symbol, bool spinning,
                                   std::optional<QColor> dot, QWidget* parent)
    : HoverButton(parent), active_(active), symbol_(symbol), spinning_(spinning), dot_(dot) {
  SurfaceLook look;
  look.radius = 6;
  look.fill = active ? withOpacity(theme.info(), 0.16) : theme.quietFill();
  look.outline = active ? withOpacity(theme.info(), 0.45) : theme.hairline();
  setLook(look);
  setToolTip(help);
  setEnabled(!disabled);
  setPointingHand(true);
  setFixedSize(25, 25);

  const QColor labelColor = active ? theme.info() : theme.textPrimary();
  auto* box = hstack(this, 0);
  box->setAlignment(Qt::AlignCenter);
  QWidget* label = nullptr;
  if (spinning) {
    label = new Spinner(11, labelColor);
  } else {
    label = new SymbolIcon(symbol, 12, labelColor);
  }
  label->setObjectName("label");
  box->addWidget(label);
  if (dot) {
    auto* marker = new Surface(SurfaceLook{*dot, Qt::transparent, 0, 0, true}, this);
    marker->setObjectName("dot");
    marker->setFixedSize(6, 6);
    // The label (12 px) is centred in the 25 px square; the dot shares its top-trailing corner,
    // moved 4 right and 3 up.
    const int labelRight = (25 + 12) / 2;
    const int labelTop = (25 - 12) / 2;
    marker->move(labelRight + 4 - 6, labelTop - 3);
    marker->raise();
  }
}

QString PanelHeader::title(PanelPage page) {
  switch (page) {
    case PanelPage::main: return QStringLiteral("Meterly");
    case PanelPage::tokenDetail: return QStringLiteral("Token 用量");
    case PanelPage::diagnostics: return QStringLiteral("降智排查");
    case PanelPage::settings: return QStringLiteral("设置");
  }
  return {};
}

QString PanelHeader::iconName(PanelPage page, const std::string& menuBarIcon) {
  switch (page) {
    case PanelPage::tokenDetail: return QStringLiteral("chart.bar.xaxis");
    case PanelPage::diagnostics: return QStringLiteral("stethoscope");
    case PanelPage::main:
    case PanelPage::settings: break;
  }
  return qs(menuBarIcon);
}

QColor PanelHeader::iconColor(const PanelHeaderInput& input) {
  const Theme& theme = input.theme;
  switch (input.page) {
    case PanelPage::tokenDetail: return theme.vendorAccent(input.vendor);
    case PanelPage::diagnostics: return theme.info();
    case PanelPage::main:
    case PanelPage::settings: break;
  }
  return input.alertLevel != UsageAlertSeverity::none ? theme.alertColor(input.alertLevel)
                                                      : theme.vendorAccent(input.vendor);
}

bool PanelHeader::isBusy(const PanelHeaderInput& input) {
  switch (input.page) {
    case PanelPage::diagnostics: return input.diagnosing;
    case PanelPage::tokenDetail: return input.tokenLoading;
    case PanelPage::main:
    case PanelPage::settings: break;
  }
  return input.isRefreshing;
}

QString PanelHeader::refreshHelp(PanelPage page) {
  switch (page) {
    case PanelPage::diagnostics: return QStringLiteral("重新体检");
    case PanelPage::tokenDetail: return QStringLiteral("重新统计日志");
    case PanelPage::main:
    case PanelPage::settings: break;
  }
  return QStringLiteral("立即刷新");
}

QString PanelHeader::timeOfDay(Date date) {
  const QDateTime local =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.seconds * 1000.0)).toLocalTime();
  return QLocale::system().toString(local.time(), QLocale::ShortFormat);
}

PanelHeader::PanelHeader(const PanelHeaderInput& input, QWidget* parent) : QWidget(parent) {
  const Theme& theme = input.theme;
  const PanelPage page = input.page;
  auto* line = hstack(this, 6);

  if (page == PanelPage::tokenDetail) {
    back_ = new HoverButton;
    back_->setObjectName("back");
    SurfaceLook look;
    look.radius = 6;
    look.fill = theme.quietFill();
    look.outline = theme.hairline();
    back_->setLook(look);
    back_->setToolTip(QStringLiteral("返回额度面板"));
    back_->setFixedSize(22, 22);
    auto* box = hstack(back_, 0);
    box->setAlignment(Qt::AlignCenter);
    box->addWidget(new SymbolIcon(QStringLiteral("chevron.left"), 11, theme.textSecondary()));
    if (input.onBack) {
      const auto onBack = input.onBack;
      connect(back_, &QAbstractButton::clicked, this, [onBack] { onBack(); });
    }
    line->addWidget(back_);
  }

  auto* icon = new SymbolIcon(iconName(page, input.menuBarIcon), 14, iconColor(input));
  icon->setObjectName("pageIcon");
  line->addWidget(icon);
  auto* heading = new TextLabel(title(page), panelFont(14.5, Weight::bold), theme.textPrimary());
  heading->setObjectName("title");
  line->addWidget(heading);
  addFlexibleSpace(line);

  if (page == PanelPage::main && input.lastRefresh) {
    auto* time = new TextLabel(timeOfDay(*input.lastRefresh), panelFont(11, Weight::medium, true),
                               theme.textMuted());
    time->setObjectName("lastRefresh");
    line->addWidget(time);
  }

  const bool onDiagnostics = page == PanelPage::diagnostics;
  std::optional<QColor> diagnosisDot;
  if (!onDiagnostics && input.diagnosisDot == DiagnosisDot::danger) diagnosisDot = theme.danger();
  if (!onDiagnostics && input.diagnosisDot == DiagnosisDot::warning) diagnosisDot = theme.warning();
  diagnostics_ = new HeaderIconButton(
      theme,
      onDiagnostics ? QStringLiteral("返回额度面板") : QStringLiteral("AI 降智排查（纯只读 0 Token）"),
      onDiagnostics, false, QStringLiteral("stethoscope"), input.diagnosing && !onDiagnostics,
      diagnosisDot);
  diagnostics_->setObjectName("diagnostics");
  line->addWidget(diagnostics_);

  const bool busy = isBusy(input);
  refresh_ = new HeaderIconButton(theme, refreshHelp(page), false, busy,
                                  QStringLiteral("arrow.clockwise"), busy, std::nullopt);
  refresh_->setObjectName("refresh");
  line->addWidget(refresh_);

  const bool onSettings = page == PanelPage::settings;
  std::optional<QColor> updateDot;
  if (!onSettings && input.updateAvailable) updateDot = theme.danger();
  settings_ = new HeaderIconButton(
      theme, onSettings ? QStringLiteral("返回面板") : QStringLiteral("设置"), onSettings, false,
      onSettings ? QStringLiteral("checkmark") : QStringLiteral("gearshape"), false, updateDot);
  settings_->setObjectName("settings");
  line->addWidget(settings_);

  const auto wire = [this](HoverButton* button, const std::function<void()>& action) {
    if (action) connect(button, &QAbstractButton::clicked, this, [action] { action(); });
  };
  wire(diagnostics_, input.onDiagnostics);
  wire(refresh_, input.onRefresh);
  wire(settings_, input.onSettings);
}

}  // namespace meterly
