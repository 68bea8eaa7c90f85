/*
 * Lays out and fills diagnostic check rows and the cards that group them. CheckItemHeader
 * positions an icon, a wrapping title, an optional badge and a one-line value by hand; place
 * computes every rectangle for a given width, and heightForWidth, sizeHint, valueStandsAlone and
 * arrange all use it, so the measured size matches the placement. The value sits beside the title
 * unless that would push the title past two lines, in which case it moves to its own right-aligned
 * line below. CheckItemRow fills a header, summary and advice line from one DiagnosticCheckItem,
 * and DiagnosisCategoryCard stacks reused rows under a title whose badge reflects the worst
 * severity.
 */
#include "app/views/diagnostics/CheckItemRow.h"

#include <QFontMetrics>

#include <algorithm>
#include <limits>

#include "app/views/AccountDetailsCard.h"
#include "app/views/diagnostics/DiagnosisStyle.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/RowList.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

CheckItemHeader::CheckItemHeader(QWidget* parent) : QWidget(parent) {
  // Its width is the row's, never asked of the row; its height follows that width.
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  icon_ = new SymbolIcon({}, 10.5, {}, this);
  icon_->setObjectName("icon");
  // A long title wraps: the words give way to the value, never the value's figures.
  title_ = (new TextLabel({}, panelFont(11.5, Weight::semibold), {}, this))->wrapping();
  title_->setObjectName("title");
  badge_ = new PillLabel({}, panelFont(9, Weight::bold), {}, {}, 5, 1, this);
  badge_->setObjectName("badge");
  value_ = (new TextLabel({}, panelFont(11, Weight::bold, true), {}, this))->oneLine(Qt::ElideMiddle)->toolTipWhenCut();
  value_->setObjectName("value");
}

// For example, a title that needs 3 lines beside the value sends the value to its own line; 2
// lines keep it beside the title.
bool CheckItemHeader::valueOnItsOwnLine(int titleLinesBeside) { return titleLinesBeside > 2; }

int CheckItemHeader::titleWidth(int room) const {
  const int natural = title_->sizeHint().width();
  // An unwrapped title takes its natural width, at least 1 pixel, so the rectangle is never empty.
  if (natural <= room) return std::max(1, natural);
  // Wrapped: the narrowest width that keeps the same lines, so the badge follows the text.
  const int height = title_->heightForWidth(std::max(1, room));
  int narrow = 1;
  int wide = std::max(1, room);
  while (narrow < wide) {
    const int middle = (narrow + wide) / 2;
    if (title_->heightForWidth(middle) > height) {
      narrow = middle + 1;
    } else {
      wide = middle;
    }
  }
  // The result is at most room, because the search starts with wide at room.
  return wide;
}

CheckItemHeader::Placement CheckItemHeader::place(int width) const {
  const QSize icon = icon_->sizeHint();
  // A hidden badge counts as an empty size, so neither its width nor its gap is reserved.
  const QSize badge = badge_->isHidden() ? QSize() : badge_->sizeHint();
  const QSize value = value_->sizeHint();
  const int lineHeight = QFontMetrics(title_->font()).lineSpacing();
  // icon, gap, title, [gap, badge], then at least the least space and the value beside it.
  int titleRoom = width - icon.width() - gap;
  if (!badge.isEmpty()) titleRoom -= gap + badge.width();
  // The room left beside the value also subtracts two gaps and leastSpace, so the title never runs
  // into the value.
  const int besideRoom = titleRoom - (gap + leastSpace + gap + value.width());
  // Lines of a wrapped text are one line spacing apart; the last has no leading below it.
  const auto lines = [&](int height) { return (height + lineHeight / 2) / std::max(1, lineHeight); };
  // With no room beside the value, the line count is set to the largest int, which forces the
  // value onto its own line.
  const int besideLines = besideRoom < 1 ? std::numeric_limits<int>::max()
                                         : lines(title_->heightForWidth(titleWidth(besideRoom)));

  Placement at;
  at.ownLine = valueOnItsOwnLine(besideLines);
  // On its own line the value no longer takes room, so the title can widen to the full titleRoom.
  const int titleW = titleWidth(at.ownLine ? titleRoom : besideRoom);
  const int titleHeight = title_->heightForWidth(titleW);
  // The first line is as tall as its tallest part; the value counts only when it sits on that
  // line.
  const int line = std::max({icon.height(), titleHeight, badge.height(), at.ownLine ? 0 : value.height()});
  const auto centred = [&](int x, QSize size) { return QRect(QPoint(x, (line - size.height()) / 2), size); };
  at.icon = centred(0, icon);
  at.title = QRect(at.icon.right() + 1 + gap, (line - titleHeight) / 2, titleW, titleHeight);
  if (!badge.isEmpty()) at.badge = centred(at.title.right() + 1 + gap, badge);
  // The value is never wider than the header; eliding in the middle shortens the rest of its text.
  const int valueWidth = std::min(value.width(), width);
  // A value on its own line is right-aligned one gap below the first line; otherwise it is centred
  // on that line at the right edge.
  at.value = at.ownLine ? QRect(width - valueWidth, line + gap, valueWidth, value.height())
                        : centred(width - valueWidth, QSize(valueWidth, value.height()));
  at.height = at.ownLine ? at.value.bottom() + 1 : line;
  return at;
}

