#include "app/views/settings/SettingsControls.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "app/views/kit/FocusRing.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"

namespace meterly {
namespace {

constexpr int kSwitchWidth = 30;
constexpr int kSwitchHeight = 17;
constexpr int kBoxSide = 14;

// The settings page's segments: titles that never shrink or turn bold, a track without outline,
// the chosen segment lifted with a shadow and a hairline.
SegmentStyle pickerStyle() {
  SegmentStyle style;
  style.fontSize = 11;
  style.minScale = 1.0;
  style.padX = 6;
  style.padY = 3;
  style.spacing = 2;
  style.inset = 2;
  style.trackRadius = 7;
  style.trackOutlineWidth = 0;
  style.segmentRadius = 5;
  style.boldSelected = false;
  style.selectedOutline = SegmentOutline::hairline;
  return style;
}

QWidget* fixedBox(int width, int height) {
  auto* box = new QWidget;
  box->setFixedSize(width, height);
  return box;
}

}  // namespace

// --- CheckControl, ToggleSwitch, CheckRow -----------------------------------------------------

CheckControl::CheckControl(const QString& label, double fontSize, QSize markSize, bool markFirst,
                           QWidget* parent)
    : HoverButton(parent) {
  setCheckable(true);
  setAccessibleName(label);
  auto* line = hstack(this, markFirst ? 6 : 8);
  label_ = (new TextLabel(label, panelFont(fontSize), {}))->oneLine();
  label_->setObjectName("label");
  mark_ = fixedBox(markSize.width(), markSize.height());
  if (markFirst) line->addWidget(mark_, 0, Qt::AlignVCenter);
  line->addWidget(label_, 1);
  if (!markFirst) line->addWidget(mark_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CheckControl::setTheme(const Theme& theme) {
  label_->setColor(theme.textPrimary());
  if (theme == theme_) return;
  theme_ = theme;
  update();
}

void CheckControl::checkStateSet() {
  HoverButton::checkStateSet();
  update();
}

void CheckControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintMark(painter, QRectF(mark_->geometry()));
}

ToggleSwitch::ToggleSwitch(const QString& label, double fontSize, QWidget* parent)
    : CheckControl(label, fontSize, QSize(kSwitchWidth, kSwitchHeight), false, parent) {}

void ToggleSwitch::paintMark(QPainter& painter, const QRectF& track) const {
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? theme().info() : theme().trackBg());
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double knob = track.height() - 4;
  const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  painter.setBrush(theme().white());
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

CheckRow::CheckRow(const QString& label, double fontSize, QWidget* parent)
    : CheckControl(label, fontSize, QSize(kBoxSide, kBoxSide), true, parent) {}

void CheckRow::paintMark(QPainter& painter, const QRectF& mark) const {
  const QRectF box = mark.adjusted(0.5, 0.5, -0.5, -0.5);
  if (!isChecked()) {
    painter.setPen(QPen(theme().textMuted(), 1));
    painter.setBrush(theme().subtleBg());
    painter.drawRoundedRect(box, 3.5, 3.5);
    return;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme().info());
  painter.drawRoundedRect(box, 3.5, 3.5);
  QPainterPath tick;
  tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
  tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.71);
  tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.31);
  painter.setPen(QPen(theme().white(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tick);
}

// --- PopupPicker -------------------------------------------------------------------------------

PopupPicker::PopupPicker(const QString& label, const QStringList& items, double fontSize, QWidget* parent)
    : QWidget(parent), items_(items) {
  auto* line = hstack(this, 8);
  label_ = (new TextLabel(label, panelFont(fontSize), {}))->oneLine();
  label_->setObjectName("label");
  line->addWidget(label_);
  addFlexibleSpace(line);

  button_ = new HoverButton;
  button_->setObjectName("picker");
  button_->setAccessibleName(label);
  button_->setPointingHand(true);
  auto* inner = hstack(button_, 5);
  inner->setContentsMargins(8, 3, 6, 3);
  value_ = (new TextLabel({}, panelFont(fontSize), {}))->oneLine();
  value_->setObjectName("value");
  inner->addWidget(value_);
  chevron_ = new SymbolIcon(QStringLiteral("chevron.down"), 8, {});
  inner->addWidget(chevron_, 0, Qt::AlignVCenter);
  button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  line->addWidget(button_);

  menu_ = new QMenu(this);
  menu_->setObjectName("menu");
  auto* group = new QActionGroup(menu_);
  group->setExclusive(true);
  for (int i = 0; i < items_.size(); ++i) {
    QAction* action = menu_->addAction(items_[i]);
    action->setCheckable(true);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, i] {
      if (i == current_) return;
      setCurrentIndex(i);
      emit chosen(i);
    });
  }
  connect(button_, &QAbstractButton::clicked, this, &PopupPicker::openMenu);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString PopupPicker::currentText() const {
  return current_ >= 0 && current_ < items_.size() ? items_[current_] : QString();
}

void PopupPicker::setCurrentIndex(int index) {
  if (index < 0 || index >= items_.size()) index = -1;
  current_ = index;
  value_->setText(currentText());
  const QList<QAction*> actions = menu_->actions();
  for (int i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == current_);
  button_->updateGeometry();
}

void PopupPicker::setTheme(const Theme& theme) {
  label_->setColor(theme.textPrimary());
  value_->setColor(theme.textPrimary());
  chevron_->setColor(theme.textSecondary());
  SurfaceLook look{theme.quietFill(), theme.hairline(), 1, 6};
  SurfaceLook hovered = look;
  hovered.fill = theme.translucent(0.14, 0.10);
  button_->setLooks(look, hovered);
  if (theme == theme_) return;
  theme_ = theme;
  QPalette palette = menu_->palette();
  palette.setColor(QPalette::Window, theme.cardBg());
  palette.setColor(QPalette::Base, theme.cardBg());
  palette.setColor(QPalette::WindowText, theme.textPrimary());
  palette.setColor(QPalette::Text, theme.textPrimary());
  palette.setColor(QPalette::ButtonText, theme.textPrimary());
  palette.setColor(QPalette::Highlight, theme.info());
  palette.setColor(QPalette::HighlightedText, theme.white());
  menu_->setPalette(palette);
  menu_->setFont(label_->font());
}

void PopupPicker::openMenu() {
  QAction* current = current_ >= 0 ? menu_->actions().value(current_) : nullptr;
  menu_->popup(button_->mapToGlobal(QPoint(0, button_->height())), current);
}

// --- SegmentedPicker ---------------------------------------------------------------------------

SegmentedPicker::SegmentedPicker(const QStringList& items, QWidget* parent)
    : SegmentedControl(pickerStyle(), {items.begin(), items.end()}, parent) {
  for (int i = 0; i < count(); ++i) {
    segment(i)->setObjectName(QStringLiteral("segment%1").arg(i));
    segment(i)->setPointingHand(true);
  }
  connect(this, &SegmentedControl::segmentClicked, this, [this](int index) {
    if (index == currentIndex()) return;
    setCurrentIndex(index);
    emit chosen(index);
  });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedPicker::setCurrentIndex(int index) {
  if (index != currentIndex()) setInput(index, theme_, {});
}

void SegmentedPicker::setTheme(const Theme& theme) {
  theme_ = theme;
  setInput(currentIndex(), theme_, {});
}

// --- TextField ---------------------------------------------------------------------------------

TextField::TextField(double fontSize, QWidget* parent) : Surface({}, parent) {
  auto* line = hstack(this, 0);
  pad(6, 2);
  edit_ = new QLineEdit;
  edit_->setFrame(false);
  edit_->setFont(panelFont(fontSize));
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  line->addWidget(edit_);
  // Tabbed into, the field shows the ring round its frame as every other control does.
  FocusRing::attach(edit_, this, [this] { return look().radius; });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TextField::setTheme(const Theme& theme) {
  setLook(SurfaceLook{theme.subtleBg(), theme.hairline(), 1, 5});
  QPalette palette = edit_->palette();
  const QColor base = theme.subtleBg();
  if (palette.color(QPalette::Base) == base && palette.color(QPalette::Text) == theme.textPrimary()) return;
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Window, base);
  palette.setColor(QPalette::Text, theme.textPrimary());
  palette.setColor(QPalette::PlaceholderText, theme.textMuted());
  palette.setColor(QPalette::Highlight, theme.info());
  palette.setColor(QPalette::HighlightedText, theme.white());
  edit_->setPalette(palette);
}

void TextField::showStored(const QString& text) {
  if (edit_->hasFocus() || edit_->text() == text) return;
  edit_->setText(text);
}

// --- QuietButton -------------------------------------------------------------------------------

QuietButton::QuietButton(const QString& text, double fontSize, Weight weight, int padX, double padY,
                         QWidget* parent)
    : HoverButton(parent) {
  auto* line = hstack(this, 4);
  const int y = static_cast<int>(padY);
  line->setContentsMargins(padX, y, padX, y);
  text_ = (new TextLabel(text, panelFont(fontSize, weight), {}))->oneLine();
  text_->setObjectName("text");
  text_->setAlignment(Qt::AlignCenter);
  setAccessibleName(text);
  line->addWidget(text_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setPointingHand(true);
}

void QuietButton::setTheme(const Theme& theme) {
  theme_ = theme;
  SurfaceLook look{theme.quietFill(), theme.hairline(), 1, 6};
  SurfaceLook hovered = look;
  if (isEnabled()) hovered.fill = theme.translucent(0.14, 0.10);
  setLooks(look, hovered);
  text_->setColor(isEnabled() ? theme.textPrimary() : theme.textMuted());
}

void QuietButton::changeEvent(QEvent* event) {
  HoverButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) setTheme(theme_);
}

SpinnerButton::SpinnerButton(const QString& text, QWidget* parent)
    : SymbolTextButton(10, panelFont(11, Weight::semibold), 9, 4, false, 4, parent) {
  this->text()->oneLine()->setObjectName("text");
  setLabel({}, text, {});
}

void SpinnerButton::setState(const QString& text, const QColor& color, bool busy,
                             const Theme& theme) {
  setEnabled(!busy);
  setLook(SurfaceLook{theme.quietFill(), theme.hairline(), 1, 6});
  setLabel({}, text, color, busy);
  spinner()->setColor(theme.textSecondary());
}

HoverButton* linkButton(TextLabel* text) {
  HoverButton* button = textButton(text, 0, 0);
  button->setPointingHand(true);
  return button;
}

}  // namespace meterly
