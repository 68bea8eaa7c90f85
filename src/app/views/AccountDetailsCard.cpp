/*
 * Builds the account card from widgets that are created once and refilled on each setInput. The
 * card keeps one AccountSection per snapshot in a RowList. Each section holds a headline line plus
 * RowLists of ExpiryRow and AccountNote, and the loops index the data by the count of rows that
 * show() returns. ExpiryRow computes its date text, colour and renewal button from PanelClock,
 * both on setInput and on every tick of its Ticker. Renewal clicks read the card's stored input at
 * the moment of the click.
 */
#include "app/views/AccountDetailsCard.h"

#include "app/TrackedLinks.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PanelClock.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/RowList.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/kit/Ticker.h"
#include "core/model/SourceTraits.h"
#include "core/util/Plausible.h"

namespace meterly {

// Cards get radius 10 and a shadow; inset rows (below) get radius 7 and no shadow.
SurfaceLook cardLook(const Theme& theme) {
  SurfaceLook look;
  look.fill = theme.cardBg();
  look.outline = theme.hairline();
  look.radius = 10;
  look.shadow = theme.shadow();
  return look;
}

SurfaceLook insetRowLook(const Theme& theme) {
  SurfaceLook look;
  look.fill = theme.subtleBg();
  look.outline = theme.hairline();
  look.radius = 7;
  return look;
}

QColor ExpiryRow::color(const Fmt::ExpiryDisplay& display, const Theme& theme) {
  // Expired is checked before urgent, so an expired date that is also flagged urgent is red.
  if (display.isExpired) return theme.danger();
  if (display.isUrgent) return theme.warning();
  return theme.info();
}

// Builds the two rows with empty texts and no colours. setInput supplies every text and colour.
ExpiryRow::ExpiryRow(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 4);
  pad(8, 6);

  QHBoxLayout* first = nullptr;
  stack->addWidget(row(5, &first));
  icon_ = new SymbolIcon({}, 11, {});
  icon_->setObjectName("icon");
  first->addWidget(icon_);
  label_ = (new TextLabel({}, panelFont(11.5, Weight::medium), {}))->oneLine();
  label_->setObjectName("label");
  first->addWidget(label_);
  addFlexibleSpace(first, 4);
  date_ = new TextLabel({}, panelFont(11.5, Weight::semibold, true), {});
  date_->setObjectName("date");
  first->addWidget(date_);

  QHBoxLayout* second = nullptr;
  stack->addWidget(row(6, &second));
  remaining_ = new PillLabel({}, panelFont(10.5, Weight::bold, true), {}, {}, 6, 1.5);
  remaining_->setObjectName("remaining");
  second->addWidget(remaining_);
  addFlexibleSpace(second);
  renewText_ = new TextLabel(QStringLiteral("去续费 ↗"), panelFont(10.5, Weight::bold), {});
  renew_ = textButton(renewText_, 7, 2);
  renew_->setObjectName("renew");
  connect(renew_, &QAbstractButton::clicked, this, &ExpiryRow::renewClicked);
  second->addWidget(renew_);

  // The ticker is parented to the row, so it ends with the row. Its callback keeps the remaining
  // time and colour in step with the clock.
  new Ticker(60, [this] { redraw(); }, this);
}

ExpiryRow::ExpiryRow(const ExpiryInfo& info, const Theme& theme, const std::string& renewURL,
                     QWidget* parent)
    : ExpiryRow(parent) {
  setInput(info, theme, renewURL);
}

void ExpiryRow::setInput(const ExpiryInfo& info, const Theme& theme, const std::string& renewURL) {
  // Copies of the info and theme are kept because redraw also runs later from the ticker, without
  // new input.
  info_ = info;
  theme_ = theme;
  pad(8, 6);
  setLook(insetRowLook(theme));
  // Token expiries get a key; every other kind gets the calendar symbol.
  icon_->setName(info.kind == ExpiryKind::token ? QStringLiteral("key.fill")
                                                : QStringLiteral("calendar.badge.clock"));
  label_->setText(qs(info.label));
  label_->setColor(theme.textSecondary());
  date_->setColor(theme.textPrimary());
  SurfaceLook capsule;
  capsule.fill = theme.ctaRed();
  capsule.capsule = true;
  renew_->setLook(capsule);
  // The tooltip only shows the URL. The click itself is wired by the section that creates the row.
  setPlainToolTip(renew_, qs(renewURL));
  renewText_->setColor(theme.white());
  // Draws at once so the new data shows without waiting for the next tick.
  redraw();
}