bool CheckItemHeader::hasHeightForWidth() const { return true; }

int CheckItemHeader::heightForWidth(int width) const { return place(width).height; }

QSize CheckItemHeader::sizeHint() const {
  // Everything on one line.
  int natural = icon_->sizeHint().width() + gap + title_->sizeHint().width() + gap + leastSpace + gap +
                value_->sizeHint().width();
  if (!badge_->isHidden()) natural += gap + badge_->sizeHint().width();
  // The preferred width puts everything on one line; the height for that width comes from the same
  // placement.
  return QSize(natural, heightForWidth(natural));
}

// A zero minimum lets the layout shrink the header freely, with heightForWidth supplying the
// height.
QSize CheckItemHeader::minimumSizeHint() const { return QSize(0, 0); }

// Judged at the current width, so the answer can change on resize.
bool CheckItemHeader::valueStandsAlone() const { return place(width()).ownLine; }

void CheckItemHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Children are repositioned on every resize, because their rectangles depend on the width.
  arrange();
}

void CheckItemHeader::arrange() {
  const Placement at = place(width());
  icon_->setGeometry(at.icon);
  title_->setGeometry(at.title);
  // A hidden badge's geometry is left untouched.
  if (!at.badge.isEmpty()) badge_->setGeometry(at.badge);
  value_->setGeometry(at.value);
}

CheckItemRow::CheckItemRow(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 4);
  pad(8, 7);

  header_ = new CheckItemHeader;
  stack->addWidget(header_);

  summary_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  summary_->setObjectName("summary");
  stack->addWidget(summary_);

  advice_ = new AdviceLine;
  advice_->setObjectName("adviceLine");
  advice_->setContentsMargins(0, 1, 0, 0);
  stack->addWidget(advice_);
}

bool CheckItemRow::showsBadge(const DiagnosticCheckItem& item) {
  // The badge appears for a raised severity, or for confirmed evidence even when the severity is
  // not raised.
  return DiagnosisStyle::isRaised(item.severity) || item.evidence == DiagnosticEvidence::confirmed;
}

void CheckItemRow::setInput(const DiagnosticCheckItem& item, const Theme& theme) {
  item_ = item;
  const QColor accent = DiagnosisStyle::severityColor(item.severity, theme);
  const bool raised = DiagnosisStyle::isRaised(item.severity);
  setLook(DiagnosisStyle::boxLook(accent, raised, 0.35, theme));

  header_->icon_->setName(DiagnosisStyle::severityIcon(item.severity));
  header_->icon_->setColor(accent);
  header_->title_->setText(qs(item.title.view()));
  header_->title_->setColor(theme.textPrimary());
  header_->badge_->setVisible(showsBadge(item));
  header_->badge_->setText(qs(label(item.evidence)));
  header_->badge_->setColor(accent);
  header_->badge_->setFill(theme.tint(accent, 0.22, 0.14));
  header_->value_->setText(qs(item.value.view()));
  header_->value_->setColor(raised ? accent : theme.textPrimary());
  // The new texts change the children's sizes, so the header is arranged now, and updateGeometry
  // makes the layout ask for heightForWidth again.
  header_->arrange();
  header_->updateGeometry();
  summary_->setText(qs(item.summary.view()));
  summary_->setColor(theme.textSecondary());
  // Advice that is missing or empty hides the line and clears it with an empty string.
  const bool hasAdvice = item.advice && !item.advice->empty();
  advice_->setVisible(hasAdvice);
  advice_->setInput(hasAdvice ? qs(item.advice->view()) : QString(), accent, theme);
}

