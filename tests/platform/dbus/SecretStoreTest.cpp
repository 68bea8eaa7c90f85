#include "platform/SecretStore.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/TempHome.h"

namespace meterly {
namespace {

constexpr const char* otherAccount = "meterly_test_account";
// The Admin API key's item, as the app stores it, and the variable that may stand in for it.
constexpr const char* adminAccount = "anthropic_admin_key";
constexpr const char* adminVariable = "ANTHROPIC_ADMIN_KEY";

GHashTable* newAttributes(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  for (const auto& [name, value] : pairs) g_hash_table_insert(table, g_strdup(name), g_strdup(value));
  return table;
}

// Object paths of the items that carry our service and `account`, whatever their schema.
std::vector<std::string> itemPaths(const std::string& account) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  if (service == nullptr) return {};
  GHashTable* attrs = newAttributes({{"service", SecretStore::service}, {"account", account.c_str()}});
  GList* items = secret_service_search_sync(service, nullptr, attrs, SECRET_SEARCH_ALL, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  std::vector<std::string> paths;
  for (GList* l = items; l != nullptr; l = l->next) {
    paths.emplace_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(l->data)));
  }
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attrs);
  g_object_unref(service);
  return paths;
}

// Stores an item the way some other program would: its own schema, its own attributes.
void storeForeign(const char* label, std::initializer_list<std::pair<const char*, const char*>> pairs,
                  const char* secret) {
  SecretSchema schema{};
  schema.name = "org.example.OtherTool";
  schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  int i = 0;
  for (const auto& pair : pairs) schema.attributes[i++] = {pair.first, SECRET_SCHEMA_ATTRIBUTE_STRING};
  GHashTable* attrs = newAttributes(pairs);
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_storev_sync(&schema, attrs, SECRET_COLLECTION_DEFAULT, label, secret,
                                          nullptr, &error));
  ASSERT_EQ(error, nullptr);
  g_hash_table_unref(attrs);
}

class SecretStoreTest : public ::testing::Test {
 protected:
  // The admin key's variable is set before the keyring's library starts its threads.
  explicit SecretStoreTest(std::optional<std::string> adminKeyVariable = std::nullopt) {
    env.set("ANTHROPIC_ADMIN_KEY", adminKeyVariable);
  }
  void SetUp() override {
    ASSERT_TRUE(SecretStore::set(std::nullopt, adminAccount));
    ASSERT_TRUE(SecretStore::set(std::nullopt, otherAccount));
  }
  test::ScopedEnv env;
};

TEST_F(SecretStoreTest, StoresTrimmedAndReplacesInPlace) {
  ASSERT_TRUE(SecretStore::set("  sk-ant-admin-first\n", adminAccount));
  EXPECT_EQ(SecretStore::get(adminAccount), "sk-ant-admin-first");
  auto before = itemPaths(adminAccount);
  ASSERT_EQ(before.size(), 1u);

  ASSERT_TRUE(SecretStore::set("sk-ant-admin-second", adminAccount));
  EXPECT_EQ(SecretStore::get(adminAccount), "sk-ant-admin-second");
  EXPECT_EQ(itemPaths(adminAccount), before);  // the same item, updated

  // Unicode white space counts as white space too.
  ASSERT_TRUE(SecretStore::set("\u3000\tkey\u00A0\u2028", otherAccount));
  EXPECT_EQ(SecretStore::get(otherAccount), "key");
  EXPECT_EQ(SecretStore::get(adminAccount), "sk-ant-admin-second");  // untouched
}

TEST_F(SecretStoreTest, AbsentOrBlankValueDeletes) {
  for (const auto& blank : {std::optional<std::string>(), std::optional<std::string>(""),
                            std::optional<std::string>(" \n\t ")}) {
    ASSERT_TRUE(SecretStore::set("sk-ant-admin", otherAccount));
    ASSERT_TRUE(SecretStore::set(blank, otherAccount));
    EXPECT_EQ(SecretStore::get(otherAccount), std::nullopt);
    EXPECT_TRUE(itemPaths(otherAccount).empty());
  }
  EXPECT_TRUE(SecretStore::set(std::nullopt, otherAccount));  // nothing left to delete is fine
}

struct EnvironmentKeyCase {
  std::optional<std::string> env;
  std::optional<std::string> admin;
  bool stored = true;  // false: no key is stored for the admin account
};

class SecretStoreEnvironmentKeyTest : public ::testing::WithParamInterface<EnvironmentKeyCase>,
                                      public SecretStoreTest {
 protected:
  SecretStoreEnvironmentKeyTest() : SecretStoreTest(GetParam().env) {}
};