bool ExpiryRow::showsRenewButton() const { return !renew_->isHidden(); }

void ExpiryRow::redraw() {
  const Date now = PanelClock::now();
  // A date no one could mean is unknown: neither expired nor urgent.
  Fmt::ExpiryDisplay display{.dateText = "—", .remainingText = "—"};
  // An implausible date keeps the dashes and default flags, so color() falls through to the info
  // colour.
  if (Plausible::date(info_.date, now)) display = Fmt::expiry(info_.date, isPlan(info_.kind), now);
  color_ = color(display, theme_);
  icon_->setColor(color_);
  date_->setText(qs(display.dateText));
  remaining_->setText(qs(display.remainingText));
  remaining_->setColor(color_);
  // The pill's fill is a tint of the same colour as its text.
  remaining_->setFill(theme_.tint(color_, 0.2, 0.13));
  // The pill's size depends on its text, which can change on every tick.
  remaining_->updateGeometry();
  // Only a membership that has run out is renewed from here.
  renew_->setVisible(info_.kind == ExpiryKind::membership && display.isExpired);
}

// One account note: label and value, and its detail below.
class AccountNote : public Surface {
 public:
  AccountNote() : Surface({}) {
    setObjectName("note");
    auto* stack = vstack(this, 2);
    QHBoxLayout* line = nullptr;
    stack->addWidget(row(6, &line));
    label_ = (new TextLabel({}, panelFont(11.5, Weight::medium), {}))->oneLine();
    line->addWidget(label_);
    addFlexibleSpace(line);
    value_ = new TextLabel({}, panelFont(11.5, Weight::bold), {});
    line->addWidget(value_);
    detail_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
    stack->addWidget(detail_);
  }

  // Called again for each reuse of a note row, so every text, colour and visibility is set, never
  // only changed.
  void setInput(const Metric& note, const Theme& theme) {
    setLook(insetRowLook(theme));
    pad(8, 6);
    label_->setText(qs(note.label));
    label_->setColor(theme.textSecondary());
    value_->setText(qs(note.value));
    value_->setColor(theme.textPrimary());
    // A note without a detail hides the detail label, so it takes no space.
    detail_->setVisible(note.detail.has_value());
    detail_->setText(qs(note.detail));
    detail_->setColor(theme.textMuted());
  }

 private:
  TextLabel* label_;
  TextLabel* value_;
  TextLabel* detail_;
};

// What the card lists for one snapshot.
class AccountSection : public QWidget {
 public:
  // The card pointer is kept by the renewal handler and must outlive the section; the card owns
  // its sections, so it does.
  explicit AccountSection(AccountDetailsCard* card) {
    auto* stack = vstack(this, 8);
    QHBoxLayout* line = nullptr;
    headline_ = row(6, &line);
    headline_->setObjectName("headline");
    caption_ = new TextLabel({}, panelFont(11), {});
    line->addWidget(caption_);
    addFlexibleSpace(line);
    headlineText_ = (new TextLabel({}, panelFont(11, Weight::medium), {}))->oneLine(Qt::ElideMiddle);
    headlineText_->setObjectName("headlineText");
    headlineText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(headlineText_);
    stack->addWidget(headline_);

    QVBoxLayout* expiries = nullptr;
    expiryColumn_ = column(8, &expiries);
    stack->addWidget(expiryColumn_);
    // The factory runs only when the list needs a new row. Rows are reused, so the click handler
    // must not capture per-snapshot data.
    expiries_ = std::make_unique<RowList<ExpiryRow>>(expiries, [this, card] {
      auto* row = new ExpiryRow;
      // A renewal opens the shop for the snapshot shown at the time of the click.
      QObject::connect(row, &ExpiryRow::renewClicked, this, [this, card] {
        // Reads the card's input at click time, so a reused row opens the current renewURL and
        // vendor. `planType_` likewise holds the section's latest snapshot.
        const AccountCardInput& input = card->input();
        openTrackedCTA(input.renewURL, AnalyticsAction::expiryRenew, input.vendor, planType_);
      });
      return row;
    });
    QVBoxLayout* notes = nullptr;
    noteColumn_ = column(8, &notes);
    stack->addWidget(noteColumn_);
    notes_ = std::make_unique<RowList<AccountNote>>(notes, [] { return new AccountNote; });
  }

