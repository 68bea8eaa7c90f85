/*
 * Builds the panel's header row: a back chevron, the page's icon and title, the time of the last
 * refresh, the refresh button, and one icon button for each page that declares a header button.
 * Most choices come from the current page's row in PanelPages: whether back and the refresh time
 * show, the title, the icon and its tint, and which busy flag makes a button spin. The constructor
 * creates the page buttons once and keeps them in pageButtons_ by page. Each setInput stores the
 * input and rebuilds every button's HeaderButtonState from it. Clicks are re-emitted as
 * backClicked, refreshClicked, or pageButtonClicked with the page.
 */
#include "app/views/PanelHeader.h"

#include <QDateTime>
#include <QLocale>

#include "app/views/PanelPages.h"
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
  // The dot is a child outside the layout, placed by hand and raised above the icon.
  dot_ = new Surface({}, this);
  dot_->setObjectName("dot");
  dot_->setFixedSize(6, 6);
  // The label (12 px) is centred in the 25 px square; the dot shares its top-trailing corner,
  // moved 4 right and 3 up.
  const int labelRight = (25 + 12) / 2;
  const int labelTop = (25 - 12) / 2;
  // Integer division gives labelRight 18 and labelTop 6, so the 6 px dot's top-left lands at (16,
  // 3) and its right edge at 22, 4 px past the label.
  dot_->move(labelRight + 4 - 6, labelTop - 3);
  dot_->raise();
  // Starts from an empty state and a default theme until the header fills it.
  setInput({}, {});
}

void HeaderIconButton::setInput(const HeaderButtonState& state, const Theme& theme) {
  state_ = state;
  SurfaceLook look;
  look.radius = 6;
  // The page shown is marked by a tint of its fill; an outline of its own would read as a focus
  // ring.
  look.fill = state.active ? withOpacity(theme.info(), 0.16) : theme.quietFill();
  look.outline = theme.hairline();
  setLook(look);
  setPlainToolTip(this, state.help);
  // Only a symbol is drawn: the help is what a screen reader names the button by.
  if (accessibleName() != state.help) setAccessibleName(state.help);
  setEnabled(!state.disabled);
  const QColor labelColor = state.active ? theme.info() : theme.textPrimary();
  icon_->setName(state.symbol);
  icon_->setColor(labelColor);
  // Spinning swaps the icon for the spinner, drawn in the same colour.
  icon_->setVisible(!state.spinning);
  spinner_->setColor(labelColor);
  spinner_->setVisible(state.spinning);
  dot_->setVisible(state.dot.has_value());
  // A hidden dot keeps its last look; the look is set only when a colour is present.
  if (state.dot) dot_->setLook(SurfaceLook{*state.dot, Qt::transparent, 0, 0, true});
}

namespace {

bool busyWith(PageBusy busy, const PanelHeaderInput& input) {
  // Maps the page's busy kind to the matching input flag; a value outside these gives false.
  switch (busy) {
    case PageBusy::refreshing: return input.isRefreshing;
    case PageBusy::loadingTokenDetail: return input.tokenLoading;
    case PageBusy::diagnosing: return input.diagnosing;
  }
  return false;
}

}  // namespace

