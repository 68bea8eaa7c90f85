#include "app/views/diagnostics/CheckItemRow.h"

#include <algorithm>

#include "app/views/AccountDetailsCard.h"
#include "app/views/diagnostics/DiagnosisStyle.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/RowList.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {

CheckItemRow::CheckItemRow(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 4);
  pad(8, 7);

  QHBoxLayout* header = nullptr;
  QWidget* headerLine = row(5, &header);
  // The value's reserved width (fitValue) follows the row's width; it must not hold the row
  // itself wide, so the line's own width asks nothing of the row.
  headerLine->setSizePolicy(QSizePolicy::Ignored, headerLine->sizePolicy().verticalPolicy());
  stack->addWidget(headerLine);
  icon_ = new SymbolIcon({}, 10.5, {});
  icon_->setObjectName("icon");
  header->addWidget(icon_);
  title_ = (new TextLabel({}, panelFont(11.5, Weight::semibold), {}))->oneLine(Qt::ElideRight);
  title_->setObjectName("title");
  header->addWidget(title_);
  badge_ = new PillLabel({}, panelFont(9, Weight::bold), {}, {}, 5, 1);
  badge_->setObjectName("badge");
  header->addWidget(badge_);
  addFlexibleSpace(header, 4);
  value_ = (new TextLabel({}, panelFont(11, Weight::bold, true), {}))->oneLine(Qt::ElideMiddle);
  value_->setObjectName("value");
  header->addWidget(value_);

  summary_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  summary_->setObjectName("summary");
  stack->addWidget(summary_);

  advice_ = new AdviceLine;
  advice_->setObjectName("adviceLine");
  advice_->setContentsMargins(0, 1, 0, 0);
  stack->addWidget(advice_);
}

bool CheckItemRow::showsBadge(const DiagnosticCheckItem& item) {
  return DiagnosisStyle::isRaised(item.severity) || item.evidence == DiagnosticEvidence::confirmed;
}

void CheckItemRow::setInput(const DiagnosticCheckItem& item, const Theme& theme) {
  item_ = item;
  const QColor accent = DiagnosisStyle::severityColor(item.severity, theme);
  const bool raised = DiagnosisStyle::isRaised(item.severity);
  setLook(DiagnosisStyle::boxLook(accent, raised, 0.35, theme));

  icon_->setName(DiagnosisStyle::severityIcon(item.severity));
  icon_->setColor(accent);
  title_->setText(qs(item.title));
  title_->setColor(theme.textPrimary());
  badge_->setVisible(showsBadge(item));
  badge_->setText(qs(label(item.evidence)));
  badge_->setColor(accent);
  badge_->setFill(theme.tint(accent, 0.22, 0.14));
  value_->setText(qs(item.value));
  value_->setColor(raised ? accent : theme.textPrimary());
  fitValue();
  summary_->setText(qs(item.summary));
  summary_->setColor(theme.textSecondary());
  const bool hasAdvice = item.advice && !item.advice->empty();
  advice_->setVisible(hasAdvice);
  advice_->setInput(hasAdvice ? qs(*item.advice) : QString(), accent, theme);
}

void CheckItemRow::fitValue() {
  // The value keeps its natural width up to half the row, so a long title gives way (cut at its
  // end) before a short value is cut; only a longer value shares the shortage with the title.
  const int natural = value_->sizeHint().width();
  const int least = std::min(natural, std::max(0, width() / 2));
  if (value_->minimumWidth() != least) value_->setMinimumWidth(least);
}

void CheckItemRow::resizeEvent(QResizeEvent* event) {
  Surface::resizeEvent(event);
  fitValue();
}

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
  rows_ = std::make_unique<RowList<CheckItemRow>>(rows, [] { return new CheckItemRow; });
}

DiagnosisCategoryCard::~DiagnosisCategoryCard() = default;

DiagnosticSeverity DiagnosisCategoryCard::worst(const std::vector<DiagnosticCheckItem>& items) {
  DiagnosticSeverity highest = DiagnosticSeverity::pass;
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
  for (std::size_t i = 0; i < items.size(); ++i) shown[i]->setInput(items[i], theme);
  shown_ = items.size();
}

std::vector<CheckItemRow*> DiagnosisCategoryCard::rows() const {
  return std::vector<CheckItemRow*>(rows_->made().begin(),
                                    rows_->made().begin() + static_cast<std::ptrdiff_t>(shown_));
}

}  // namespace meterly