  void setInput(const ProviderSnapshot& snapshot, const AccountCardInput& input) {
    const Theme& theme = input.theme;
    // Kept for the click handler above, which runs long after setInput.
    planType_ = snapshot.planType;
    // The whole caption line disappears for a snapshot without a headline.
    headline_->setVisible(snapshot.headline.has_value());
    caption_->setText(AccountDetailsCard::headlineLabel(snapshot.kind));
    caption_->setColor(theme.textMuted());
    headlineText_->setText(qs(snapshot.headline));
    headlineText_->setColor(theme.textSecondary());
    // Empty parts are hidden, so they take no spacing between the section's rows.
    expiryColumn_->setVisible(!snapshot.expiries.empty());
    noteColumn_->setVisible(!snapshot.accountNotes.empty());
    const std::vector<ExpiryRow*> rows = expiries_->show(snapshot.expiries.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i]->setInput(snapshot.expiries[i], theme, input.renewURL);
    }
    const std::vector<AccountNote*> notes = notes_->show(snapshot.accountNotes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) notes[i]->setInput(snapshot.accountNotes[i], theme);
  }

 private:
  QWidget* headline_;
  TextLabel* caption_;
  TextLabel* headlineText_;
  QWidget* expiryColumn_;
  QWidget* noteColumn_;
  std::unique_ptr<RowList<ExpiryRow>> expiries_;
  std::unique_ptr<RowList<AccountNote>> notes_;
  std::optional<std::string> planType_;
};

// The caption comes from the source traits of the snapshot's kind.
QString AccountDetailsCard::headlineLabel(ProviderKind kind) {
  return qs(sourceTraits(kind).accountLabel);
}

// Only the header and an empty section column are built here; sections appear on setInput.
AccountDetailsCard::AccountDetailsCard(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 8);
  QHBoxLayout* header = nullptr;
  stack->addWidget(row(6, &header));
  icon_ = new SymbolIcon(QStringLiteral("person.text.rectangle"), 12, {});
  header->addWidget(icon_);
  title_ = new TextLabel(QStringLiteral("账号与有效期"), panelFont(12.5, Weight::semibold), {});
  header->addWidget(title_);
  addFlexibleSpace(header);
  QVBoxLayout* sections = nullptr;
  stack->addWidget(column(8, &sections));
  sections_ = std::make_unique<RowList<AccountSection>>(
      sections, [this] { return new AccountSection(this); });
}

AccountDetailsCard::AccountDetailsCard(Vendor vendor, const std::vector<ProviderSnapshot>& snapshots,
                                       const Theme& theme, const std::string& renewURL,
                                       QWidget* parent)
    : AccountDetailsCard(parent) {
  setInput({vendor, snapshots, theme, renewURL});
}

// Defined here, where AccountSection and RowList are complete types, so the unique_ptr can destroy
// them.
AccountDetailsCard::~AccountDetailsCard() = default;

void AccountDetailsCard::setInput(const AccountCardInput& input) {
  // Stored before the sections are filled, because each section receives this stored copy and its
  // renewal handler reads it later through input().
  input_ = input;
  setLook(cardLook(input.theme));
  pad(11, 11);
  icon_->setColor(input.theme.textSecondary());
  title_->setColor(input.theme.textPrimary());
  // Shows exactly as many sections as snapshots; surplus sections from an earlier input are
  // handled by the list.
  const std::vector<AccountSection*> sections = sections_->show(input.snapshots.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ProviderSnapshot& snapshot = input.snapshots[i];
    sections[i]->setInput(snapshot, input_);
    // A snapshot with nothing to list takes no room.
    sections[i]->setVisible(snapshot.headline || !snapshot.expiries.empty() ||
                            !snapshot.accountNotes.empty());
  }
}

}  // namespace meterly
