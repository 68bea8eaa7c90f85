/*
 * Copies the window titles, runs makeDistinct over the copies with `numbered`, and writes back
 * only the titles that changed.
 */
#include "core/model/DistinctNames.h"

#include "base/ShownTextForms.h"

namespace meterly {

void numberRepeatedTitles(std::vector<QuotaWindow>& windows) {
  std::vector<ShownText> titles;
  titles.reserve(windows.size());
  for (const QuotaWindow& window : windows) titles.push_back(window.title);
  makeDistinct(titles, [](const ShownText& title, std::size_t n) { return numbered(title, n); });
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (titles[i] == windows[i].title) continue;
    // Only a window whose title changed moves its old title into repeatedTitle; the others keep
    // whatever repeatedTitle they had.
    windows[i].repeatedTitle = std::move(windows[i].title);
    windows[i].title = std::move(titles[i]);
  }
}

}  // namespace meterly
