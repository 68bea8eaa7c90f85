#include "platform/SecretStore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Utf8.h"
#include "base/Whitespace.h"
#include "base/SharedLibrary.h"
#include "platform/Paths.h"

namespace meterly::SecretStore {

namespace {

// --- The keyring library, loaded on first use ---------------------------------------------------

// libsecret, and the GLib functions we call, found through it.
#define METERLY_SECRET_FUNCTIONS(X)                                                            \
  X(g_hash_table_unref) X(g_object_unref) X(g_list_free_full) X(g_error_free)                  \
  X(g_hash_table_new_full) X(g_str_hash) X(g_str_equal) X(g_free) X(g_hash_table_insert)       \
  X(g_strdup) X(secret_value_unref) X(secret_item_get_secret) X(secret_item_load_secret_sync)  \
  X(secret_value_get) X(secret_item_get_label) X(secret_item_get_locked)                       \
  X(secret_item_get_modified) X(secret_service_get_sync) X(secret_service_search_sync)         \
  X(secret_service_get_collections) X(secret_collection_get_locked)                            \
  X(secret_collection_get_items) X(secret_collection_load_items_sync)                          \
  X(secret_password_lookupv_sync) X(secret_password_free) X(secret_password_clearv_sync)       \
  X(secret_password_storev_sync) X(g_dbus_error_quark)

struct SecretLibrary {
#define METERLY_DECLARE(name) decltype(&::name) name = nullptr;
  METERLY_SECRET_FUNCTIONS(METERLY_DECLARE)
#undef METERLY_DECLARE
  bool complete = false;
};

const SecretLibrary& lib() {
  static const SecretLibrary table = [] {
    static const SharedLibrary library("libsecret-1.so.0");
    SecretLibrary t;
    bool ok = library.loaded();
#define METERLY_BIND(name) ok = library.bind(t.name, #name) && ok;
    METERLY_SECRET_FUNCTIONS(METERLY_BIND)
#undef METERLY_BIND
    t.complete = ok;
    return t;
  }();
  return table;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether a session bus may be reached, the way GLib looks for one: an address in the
// environment, a bus socket in the runtime folder (or where GLib looks without one), or an X
// display to start a bus for. Without any, the Secret Service cannot answer, so its libraries
// are not even loaded; when in doubt they are.
bool sessionBusMayBeReachable() {
  if (isSet("DBUS_SESSION_BUS_ADDRESS") || isSet("DISPLAY")) return true;
  std::vector<std::string> folders{"/run/user/" + std::to_string(getuid())};
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
    if (isSet(name)) folders.emplace_back(std::getenv(name));
  }
  if (isSet("HOME")) folders.push_back(Paths::joinPath(std::getenv("HOME"), ".cache"));
  return std::any_of(folders.begin(), folders.end(),
                     [](const std::string& folder) { return fileExists(Paths::joinPath(folder, "bus")); });
}

// The keyring can be asked: a bus may answer and the library is there.
bool keyringUsable() { return sessionBusMayBeReachable() && lib().complete; }

// --- Small owners for the GLib objects we touch -------------------------------------------------

struct HashTableFree {
  void operator()(GHashTable* t) const { lib().g_hash_table_unref(t); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableFree>;

struct ObjectFree {
  void operator()(gpointer o) const { lib().g_object_unref(o); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectFree>;

struct ObjectListFree {
  void operator()(GList* l) const { lib().g_list_free_full(l, lib().g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, ObjectListFree>;

struct ValueFree {
  void operator()(SecretValue* v) const { lib().secret_value_unref(v); }
};
using Value = std::unique_ptr<SecretValue, ValueFree>;

// Takes ownership of an error and tells whether there was one.
// Frees the error; `why`, when given, receives its message.
bool failed(GError* error, std::string* why = nullptr) {
  if (error == nullptr) return false;
  if (why != nullptr) *why = error->message != nullptr ? error->message : "unknown error";
  lib().g_error_free(error);
  return true;
}

HashTable attributes(std::initializer_list<std::pair<const char*, std::string>> pairs) {
  HashTable table(lib().g_hash_table_new_full(lib().g_str_hash, lib().g_str_equal, lib().g_free, lib().g_free));
  for (const auto& [name, value] : pairs) {
    lib().g_hash_table_insert(table.get(), lib().g_strdup(name), lib().g_strdup(value.c_str()));
  }
  return table;
}

// Our items: schema named after the application, attributes service and account.
const SecretSchema* schema() {
  static const SecretSchema value = [] {
    SecretSchema s{};
    s.name = "io.meterly.Meterly";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &value;
}

HashTable ourAttributes(const std::string& account) {
  return attributes({{"service", service}, {"account", account}});
}

std::optional<std::string> textOf(const char* data, std::size_t length) {
  if (data == nullptr) return std::nullopt;
  if (!isValidUtf8(std::string_view(data, length))) return std::nullopt;
  return std::string(data, length);
}

// --- Another program's item -----------------------------------------------------------------------

std::optional<std::string> secretOf(SecretItem* item) {
  Value value(lib().secret_item_get_secret(item));
  if (!value) {
    GError* error = nullptr;
    if (!lib().secret_item_load_secret_sync(item, nullptr, &error) || failed(error)) return std::nullopt;
    value.reset(lib().secret_item_get_secret(item));
  }
  if (!value) return std::nullopt;
  gsize length = 0;
  const gchar* data = lib().secret_value_get(value.get(), &length);
  return textOf(data, length);
}

bool labelled(SecretItem* item, const std::string& label) {
  gchar* own = lib().secret_item_get_label(item);
  bool same = own != nullptr && label == own;
  lib().g_free(own);
  return same;
}

// The secret of the newest unlocked item among `items` that `matches` accepts.
template <typename Matches>
std::optional<std::string> newestSecret(GList* items, Matches matches) {
  std::vector<SecretItem*> candidates;
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (!lib().secret_item_get_locked(item) && matches(item)) candidates.push_back(item);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](SecretItem* a, SecretItem* b) {
    return lib().secret_item_get_modified(a) > lib().secret_item_get_modified(b);
  });
  for (SecretItem* item : candidates) {
    if (auto text = secretOf(item)) return text;
  }
  return std::nullopt;
}

// Read only: no unlocking, no prompts, nothing written.
std::optional<std::string> lookUpForeign(const std::string& serviceName) {
  GError* error = nullptr;
  Object<SecretService> secretService(lib().secret_service_get_sync(
      static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS),
      nullptr, &error));
  if (failed(error) || !secretService) return std::nullopt;

  // Items of any schema whose "service" attribute is the name.
  HashTable wanted = attributes({{"service", serviceName}});
  ObjectList found(lib().secret_service_search_sync(
      secretService.get(), nullptr, wanted.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error));
  if (failed(error)) found.reset();
  if (auto text = newestSecret(found.get(), [](SecretItem*) { return true; })) return text;

  // Else an item whose label is the name, in any collection.
  ObjectList collections(lib().secret_service_get_collections(secretService.get()));
  for (GList* c = collections.get(); c != nullptr; c = c->next) {
    auto* collection = static_cast<SecretCollection*>(c->data);
    if (lib().secret_collection_get_locked(collection)) continue;
    ObjectList items(lib().secret_collection_get_items(collection));
    if (!items) {
      if (!lib().secret_collection_load_items_sync(collection, nullptr, &error) || failed(error)) continue;
      items.reset(lib().secret_collection_get_items(collection));
    }
    auto text = newestSecret(items.get(), [&](SecretItem* item) { return labelled(item, serviceName); });
    if (text) return text;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Takes ownership of an error and says what kind of failure it was, in its own words.
Lookup lookupFailure(GError* error) {
  const bool noOwner = error->domain == lib().g_dbus_error_quark() &&
                       (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
                        error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  std::string reason = error->message != nullptr ? error->message : "unknown error";
  lib().g_error_free(error);
  return Lookup::failure(noOwner ? Lookup::Status::noService : Lookup::Status::failed,
                         std::move(reason));
}

// Whether an item of ours for `account` exists and is locked (a lookup that found nothing may have
// been refused the unlock). Asks without unlocking and without prompts.
bool lockedItemExists(const std::string& account) {
  GError* error = nullptr;
  Object<SecretService> secretService(lib().secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
  if (failed(error) || !secretService) return false;
  HashTable attrs = ourAttributes(account);
  ObjectList found(lib().secret_service_search_sync(secretService.get(), schema(), attrs.get(),
                                                    SECRET_SEARCH_ALL, nullptr, &error));
  if (failed(error)) return false;
  for (GList* l = found.get(); l != nullptr; l = l->next) {
    if (lib().secret_item_get_locked(static_cast<SecretItem*>(l->data))) return true;
  }
  return false;
}

}  // namespace

Lookup lookup(const std::string& account, std::string_view environmentVariable) {
  try {
    if (!environmentVariable.empty()) {
      if (const char* fromEnv = std::getenv(std::string(environmentVariable).c_str())) {
        std::string key = trimWhitespace(fromEnv);
        if (!key.empty()) return Lookup(std::move(key));
      }
    }
    if (!sessionBusMayBeReachable()) {
      return Lookup::failure(Lookup::Status::noService, "no session bus");
    }
    if (!lib().complete) return Lookup::failure(Lookup::Status::noService, "libsecret is missing");
    GError* error = nullptr;
    HashTable attrs = ourAttributes(account);
    gchar* secret = lib().secret_password_lookupv_sync(schema(), attrs.get(), nullptr, &error);
    if (error != nullptr) {
      if (secret != nullptr) lib().secret_password_free(secret);
      return lookupFailure(error);
    }
    if (secret == nullptr) {
      if (lockedItemExists(account)) {
        return Lookup::failure(Lookup::Status::locked, "the item stays locked");
      }
      return Lookup();
    }
    std::optional<std::string> text = textOf(secret, std::strlen(secret));
    lib().secret_password_free(secret);
    if (!text) return Lookup::failure(Lookup::Status::failed, "the stored item is not UTF-8 text");
    return Lookup(std::move(text));
  } catch (...) {
    return Lookup::failure(Lookup::Status::failed, "out of memory");
  }
}

std::optional<std::string> get(const std::string& account, std::string_view environmentVariable) {
  return lookup(account, environmentVariable).value;
}

bool set(const std::optional<std::string>& value, const std::string& account,
         std::string* failure) {
  std::string why;
  const auto refused = [&](std::string reason) {
    if (failure != nullptr) *failure = std::move(reason);
    return false;
  };
  try {
    std::string key = value ? trimWhitespace(*value) : std::string();
    if (!sessionBusMayBeReachable()) return refused("no session bus");
    if (!lib().complete) return refused("libsecret is missing");
    GError* error = nullptr;
    HashTable attrs = ourAttributes(account);
    if (key.empty()) {
      lib().secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
      // Nothing to delete is fine.
      return failed(error, &why) ? refused(std::move(why)) : true;
    }
    if (!isValidUtf8(key)) return refused("the key is not UTF-8 text");
    // The Secret Service wants a label; it names the item in keyring managers.
    std::string label = std::string("Meterly: ") + account;
    // Same attributes = the existing item is updated in place.
    gboolean stored = lib().secret_password_storev_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), key.c_str(), nullptr, &error);
    if (failed(error, &why)) return refused(std::move(why));
    return stored ? true : refused("the Secret Service did not store the item");
  } catch (...) {
    return refused("out of memory");
  }
}

std::optional<std::string> findGenericPassword(const std::string& serviceName,
                                               double timeoutSeconds) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::string> value;
  };
  try {
    if (serviceName.empty() || !keyringUsable()) return std::nullopt;
    auto shared = std::make_shared<Shared>();
    // The worker owns what it needs; when we stop waiting it finishes on its own.
    std::thread([shared, serviceName] {
      std::optional<std::string> value;
      try {
        value = lookUpForeign(serviceName);
      } catch (...) {
      }
      std::lock_guard lock(shared->mutex);
      shared->value = std::move(value);
      shared->finished = true;
      shared->done.notify_all();
    }).detach();

    double wait = timeoutSeconds > 0 ? std::min(timeoutSeconds, 3600.0) : 0.0;
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, std::chrono::duration<double>(wait), [&] { return shared->finished; });
    if (!shared->finished) return std::nullopt;
    return std::move(shared->value);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace meterly::SecretStore
