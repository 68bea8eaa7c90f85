/*
 * Builds the custom radar address field: a label, a text field whose accessible name is the
 * label's text, and a placeholder showing the built-in source when that is a web address. Edits
 * are stored as typed, Return emits `refreshRequested`, and `setInput` shows the stored value.
 */
#include "app/views/settings/RadarSection.h"

#include "app/AppSettings.h"
#include "app/TrackedLinks.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/TextLabel.h"
#include "app/views/settings/SettingsControls.h"
#include "providers/radar/RadarProvider.h"

namespace meterly {

RadarSection::RadarSection(AppSettings* settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  auto* stack = vstack(this, 3);
  label_ = (new TextLabel(QStringLiteral("自定义雷达 JSON（留空用默认源）"), panelFont(11, Weight::medium), {}))
               ->wrapping();
  stack->addWidget(label_);
  field_ = new TextField(11);
  field_->setObjectName("radarURL");
  field_->edit()->setAccessibleName(label_->text());
  // The built-in source it stands in for, when one is configured.
  const std::string primary = RadarProvider::primaryForecastURL();
  // No placeholder is set when the primary address is not a web address.
  if (isWebAddress(primary)) field_->edit()->setPlaceholderText(qs(primary));
  stack->addWidget(field_);

  // `textEdited` fires only for user edits, not for text set in code, so showing the stored value
  // does not write it back.
  connect(field_->edit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { settings_->set<Setting::customRadarURL>(text.toStdString()); });
  connect(field_->edit(), &QLineEdit::returnPressed, this, &RadarSection::refreshRequested);
}

void RadarSection::setInput(const Theme& theme) {
  label_->setColor(theme.textSecondary());
  field_->setTheme(theme);
  field_->showStored(qs(settings_->get<Setting::customRadarURL>()));
}

}  // namespace meterly