bool CheckItemRow::valueStandsAlone() const { return header_->valueStandsAlone(); }

DiagnosisCategoryCard::DiagnosisCategoryCard(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 8);

  QHBoxLayout* header = nullptr;
  stack->addWidget(row(6, &header));
  icon_ = new SymbolIcon({}, 11.5, {});
  icon_->setObjectName("icon");
  header->addWidget(icon_);
  title_ = (new TextLabel({}, panelFont(12, Weight::semibold), {}))->oneLine();
  title_->setObjectName("title");
  header->addWidget(title_);
  addFlexibleSpace(header);
  badge_ = new PillLabel({}, panelFont(9.5, Weight::bold), {}, {}, 6, 1.5);
  badge_->setObjectName("badge");
  header->addWidget(badge_);

  QVBoxLayout* rows = nullptr;
  QWidget* list = column(6, &rows);
  list->setObjectName("rows");
  stack->addWidget(list);
  // RowList creates CheckItemRows through this factory as they are needed and keeps them for
  // reuse.
  rows_ = std::make_unique<RowList<CheckItemRow>>(rows, [] { return new CheckItemRow; });
}

DiagnosisCategoryCard::~DiagnosisCategoryCard() = default;

DiagnosticSeverity DiagnosisCategoryCard::worst(const std::vector<DiagnosticCheckItem>& items) {
  DiagnosticSeverity highest = DiagnosticSeverity::pass;
  // Takes the largest severity in the enum's order; an empty list gives pass.
  for (const auto& item : items) highest = std::max(highest, item.severity);
  return highest;
}

QString DiagnosisCategoryCard::badgeText(DiagnosticSeverity worst) {
  switch (worst) {
    case DiagnosticSeverity::warning:
      return QStringLiteral("需留意");
    case DiagnosticSeverity::danger:
      return QStringLiteral("发现异常");
    case DiagnosticSeverity::pass:
    case DiagnosticSeverity::info:
      // pass and info fall through to an empty string, which setInput uses to hide the badge.
      break;
  }
  return {};
}

void DiagnosisCategoryCard::setInput(DiagnosticCategory category,
                                     const std::vector<DiagnosticCheckItem>& items,
                                     const Theme& theme) {
  setLook(cardLook(theme));
  pad(10, 10);
  const DiagnosticSeverity w = worst(items);
  const QColor accent = DiagnosisStyle::severityColor(w, theme);
  icon_->setName(DiagnosisStyle::categoryIcon(category));
  icon_->setColor(accent);
  title_->setText(qs(title(category)));
  title_->setColor(theme.textPrimary());
  const QString badge = badgeText(w);
  badge_->setVisible(!badge.isEmpty());
  badge_->setText(badge);
  badge_->setColor(accent);
  badge_->setFill(theme.tint(accent, 0.20, 0.13));

  const std::vector<CheckItemRow*> shown = rows_->show(items.size());
  // Fills the first items.size() rows that show returned for this count.
  for (std::size_t i = 0; i < items.size(); ++i) shown[i]->setInput(items[i], theme);
  // Records how many rows are in use, because rows() must return only the rows filled here.
  shown_ = items.size();
}

std::vector<CheckItemRow*> DiagnosisCategoryCard::rows() const {
  // Returns the first shown_ rows from made(), the same rows setInput filled.
  return std::vector<CheckItemRow*>(rows_->made().begin(),
                                    rows_->made().begin() + static_cast<std::ptrdiff_t>(shown_));
}

}  // namespace meterly
