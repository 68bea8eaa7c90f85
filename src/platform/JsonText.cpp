#include "platform/JsonText.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace meterly::JsonText {

namespace {

using Json = nlohmann::json;

// The value types the parser's events carry.
struct SaxTypes {
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;
};

// Builds the value from the parser's events, refusing a container that would nest deeper than
// maxDepth and a value past the budget. Each event does a constant amount of work (nlohmann's
// callback parser instead looks through the whole parent after every object, which made a parse
// with a depth check quadratic in the number of objects).
class Builder : public SaxTypes {
 public:
  explicit Builder(std::size_t budget) : valuesLeft_(budget) {}

  Json& root() { return root_; }
  Failure failure() const { return failure_; }

  bool null() { return place(nullptr) != nullptr; }
  bool boolean(bool value) { return place(value) != nullptr; }
  bool number_integer(number_integer_t value) { return place(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return place(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) { return place(value) != nullptr; }
  bool string(string_t& value) { return place(std::move(value)) != nullptr; }
  bool binary(binary_t&) { return false; }  // JSON text has no binary values

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    // A repeated key keeps the last value, as an ordinary parse does.
    slot_ = &(*open_.back())[std::move(name)];
    return true;
  }

  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  // Puts a value where the text has it: the root, the next element of the open array, or the
  // member whose key came last. Null when the budget is spent.
  template <typename Value>
  Json* place(Value&& value) {
    if (valuesLeft_ == 0) {
      failure_ = Failure::tooManyValues;
      return nullptr;
    }
    --valuesLeft_;
    if (open_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(Json(std::forward<Value>(value)));
      return &container.back();
    }
    *slot_ = Json(std::forward<Value>(value));
    return slot_;
  }

  bool open(Json::value_t type) {
    if (open_.size() >= static_cast<std::size_t>(maxDepth)) {
      failure_ = Failure::tooDeep;
      return false;
    }
    // The parent does not grow while this container is open, so the pointer stays valid.
    Json* made = place(type);
    if (!made) return false;
    open_.push_back(made);
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Json*> open_;
  Json* slot_ = nullptr;
  std::size_t valuesLeft_;
  Failure failure_ = Failure::invalid;
};

// Counts the values of a text without building them, stopping past the budget: a text too big
// to be read is refused for the cost of a scan, not of the memory of a million values.
class Counter : public SaxTypes {
 public:
  explicit Counter(std::size_t budget) : valuesLeft_(budget) {}

  bool overBudget() const { return overBudget_; }

  bool null() { return count(); }
  bool boolean(bool) { return count(); }
  bool number_integer(number_integer_t) { return count(); }
  bool number_unsigned(number_unsigned_t) { return count(); }
  bool number_float(number_float_t, const string_t&) { return count(); }
  bool string(string_t&) { return count(); }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return count(); }
  bool start_array(std::size_t) { return count(); }
  bool end_object() { return true; }
  bool end_array() { return true; }
  bool key(string_t&) { return true; }

  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  bool count() {
    if (valuesLeft_ == 0) {
      overBudget_ = true;
      return false;
    }
    --valuesLeft_;
    return true;
  }

  std::size_t valuesLeft_;
  bool overBudget_ = false;
};

// Every value but the last takes at least two bytes of text ("0," or "{}"), so a shorter text
// cannot hold more values than the budget and needs no count.
bool mayExceed(std::string_view text, std::size_t budget) { return text.size() / 2 >= budget; }

}  // namespace

std::optional<nlohmann::json> parse(std::string_view text, std::size_t valueLimit,
                                    Failure* failure) {
  if (failure) *failure = Failure::invalid;
  try {
    const std::size_t budget = std::min(valueLimit, maxValues);
    if (mayExceed(text, budget)) {
      Counter counter(budget);
      if (!Json::sax_parse(text.data(), text.data() + text.size(), &counter) &&
          counter.overBudget()) {
        if (failure) *failure = Failure::tooManyValues;
        return std::nullopt;
      }
    }
    Builder builder(budget);
    if (!Json::sax_parse(text.data(), text.data() + text.size(), &builder)) {
      if (failure) *failure = builder.failure();
      return std::nullopt;
    }
    return std::move(builder.root());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace meterly::JsonText