std::optional<QColor> PanelHeader::dotColor(HeaderDot dot, const PanelHeaderInput& input) {
  const Theme& theme = input.theme;
  switch (dot) {
    case HeaderDot::none: return std::nullopt;
    case HeaderDot::diagnosis:
      switch (input.diagnosisDot) {
        case DiagnosisDot::danger: return theme.danger();
        case DiagnosisDot::warning: return theme.warning();
        case DiagnosisDot::none: return std::nullopt;
      }
      return std::nullopt;
    case HeaderDot::update:
      // The update dot is danger-coloured and shows only while an update is available.
      if (input.updateAvailable) return theme.danger();
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// The state of the button of `row`'s page: on its page it is active and leads back, elsewhere
// it carries its dot and, while its page works, a spinner.
HeaderButtonState pageButtonState(const PanelPageRow& row, const PanelHeaderInput& input) {
  // Only reached for rows that have a button, since only those get a HeaderIconButton in
  // pageButtons_.
  const PageHeaderButton& button = *row.button;
  const bool onPage = input.page == row.page;
  HeaderButtonState state;
  state.help = qs(onPage ? button.activeHelp : button.help);
  state.active = onPage;
  state.symbol = qs(onPage ? button.activeSymbol : button.symbol);
  // On its own page a button never spins and carries no dot.
  state.spinning = !onPage && button.spinsWhileBusy && busyWith(row.busy, input);
  if (!onPage) state.dot = PanelHeader::dotColor(button.dot, input);
  return state;
}

}  // namespace

QString PanelHeader::title(PanelPage page) { return qs(PanelPages::of(page).title); }

QString PanelHeader::iconName(PanelPage page, const std::string& menuBarIcon) {
  const std::string_view icon = PanelPages::of(page).icon;
  // An empty page icon falls back to the menu-bar icon passed in.
  return qs(icon.empty() ? std::string_view(menuBarIcon) : icon);
}

QColor PanelHeader::iconColor(const PanelHeaderInput& input) {
  const Theme& theme = input.theme;
  switch (PanelPages::of(input.page).tint) {
    case PageTint::vendorAccent: return theme.vendorAccent(input.vendor);
    case PageTint::info: return theme.info();
    case PageTint::menuBar: break;
  }
  // For the menuBar tint, any alert level shows its alert colour; otherwise the vendor's accent is
  // used.
  return input.alertLevel != UsageAlertSeverity::none ? theme.alertColor(input.alertLevel)
                                                      : theme.vendorAccent(input.vendor);
}

bool PanelHeader::isBusy(const PanelHeaderInput& input) {
  return busyWith(PanelPages::of(input.page).busy, input);
}

QString PanelHeader::refreshHelp(PanelPage page) { return qs(PanelPages::of(page).refreshHelp); }

QString PanelHeader::timeOfDay(Date date) {
  // Seconds are scaled to milliseconds and truncated by the cast (1.9999 s becomes 1999 ms), then
  // shown in local time in the system's short time format.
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

  // Adds buttons in table order for one place; rows without a button, or with another place, are
  // skipped, so the buttons land on either side of refresh.
  const auto addPageButtons = [&](HeaderPlace place) {
    for (const PanelPageRow& row : PanelPages::all()) {
      if (!row.button || row.button->place != place) continue;
      auto* button = new HeaderIconButton;
      button->setObjectName(qs(rawValue(row.page)));
      line->addWidget(button);
      pageButtons_[row.page] = button;
      connect(button, &QAbstractButton::clicked, this,
              [this, page = row.page] { emit pageButtonClicked(page); });
    }
  };
  addPageButtons(HeaderPlace::beforeRefresh);
  refresh_ = new HeaderIconButton;
  refresh_->setObjectName("refresh");
  line->addWidget(refresh_);
  addPageButtons(HeaderPlace::afterRefresh);

  connect(back_, &QAbstractButton::clicked, this, &PanelHeader::backClicked);
  connect(refresh_, &QAbstractButton::clicked, this, &PanelHeader::refreshClicked);
  // Fills from the default input so every part has a state before the first real input.
  setInput(input_);
}

PanelHeader::PanelHeader(const PanelHeaderInput& input, QWidget* parent) : PanelHeader(parent) {
  setInput(input);
}

HeaderIconButton* PanelHeader::pageButton(PanelPage page) const {
  const auto it = pageButtons_.find(page);
  // Returns nullptr for a page that declares no header button.
  return it != pageButtons_.end() ? it->second : nullptr;
}

void PanelHeader::setInput(const PanelHeaderInput& input) {
  input_ = input;
  const Theme& theme = input.theme;
  const PanelPageRow& row = PanelPages::of(input.page);

  back_->setVisible(row.headerBack);
  SurfaceLook look;
  look.radius = 6;
  look.fill = theme.quietFill();
  look.outline = theme.hairline();
  back_->setLook(look);
  backChevron_->setColor(theme.textSecondary());

  pageIcon_->setName(iconName(input.page, input.menuBarIcon));
  pageIcon_->setColor(iconColor(input));
  title_->setText(title(input.page));
  title_->setColor(theme.textPrimary());
  // Needs both the page's refreshTime flag and a time; the text is updated whenever a time exists,
  // even while hidden.
  lastRefresh_->setVisible(row.refreshTime && input.lastRefresh.has_value());
  if (input.lastRefresh) lastRefresh_->setText(timeOfDay(*input.lastRefresh));
  lastRefresh_->setColor(theme.textMuted());

  for (const auto& [page, button] : pageButtons_) {
    button->setInput(pageButtonState(PanelPages::of(page), input), theme);
  }
  const bool busy = isBusy(input);
  // The refresh button is rebuilt on each call from the page's refresh help and the page's busy
  // flag, which fills two of its state fields, and it never carries a dot.
  refresh_->setInput({refreshHelp(input.page), false, busy, QStringLiteral("arrow.clockwise"), busy, {}},
                     theme);
}

}  // namespace meterly
