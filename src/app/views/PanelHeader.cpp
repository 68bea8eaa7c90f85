#include "app/views/PanelHeader.h"

#include <QDateTime>
#include <QLocale>

#include "app/views/kit/Layout.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

HeaderIconButton::HeaderIconButton(QWidget* parent)
    : HoverButton(parent), icon_(new SymbolIcon({}, 12, {})), spinner_(new Spinner(11, {})) {
  setPointingHand(true);
  setFixedSize(25, 25);
  auto* box = hstack(this, 0);
  box->setAlignment(Qt::AlignCenter);
  icon_->setObjectName("label");
  spinner_->setObjectName("spinner");
  box->addWidget(icon_);
  box->addWidget(spinner_);
  dot_ = new Surface({}, this);
  dot_->setObjectName("dot");
  dot_->setFixedSize(6, 6);
  // The label (12 px) is centred in the 25 px square; the dot shares its top-trailing corner,
  // moved 4 right and 3 up.
  const int labelRight = (25 + 12) / 2;
  const int labelTop = (25 - 12) / 2;
  dot_->move(labelRight + 4 - 6, labelTop - 3);
  dot_->raise();
  setInput({}, {});
}

void HeaderIconButton::setInput(const HeaderButtonState& state, const Theme& theme) {
  state_ = state;
  SurfaceLook look;
  look.radius = 6;
  look.fill = state.active ? withOpacity(theme.info(), 0.16) : theme.quietFill();
  look.outline = state.active ? withOpacity(theme.info(), 0.45) : theme.hairline();
  setLook(look);
  if (toolTip() != state.help) setToolTip(state.help);
  // Only a symbol is drawn: the help is what a screen reader names the button by.
  if (accessibleName() != state.help) setAccessibleName(state.help);
  setEnabled(!state.disabled);
  const QColor labelColor = state.active ? theme.info() : theme.textPrimary();
  icon_->setName(state.symbol);
  icon_->setColor(labelColor);
  icon_->setVisible(!state.spinning);
  spinner_->setColor(labelColor);
  spinner_->setVisible(state.spinning);
  dot_->setVisible(state.dot.has_value());
  if (state.dot) dot_->setLook(SurfaceLook{*state.dot, Qt::transparent, 0, 0, true});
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

PanelHeader::PanelHeader(QWidget* parent) : QWidget(parent) {
  auto* line = hstack(this, 6);

  backChevron_ = new SymbolIcon(QStringLiteral("chevron.left"), 11, {});
  back_ = symbolButton(backChevron_, 22);
  back_->setObjectName("back");
  back_->setToolTip(QStringLiteral("返回额度面板"));
  back_->setAccessibleName(back_->toolTip());
  line->addWidget(back_);

  pageIcon_ = new SymbolIcon({}, 14, {});
  pageIcon_->setObjectName("pageIcon");
  line->addWidget(pageIcon_);
  title_ = new TextLabel({}, panelFont(14.5, Weight::bold), {});
  title_->setObjectName("title");
  line->addWidget(title_);
  addFlexibleSpace(line);
  lastRefresh_ = new TextLabel({}, panelFont(11, Weight::medium, true), {});
  lastRefresh_->setObjectName("lastRefresh");
  line->addWidget(lastRefresh_);

  diagnostics_ = new HeaderIconButton;
  diagnostics_->setObjectName("diagnostics");
  line->addWidget(diagnostics_);
  refresh_ = new HeaderIconButton;
  refresh_->setObjectName("refresh");
  line->addWidget(refresh_);
  settings_ = new HeaderIconButton;
  settings_->setObjectName("settings");
  line->addWidget(settings_);

  connect(back_, &QAbstractButton::clicked, this, &PanelHeader::backClicked);
  connect(diagnostics_, &QAbstractButton::clicked, this, &PanelHeader::diagnosticsClicked);
  connect(refresh_, &QAbstractButton::clicked, this, &PanelHeader::refreshClicked);
  connect(settings_, &QAbstractButton::clicked, this, &PanelHeader::settingsClicked);
  setInput(input_);
}

PanelHeader::PanelHeader(const PanelHeaderInput& input, QWidget* parent) : PanelHeader(parent) {
  setInput(input);
}

void PanelHeader::setInput(const PanelHeaderInput& input) {
  input_ = input;
  const Theme& theme = input.theme;
  const PanelPage page = input.page;

  back_->setVisible(page == PanelPage::tokenDetail);
  SurfaceLook look;
  look.radius = 6;
  look.fill = theme.quietFill();
  look.outline = theme.hairline();
  back_->setLook(look);
  backChevron_->setColor(theme.textSecondary());

  pageIcon_->setName(iconName(page, input.menuBarIcon));
  pageIcon_->setColor(iconColor(input));
  title_->setText(title(page));
  title_->setColor(theme.textPrimary());
  lastRefresh_->setVisible(page == PanelPage::main && input.lastRefresh.has_value());
  if (input.lastRefresh) lastRefresh_->setText(timeOfDay(*input.lastRefresh));
  lastRefresh_->setColor(theme.textMuted());

  const bool onDiagnostics = page == PanelPage::diagnostics;
  std::optional<QColor> diagnosisDot;
  if (!onDiagnostics && input.diagnosisDot == DiagnosisDot::danger) diagnosisDot = theme.danger();
  if (!onDiagnostics && input.diagnosisDot == DiagnosisDot::warning) diagnosisDot = theme.warning();
  diagnostics_->setInput(
      {onDiagnostics ? QStringLiteral("返回额度面板") : QStringLiteral("AI 降智排查（纯只读 0 Token）"),
       onDiagnostics, false, QStringLiteral("stethoscope"), input.diagnosing && !onDiagnostics,
       diagnosisDot},
      theme);

  const bool busy = isBusy(input);
  refresh_->setInput({refreshHelp(page), false, busy, QStringLiteral("arrow.clockwise"), busy, {}},
                     theme);

  const bool onSettings = page == PanelPage::settings;
  std::optional<QColor> updateDot;
  if (!onSettings && input.updateAvailable) updateDot = theme.danger();
  settings_->setInput({onSettings ? QStringLiteral("返回面板") : QStringLiteral("设置"), onSettings,
                       false, onSettings ? QStringLiteral("checkmark") : QStringLiteral("gearshape"),
                       false, updateDot},
                      theme);
}

}  // namespace meterly
