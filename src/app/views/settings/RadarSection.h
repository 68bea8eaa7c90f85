#pragma once

#include <QWidget>

#include "app/Theme.h"

namespace meterly {

class AppSettings;
class TextField;
class TextLabel;

// "第三方重置雷达": the user's own forecast address. Every edit is stored as typed; Return asks
// for a refresh so the radars are fetched from it at once.
class RadarSection : public QWidget {
  Q_OBJECT

 public:
  explicit RadarSection(AppSettings* settings, QWidget* parent = nullptr);
  void setInput(const Theme& theme);
  TextField* field() const { return field_; }

 signals:
  void refreshRequested();

 private:
  AppSettings* settings_;
  TextLabel* label_;
  TextField* field_;
};

}  // namespace meterly
