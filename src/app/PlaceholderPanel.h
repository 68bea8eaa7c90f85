#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace meterly {

class AppSettings;
class UsageStore;

// A small stand-in for the panel: the menu-bar text, the refresh state and a refresh button.
class PlaceholderPanel : public QWidget {
  Q_OBJECT

 public:
  PlaceholderPanel(UsageStore* store, AppSettings* settings, QWidget* parent = nullptr);

  QString headlineText() const;
  QString statusText() const;
  QPushButton* refreshButton() const { return refreshButton_; }

 public slots:
  void update();

 private:
  QPointer<UsageStore> store_;
  QLabel* headline_;
  QLabel* status_;
  QPushButton* refreshButton_;
};

}  // namespace meterly
