#pragma once

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "core/model/ProviderSnapshot.h"

namespace meterly {

// Gives every name of `names` a value of its own, in their order: the first of equal names stays
// as it is, each later one becomes `numbered(name, n)` with the smallest n from 2 up that no other
// name holds, as given or as numbered. `numbered` gives a different value for each n.
// The same names in the same order always come out the same.
template <typename Name, typename Numbered>
void makeDistinct(std::vector<Name>& names, const Numbered& numbered) {
  std::set<Name> taken(names.begin(), names.end());
  if (taken.size() == names.size()) return;
  std::set<Name> firsts;
  for (Name& name : names) {
    if (firsts.insert(name).second) continue;
    for (std::size_t n = 2;; ++n) {
      Name candidate = numbered(name, n);
      if (taken.insert(candidate).second) {
        name = std::move(candidate);
        break;
      }
    }
  }
}

// Numbers the titles that windows of one snapshot share, in the windows' order: the first keeps
// its title, the next ones read "TITLE (2)", "TITLE (3)", ... (a number no other window's title
// holds). Two windows with the same words would be one row in every view. A numbered window keeps
// the title it shares in `repeatedTitle`: the number follows the answer's order, so the alerts
// pair such windows with their memory by length and reset time instead.
void numberRepeatedTitles(std::vector<QuotaWindow>& windows);

}  // namespace meterly
