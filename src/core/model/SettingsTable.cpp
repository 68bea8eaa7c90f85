#include "core/model/SettingsTable.h"

namespace meterly {

std::string_view storedKey(Setting setting) {
  std::string_view key;
  forEachSetting([&](auto row) {
    if (row.setting == setting) key = row.storedKey;
  });
  return key;
}

}  // namespace meterly
