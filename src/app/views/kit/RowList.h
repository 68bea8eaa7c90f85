#pragma once

#include <QBoxLayout>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace meterly {

// The rows of a list that changes length: kept in one stack, made when first needed and then
// reused. Rows past the current length are hidden, never deleted, so a row under the pointer or
// holding the focus survives every update and the widget tree stops growing at the longest list.
template <typename Row>
class RowList {
 public:
  RowList(QBoxLayout* stack, std::function<Row*()> make) : stack_(stack), make_(std::move(make)) {}

  // Shows the first `count` rows and hides the others; the rows to fill, in order.
  std::vector<Row*> show(std::size_t count) {
    while (rows_.size() < count) {
      Row* row = make_();
      stack_->addWidget(row);
      rows_.push_back(row);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setVisible(i < count);
    return std::vector<Row*>(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(count));
  }

  // Every row made so far, shown or not.
  const std::vector<Row*>& made() const { return rows_; }

 private:
  QBoxLayout* stack_;
  std::function<Row*()> make_;
  std::vector<Row*> rows_;
};

}  // namespace meterly
