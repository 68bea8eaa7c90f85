#include "support/LoopbackServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "support/TempHome.h"

namespace meterly::test {
namespace {

// Sizes are compared first, then each byte after lowering, so "Content-Type" equals
// "content-type"; header names in HTTP ignore case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Decodes one query key or value: '+' becomes a space and "%41" becomes the byte 0x41; a '%'
// without two hex digits after it is kept as it is, so "a%2" stays "a%2".
std::string decodeQueryPart(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Lets a unique_ptr release an OpenSSL object with that object's own free function.
template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION, X509_EXTENSION_free>>;

// The file is closed before the writer's result is checked, so a failed write still closes it;
// OpenSSL's PEM writers return 1 on success.
void writePem(const std::string& path, const std::function<int(FILE*)>& write) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  const int ok = write(file);
  std::fclose(file);
  if (ok != 1) throw std::runtime_error("cannot write " + path);
}

// A fresh self-signed certificate for 127.0.0.1 and localhost, valid for a day.
void writeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
  // Each failed step throws; the key and certificate made so far are freed by their unique_ptrs.
  const auto fail = [](const char* what) { throw std::runtime_error(what); };
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("key generation failed");
  CertPtr cert(X509_new());
  if (!cert) fail("X509_new failed");
  // The value 2 means an X.509 version 3 certificate, which the subjectAltName extension below
  // needs.
  X509_set_version(cert.get(), 2);
  uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // Shifting right clears the top bit and or-ing 1 makes it nonzero, so the serial stays positive
  // and at least 1 even if the random bytes are all zero.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), (serial >> 1) | 1u);
  // Valid from an hour ago, so a small clock difference cannot make the certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Meterly loopback"), -1, -1, 0);
  // Issuer and subject are the same name: the certificate is self-signed.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  // Both names are listed so a client checking the host name accepts origin() and localhostUrl()
  // alike.
  ExtPtr san(X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name,
                                 "IP:127.0.0.1,DNS:localhost"));
  if (!san || X509_add_ext(cert.get(), san.get(), -1) != 1) fail("subjectAltName failed");
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) fail("signing failed");
  writePem(certPath, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  writePem(keyPath, [&](FILE* f) {
    // No cipher and no passphrase, so the TLS server can load the key directly.
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

}  // namespace

// ------------------------------------------------------------------------------------------------

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  // Returns the first match in arrival order; later headers of the same name are never returned.
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

// Splits the raw query at '&' and each part at its first '='; empty parts are skipped and a part
// without '=' gets an empty value. For example, "a=1&&b&c=x%20y" gives (a,1), (b,""), (c,"x y").
std::vector<std::pair<std::string, std::string>> RecordedRequest::queryItems() const {
  std::vector<std::pair<std::string, std::string>> items;
  std::string_view rest = query;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    if (!part.empty()) {
      const auto eq = part.find('=');
      items.emplace_back(decodeQueryPart(part.substr(0, eq)),
                         eq == std::string_view::npos ? "" : decodeQueryPart(part.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return items;
}

std::optional<std::string> RecordedRequest::queryItem(std::string_view name) const {
  // Decodes the whole query on each call; keys compare exactly, with case.
  for (auto& [key, value] : queryItems()) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// ------------------------------------------------------------------------------------------------

LoopbackServer::LoopbackServer(Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::https) {
    // The folder outlives the constructor because certificatePath() hands out the certificate's
    // path.
    folder_ = makeTempFolder("meterly-loopback");
    certificatePath_ = folder_ + "/cert.pem";
    const std::string keyPath = folder_ + "/key.pem";
    writeSelfSignedCertificate(certificatePath_, keyPath);
    auto tls = std::make_unique<httplib::SSLServer>(certificatePath_.c_str(), keyPath.c_str());
    if (!tls->is_valid()) throw std::runtime_error("TLS server setup failed");
    server_ = std::move(tls);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Limits how long an idle kept-alive connection is held open.
  server_->set_keep_alive_timeout(1);

  // Runs on the library's worker threads, so everything it touches on this object goes through
  // mutex_.
  const httplib::Server::Handler serve = [this](const httplib::Request& req,
                                                httplib::Response& res) {
    RecordedRequest request;
    request.method = req.method;
    request.path = req.path;
    // The query comes from the raw target so it stays percent-encoded.
    const auto question = req.target.find('?');
    if (question != std::string::npos) request.query = req.target.substr(question + 1);
    for (const auto& [name, value] : req.headers) {
      // These entries describe the connection rather than headers the client sent, so the log
      // leaves them out.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT") {
        continue;
      }
      request.headers.emplace_back(name, value);
    }
    request.body = req.body;
    {
      std::lock_guard lock(mutex_);
      // Logged before the answer is chosen, so a handler, or a test waiting on a delayed reply,
      // already sees this request.
      log_.push_back(request);
    }
    const CannedResponse response = answer(request);
    if (response.delay.count() > 0) waitOrStop(response.delay);
    res.status = response.status;
    for (const auto& [name, value] : response.headers) res.set_header(name, value);
    res.set_content(response.body, response.contentType);
  };
  // The ".*" pattern sends every path to the one handler; choosing by path is left to answer().
  server_->Get(".*", serve);
  server_->Post(".*", serve);
  server_->Put(".*", serve);
  server_->Patch(".*", serve);
  server_->Delete(".*", serve);
  server_->Options(".*", serve);

  int listening = -1;
  // Runs on the listening socket before binding; the descriptor is kept so the backlog can be
  // raised after the bind.
  server_->set_socket_options([&listening](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  // Returns the chosen port, or a value of zero or less on failure.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  // The library listens with a backlog of 5; a burst of parallel clients would then wait for
  // a SYN retry (a second). Listening again only raises the backlog.
  if (listening >= 0) ::listen(listening, 128);
  // Neither this thread nor the library's workers it starts (they inherit its name) read the
  // environment, so a test may change it while the server runs (TestEnvironment.h).
  thread_ = std::thread([this] {
    nameThisThreadEnvironmentFree("loopback");
    server_->listen_after_bind();
  });
  // stop() only works once the accept loop runs.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LoopbackServer::~LoopbackServer() {
  // Stopping first joins the server thread before the certificate folder is removed; removal
  // errors are ignored.
  stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void LoopbackServer::stop() {
  {
    std::lock_guard lock(mutex_);
    // A second call returns at once; notifying before server_->stop() ends the waits of delayed
    // replies, so they do not hold up the join.
    if (stopping_) return;
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::waitOrStop(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // Returns when the delay has passed or as soon as stopping_ is set.
  stopped_.wait_for(lock, delay, [this] { return stopping_; });
}

void LoopbackServer::on(const std::string& method, const std::string& path,
                        CannedResponse response) {
  // A single-element sequence, so the same answer repeats on every request.
  sequence(method, path, {std::move(response)});
}

void LoopbackServer::sequence(const std::string& method, const std::string& path,
                              std::vector<CannedResponse> responses) {
  std::lock_guard lock(mutex_);
  // Replacing a route resets its position to the first response and drops any handler.
  routes_[{method, path}] = Route{std::move(responses), 0, nullptr};
}

void LoopbackServer::handle(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // A route with a handler ignores responses; answer() checks the handler first.
  routes_[{method, path}] = Route{{}, 0, std::move(handler)};
}

CannedResponse LoopbackServer::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // HEAD is answered like GET, without a body.
    auto it = routes_.find({request.method, request.path});
    if (it == routes_.end() && request.method == "HEAD") it = routes_.find({"GET", request.path});
    // Unknown routes get 404 with a JSON error body; a sequence with no responses gives the
    // default 200 reply with an empty body.
    if (it == routes_.end()) return CannedResponse::json(R"({"error":"not found"})", 404);
    Route& route = it->second;
    if (!route.handler) {
      if (route.responses.empty()) return CannedResponse{};
      // next keeps growing but the index stops at the last one: with three responses, requests get
      // 0, 1, 2, 2, 2.
      const std::size_t index = std::min(route.next, route.responses.size() - 1);
      ++route.next;
      return route.responses[index];
    }
    // The handler is copied under the lock, so replacing the route during the call does not affect
    // this run.
    handler = route.handler;
  }
  return handler(request);  // outside the lock: a handler may look at the log
}

std::string LoopbackServer::origin() const {
  // Always the loopback address literal, the address the server is bound to.
  return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(port_);
}

std::string LoopbackServer::url(std::string_view pathAndQuery) const {
  return origin() + std::string(pathAndQuery);
}

std::string LoopbackServer::localhostUrl(std::string_view pathAndQuery) const {
  // Same port under the name "localhost", which the https certificate also covers.
  return std::string(scheme_ == Scheme::https ? "https" : "http") + "://localhost:" +
         std::to_string(port_) + std::string(pathAndQuery);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while new requests keep arriving.
  return log_;
}

std::vector<RecordedRequest> LoopbackServer::requests(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const auto& request : log_) {
    // Compares the path only; the query is not part of it.
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

std::size_t LoopbackServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return log_.size();
}

void LoopbackServer::clearRequests() {
  std::lock_guard lock(mutex_);
  // Only the log is cleared; routes and their positions in sequences stay.
  log_.clear();
}

}  // namespace meterly::test