TEST_P(SecretStoreEnvironmentKeyTest, WinsOnlyWhenNotBlankAndOnlyForTheAdminAccount) {
  const EnvironmentKeyCase& c = GetParam();
  if (c.stored) {
    ASSERT_TRUE(SecretStore::set("sk-stored", adminAccount));
  }
  ASSERT_TRUE(SecretStore::set("other-stored", otherAccount));
  EXPECT_EQ(SecretStore::get(adminAccount, adminVariable), c.admin);
  EXPECT_EQ(SecretStore::get(otherAccount), "other-stored");
  // Without a stored key the environment still answers, and it is never written anywhere.
  if (!c.stored) {
    EXPECT_TRUE(itemPaths(adminAccount).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SecretStoreEnvironmentKeyTest,
                         ::testing::Values(EnvironmentKeyCase{"  sk-env \n", "sk-env"},
                                           EnvironmentKeyCase{"   \n", "sk-stored"},
                                           EnvironmentKeyCase{"", "sk-stored"},
                                           EnvironmentKeyCase{std::nullopt, "sk-stored"},
                                           EnvironmentKeyCase{"sk-env", "sk-env", false}));

TEST_F(SecretStoreTest, AnEmptyKeyringIsNoKeyNotAFailure) {
  const SecretStore::Lookup empty = SecretStore::lookup(otherAccount);
  EXPECT_EQ(empty.status, SecretStore::Lookup::Status::absent);
  EXPECT_FALSE(empty.unavailable());
  ASSERT_TRUE(SecretStore::set("sk-ant-admin", otherAccount));
  const SecretStore::Lookup found = SecretStore::lookup(otherAccount);
  EXPECT_EQ(found.status, SecretStore::Lookup::Status::found);
  EXPECT_EQ(found.value, "sk-ant-admin");
}

TEST_F(SecretStoreTest, FindsAnotherProgramsItemByServiceOrLabel) {
  storeForeign("Tool login", {{"service", "Other Tool-credentials"}, {"user", "me"}},
               R"({"token":"from-attribute"})");
  storeForeign("Claude Code-credentials", {{"application", "claude"}}, R"({"token":"from-label"})");

  EXPECT_EQ(SecretStore::findGenericPassword("Other Tool-credentials", 10),
            R"({"token":"from-attribute"})");
  EXPECT_EQ(SecretStore::findGenericPassword("Claude Code-credentials", 10), R"({"token":"from-label"})");
  EXPECT_EQ(SecretStore::findGenericPassword("Nobody-credentials", 10), std::nullopt);
  EXPECT_EQ(SecretStore::findGenericPassword("", 10), std::nullopt);
  // Our own item is not someone else's.
  ASSERT_TRUE(SecretStore::set("sk-ant-admin", adminAccount));
  EXPECT_EQ(SecretStore::get("Other Tool-credentials"), std::nullopt);
}

// These run in a fresh process of their own (the bus connection is made once per process).
class SecretStoreWithoutServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SecretStoreWithoutServiceTest, NothingReachableMeansFailureAndNoValue) {
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/meterly-bus", 1);
        std::string storeWhy;
        std::string clearWhy;
        bool stored = SecretStore::set("sk-ant-admin", otherAccount, &storeWhy);
        bool cleared = SecretStore::set(std::nullopt, otherAccount, &clearWhy);
        auto read = SecretStore::get(otherAccount);
        auto found = SecretStore::findGenericPassword("Claude Code-credentials", 10);
        // Each failed write says why, never with the key.
        std::_Exit(!stored && !cleared && !read && !found && !storeWhy.empty() &&
                           !clearWhy.empty() && storeWhy.find("sk-ant") == std::string::npos
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SecretStoreWithoutServiceTest, AKeyringThatCannotBeAskedIsNotAnEmptyOne) {
  // A bus where nobody owns the Secret Service's name: a second bus daemon of our own.
  EXPECT_EXIT(
      {
        test::TempHome home;
        const std::string address = "unix:path=" + home.root() + "/bus";
        const std::string config = home.root() + "/bus.conf";
        home.writeFile(config,
                       "<busconfig><type>session</type><listen>" + address +
                           "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                           "<allow own=\"*\"/><allow eavesdrop=\"true\"/></policy></busconfig>");
        const pid_t daemon = ::fork();
        if (daemon == 0) {
          ::execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile",
                   ("--config-file=" + config).c_str(), static_cast<char*>(nullptr));
          ::_exit(127);
        }
        for (int i = 0; i < 200 && ::access((home.root() + "/bus").c_str(), F_OK) != 0; ++i) {
          ::usleep(50 * 1000);
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        const SecretStore::Lookup noService = SecretStore::lookup(otherAccount);
        // A refused store says why in the bus's words, never with the key.
        std::string why;
        const bool stored = SecretStore::set("sk-ant-admin-refused", otherAccount, &why);
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
        std::_Exit(noService.status == SecretStore::Lookup::Status::noService &&
                           !noService.value && !noService.reason.empty() && !stored &&
                           !why.empty() && why.find("refused") == std::string::npos
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // A bus that is not there at all.
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/meterly-bus", 1);
        const SecretStore::Lookup noBus = SecretStore::lookup(otherAccount);
        std::_Exit(noBus.unavailable() && !noBus.value ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SecretStoreWithoutServiceTest, FindGivesUpOnAServiceThatNeverAnswers) {
  EXPECT_EXIT(
      {
        // A socket that accepts connections into its backlog and never says a word.
        test::TempHome home;
        std::string path = home.root() + "/silent-bus";
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 8) != 0) {
          std::_Exit(2);
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
        auto found = SecretStore::findGenericPassword("Claude Code-credentials", 0.3);
        std::_Exit(found ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace meterly
