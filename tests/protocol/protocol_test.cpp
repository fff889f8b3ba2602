// The plug-in binary started as the host starts it and driven over gRPC like the host drives it.
#include "health.grpc.pb.h"
#include "launcher.grpc.pb.h"
#include "tests/protocol/plugin_process.h"
#include "tests/protocol/test_certs.h"
#include "tfplugin5.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace protocol_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// hostEnv passes this value in TF_PLUGIN_MAGIC_COOKIE; a plug-in started without exactly this text
// is expected to exit with 1.
constexpr const char* kCookie = "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";
// Generous bound for start-up under sanitizers; only a failure limit, not a speed goal.
constexpr milliseconds kStartLimit{30000};
// The host waits this long after Shutdown (or a signal) before it kills the plug-in.
constexpr milliseconds kHostExitWait{2000};

// Empty parts are kept, so n separators give n + 1 parts. A handshake line that ends in '|'
// because it carries no certificate therefore still has six fields, the last one empty.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(sep, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

// The handshake line cut at '|'. The accessors use at(), which throws on a short line, so tests
// assert that there are six fields before they use the socket or the certificate. A certificate
// field that is not valid base64 reaches derToPem as an empty string.
struct Handshake {
  std::vector<std::string> fields;
  const std::string& socket() const { return fields.at(3); }
  const std::string& cert() const { return fields.at(5); }
  std::string certPem() const { return derToPem(decodeBase64NoPadding(cert()).value_or("")); }
};

// What connect presents to the plug-in: the certificate announced in PLUGIN_CLIENT_CERT, none at
// all, a freshly made one the plug-in was never told about, or no TLS.
enum class ClientAuth { KHostCertificate, KNoCertificate, KOtherCertificate, KPlaintext };

// Gives each test its own work directory and host key pair. The usual order is hostEnv, start,
// readHandshake, a check for six fields, connect, and shutdownAndExpectCleanExit at the end. The
// work directory holds the stderr files and, through PLUGIN_UNIX_SOCKET_DIR, the directories the
// plug-ins make for their sockets.
class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so pattern holds the real directory name only after the
    // call succeeds.
    std::string pattern = (fs::temp_directory_path() / "qvproto-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    workDir_ = pattern;
  }
  // Runs after the test body has returned, when its PluginProcess locals have already killed and
  // reaped any child still running in this directory.
  void TearDown() override { fs::remove_all(workDir_); }

  // Returns a fresh map that a test may change before start. Without the certificate the variable
  // is absent from the child, since PluginProcess also strips an inherited one; that is how a host
  // turns TLS off.
  std::map<std::string, std::string> hostEnv(bool withCert = true) const {
    std::map<std::string, std::string> env = {{"TF_PLUGIN_MAGIC_COOKIE", kCookie},
                                              {"PLUGIN_PROTOCOL_VERSIONS", "6,5"},
                                              {"PLUGIN_MIN_PORT", "10000"},
                                              {"PLUGIN_MAX_PORT", "25000"},
                                              {"PLUGIN_UNIX_SOCKET_DIR", workDir_.string()}};
    if (withCert) env["PLUGIN_CLIENT_CERT"] = hostCert_.certPem;
    return env;
  }

  // The counter gives each process its own file (stderr1, stderr2, ...). PluginProcess truncates
  // the file on opening, so a shared name would lose the output of an earlier start.
  // StartedByHandPrintsNoticeAndExitsOne relies on the "stderr" prefix.
  std::unique_ptr<PluginProcess> start(const std::map<std::string, std::string>& env) {
    return std::make_unique<PluginProcess>(pluginUnderTest(), env,
                                           (workDir_ / ("stderr" + std::to_string(++starts_))).string());
  }

  // Reads the handshake line; an empty field list when none arrived.
  static Handshake readHandshake(PluginProcess& plugin) {
    std::optional<std::string> line = plugin.readLine(kStartLimit);
    if (!line) {
      // ASSERT macros need a function returning void, so this records the failure and returns no
      // fields; the caller's check for six fields then ends the test.
      ADD_FAILURE() << "no handshake line; stderr:\n" << plugin.stderrText();
      return {};
    }
    return {split(*line, '|')};
  }

  // Creating a channel does not wait for a connection. A refused certificate or a failed TLS
  // handshake therefore shows up as the status of the first call, not here.
  std::shared_ptr<grpc::Channel> connect(const Handshake& handshake, ClientAuth auth = ClientAuth::KHostCertificate) {
    grpc::ChannelArguments args;
    // 64 << 20 is 64 MiB. With gRPC's default of 4 MiB for received messages, the client itself
    // would reject the 16 MiB answer in AcceptsMessagesAboveGrpcsDefaultLimit.
    args.SetMaxReceiveMessageSize(64 << 20);  // the hosts take large schemas and states too
    // An empty certificate field means the plug-in serves without TLS, so plaintext is used
    // whatever `auth` says.
    if (auth == ClientAuth::KPlaintext || handshake.cert().empty())
      return grpc::CreateCustomChannel("unix:" + handshake.socket(), grpc::InsecureChannelCredentials(), args);
    grpc::SslCredentialsOptions tls;
    // The server certificate is self-signed, so the one from the handshake line serves as the only
    // trust root. A server holding another certificate would fail verification.
    tls.pem_root_certs = handshake.certPem();
    if (auth == ClientAuth::KHostCertificate) {
      tls.pem_cert_chain = hostCert_.certPem;
      tls.pem_private_key = hostCert_.keyPem;
    } else if (auth == ClientAuth::KOtherCertificate) {
      // Well formed, but with a key pair the plug-in did not receive, so a refusal shows that it
      // compares against the host's certificate rather than taking whichever one is offered.
      KeyPair other = makeClientCertificate();
      tls.pem_cert_chain = other.certPem;
      tls.pem_private_key = other.keyPem;
    }
    // The target is a socket path and has no host name to verify, so the check is pointed at the
    // name the server certificate carries.
    args.SetSslTargetNameOverride("localhost");
    return grpc::CreateCustomChannel("unix:" + handshake.socket(), grpc::SslCredentials(tls), args);
  }

  // Must be set before the call starts. A plug-in that hangs then gives a DEADLINE_EXCEEDED status
  // after 20 seconds instead of blocking the test run.
  static void setDeadline(grpc::ClientContext& context) {
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
  }

  static grpc::Status getSchema(const std::shared_ptr<grpc::Channel>& channel,
                                tfplugin5::GetProviderSchema::Response* response) {
    grpc::ClientContext context;
    setDeadline(context);
    return tfplugin5::Provider::NewStub(channel)->GetSchema(&context, {}, response);
  }

  // The default name is the service a plug-in is expected to report as SERVING; expectServing also
  // passes an unknown name to see it refused.
  static grpc::Status checkHealth(const std::shared_ptr<grpc::Channel>& channel,
                                  grpc::health::v1::HealthCheckResponse* response,
                                  const std::string& service = "plugin") {
    grpc::ClientContext context;
    setDeadline(context);
    grpc::health::v1::HealthCheckRequest request;
    request.set_service(service);
    return grpc::health::v1::Health::NewStub(channel)->Check(&context, request, response);
  }

  // An OK status only tells that the request was answered. Whether the process then ends is for
  // the caller to check with waitForExit.
  static grpc::Status shutdown(const std::shared_ptr<grpc::Channel>& channel) {
    grpc::ClientContext context;
    setDeadline(context);
    plugin::Empty response;
    return plugin::GRPCController::NewStub(channel)->Shutdown(&context, {}, &response);
  }

  // Checks that the provider and the health service both answer on this channel. The checks are
  // not fatal, so the caller goes on to its own shutdown even after a failure here.
  static void expectServing(const std::shared_ptr<grpc::Channel>& channel) {
    tfplugin5::GetProviderSchema::Response schema;
    grpc::Status status = getSchema(channel, &schema);
    EXPECT_TRUE(status.ok()) << status.error_message();
    EXPECT_TRUE(schema.provider().has_block());
    grpc::health::v1::HealthCheckResponse health;
    status = checkHealth(channel, &health);
    EXPECT_TRUE(status.ok()) << status.error_message();
    EXPECT_EQ(health.status(), grpc::health::v1::HealthCheckResponse::SERVING);
    // A health service that reported SERVING for whatever name it was given would pass the check
    // above; this one requires it to look at the name.
    status = checkHealth(channel, &health, "no.such.Service");
    EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND) << status.error_message();
  }

  // Shutdown through the controller, as the host ends every provider process.
  void shutdownAndExpectCleanExit(PluginProcess& plugin, const Handshake& handshake) {
    // Opens a channel of its own with the host certificate, so it also works in tests whose other
    // channels were refused. With TLS off, the empty certificate field makes it plaintext.
    grpc::Status status = shutdown(connect(handshake));
    EXPECT_TRUE(status.ok()) << status.error_message();
    // waitForExit gives nullopt on timeout, which differs from 0, so a plug-in that is still
    // running fails here just like one with a nonzero code.
    EXPECT_EQ(plugin.waitForExit(kHostExitWait), 0) << plugin.stderrText();
    // The socket's parent is the directory the plug-in made for itself, not workDir_, which has to
    // survive until TearDown.
    EXPECT_FALSE(fs::exists(fs::path(handshake.socket()).parent_path()));
  }

  fs::path workDir_;
  // The same pair goes into PLUGIN_CLIENT_CERT and into the channel credentials. Making a new one
  // for either side would get the host's own calls refused.
  KeyPair hostCert_ = makeClientCertificate();
  int starts_ = 0;
};

// The "wrong" value is the first 16 characters of kCookie, so a comparison of prefixes would not
// be enough to pass. std::optional keeps an absent variable apart from an empty one.
TEST_F(ProtocolTest, StartedByHandPrintsNoticeAndExitsOne) {
  const struct {
    const char* name;
    std::optional<std::string> cookie;
  } cases[] = {{"missing", std::nullopt}, {"empty", ""}, {"wrong", "d602bf8f470bc67c"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = hostEnv();
    env.erase("TF_PLUGIN_MAGIC_COOKIE");
    if (c.cookie) env["TF_PLUGIN_MAGIC_COOKIE"] = *c.cookie;
    auto plugin = start(env);
    // Waiting for the exit first means restOfStdout sees everything up to EOF, so the empty result
    // proves that no handshake line was printed.
    EXPECT_EQ(plugin->waitForExit(kStartLimit), 1);
    EXPECT_EQ(plugin->restOfStdout(), "");
    EXPECT_NE(plugin->stderrText().find("not meant to be run directly"), std::string::npos) << plugin->stderrText();
  }
  // No socket directory was made for a process that refused to start.
  for (const auto& entry : fs::directory_iterator(workDir_))
    EXPECT_EQ(entry.path().filename().string().rfind("stderr", 0), 0u) << entry.path();
}

// The three values fail in different ways: no PEM markers at all, PEM of the wrong kind, and a
// certificate envelope without contents. For each the plug-in must exit before the handshake and
// name the variable on stderr, since the host would otherwise get a line for a server it cannot
// use.
TEST_F(ProtocolTest, RefusesAHostCertificateThatDoesNotParse) {
  // A certificate's outer shape with nothing inside: only the TLS set-up can tell.
  const std::string hollow = "-----BEGIN CERTIFICATE-----\nMAcwADAAAwEA\n-----END CERTIFICATE-----\n";
  const struct {
    const char* name;
    std::string pem;
  } cases[] = {{"not PEM", "garbage"}, {"a key, not a certificate", hostCert_.keyPem}, {"hollow", hollow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = hostEnv();
    env["PLUGIN_CLIENT_CERT"] = c.pem;
    auto plugin = start(env);
    EXPECT_EQ(plugin->waitForExit(kStartLimit), 1);
    EXPECT_EQ(plugin->restOfStdout(), "");
    EXPECT_NE(plugin->stderrText().find("PLUGIN_CLIENT_CERT"), std::string::npos) << plugin->stderrText();
  }
}

// Version 5 has to be found as a whole entry in any position. Spaces around it and unreadable
// neighbours are tolerated (" 6 , 5 ", "x,5"), while "55" must not match merely because it
// contains a 5. Without a 5 in the list there is no handshake, only an exit with 1 and a message.
TEST_F(ProtocolTest, ChoosesProtocolFiveFromTheOfferedSet) {
  const struct {
    const char* offered;
    bool accepted;
  } cases[] = {{"6,5", true}, {"5,6", true},  {"5", true},   {" 6 , 5 ", true}, {"x,5", true},
               {"6", false},  {"4,6", false}, {"55", false}, {"6,x", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    auto env = hostEnv();
    env["PLUGIN_PROTOCOL_VERSIONS"] = c.offered;
    auto plugin = start(env);
    if (c.accepted) {
      Handshake handshake = readHandshake(*plugin);
      ASSERT_EQ(handshake.fields.size(), 6u);
      // Field 1 announces the chosen version: from "6,5" the plug-in must answer 5 although 6 is
      // listed first.
      EXPECT_EQ(handshake.fields[1], "5");
      shutdownAndExpectCleanExit(*plugin, handshake);
    } else {
      EXPECT_EQ(plugin->waitForExit(kStartLimit), 1);
      EXPECT_EQ(plugin->restOfStdout(), "");
      EXPECT_NE(plugin->stderrText().find("protocol 5"), std::string::npos) << plugin->stderrText();
    }
  }
}

// Runs the same start, handshake, calls and shutdown for each transport. The socket directory
// comes from PLUGIN_UNIX_SOCKET_DIR or, when that is absent, from TMPDIR; leaving out the client
// certificate makes the plug-in serve plaintext.
TEST_F(ProtocolTest, HandshakeLineThenSchemaAndHealthOverTheAnnouncedTransport) {
  const struct {
    const char* name;
    bool clientCert;
    bool socketDirFromTmpdir;
  } cases[] = {{"mutual TLS, PLUGIN_UNIX_SOCKET_DIR", true, false},
               {"mutual TLS, TMPDIR", true, true},
               {"TLS disabled by the host", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = hostEnv(c.clientCert);
    if (c.socketDirFromTmpdir) {
      // With the variable erased the plug-in has to fall back to TMPDIR. Both point at workDir_,
      // so the location check below holds for either case.
      env.erase("PLUGIN_UNIX_SOCKET_DIR");
      env["TMPDIR"] = workDir_.string();
    }
    auto plugin = start(env);
    Handshake handshake = readHandshake(*plugin);
    ASSERT_EQ(handshake.fields.size(), 6u);
    EXPECT_EQ(handshake.fields[0], "1");
    EXPECT_EQ(handshake.fields[1], "5");
    EXPECT_EQ(handshake.fields[2], "unix");
    EXPECT_EQ(handshake.fields[4], "grpc");

    fs::path socket = handshake.socket();
    EXPECT_TRUE(fs::is_socket(socket)) << socket;
    // The socket sits one level down, in a directory of its own inside workDir_. That directory is
    // what the clean-exit check later expects to be gone.
    EXPECT_EQ(socket.parent_path().parent_path(), workDir_);
    fs::perms dirPerms = fs::status(socket.parent_path()).permissions();
    // Group and others may have no permission bit at all: 0700 & 0077 is 0 and passes, while 0750
    // & 0077 leaves 0050 and fails.
    EXPECT_EQ(dirPerms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    if (c.clientCert) {
      // The field is base64 without '=' padding, the form decodeBase64NoPadding reads. The ASSERT
      // that follows stops the test before connect would use an undecodable certificate as its
      // trust root.
      EXPECT_EQ(handshake.cert().find('='), std::string::npos);
      ASSERT_TRUE(decodeBase64NoPadding(handshake.cert())) << handshake.cert();
      EXPECT_NE(handshake.certPem(), "") << "not a DER certificate";
    } else {
      EXPECT_EQ(handshake.cert(), "");
    }
    expectServing(connect(handshake));
    shutdownAndExpectCleanExit(*plugin, handshake);
  }
}

// Checks the certificate from the handshake line with OpenSSL directly, then starts a second
// plug-in to see that it gets a different one.
TEST_F(ProtocolTest, ServerCertificateIsFreshAndWhatTheHostVerifies) {
  auto first = start(hostEnv());
  Handshake handshake = readHandshake(*first);
  ASSERT_EQ(handshake.fields.size(), 6u);
  std::string der = decodeBase64NoPadding(handshake.cert()).value_or("");
  // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets a separate
  // variable; der must stay alive during the call.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  ASSERT_NE(cert, nullptr);

  // The flag rules out the subject's common name, so "localhost" has to be among the subject
  // alternative names. A match returns 1, no match 0 and an error a negative number.
  EXPECT_EQ(X509_check_host(cert.get(), "localhost", 0, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT, nullptr), 1);
  // The certificate doubles as the trust root in connect, so it has to count as a CA;
  // X509_check_ca returns 0 for one that does not.
  EXPECT_GE(X509_check_ca(cert.get()), 1);
  const uint32_t usage = KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT | KU_KEY_AGREEMENT | KU_KEY_CERT_SIGN;
  // Masking before comparing requires each listed bit and permits further ones. The extended usage
  // below is tested the same way.
  EXPECT_EQ(X509_get_key_usage(cert.get()) & usage, usage);
  const uint32_t extUsage = XKU_SSL_SERVER | XKU_SSL_CLIENT;
  EXPECT_EQ(X509_get_extended_key_usage(cert.get()) & extUsage, extUsage);
  // The result is negative for a time that has passed, positive for one still to come and 0 on
  // error, so these strict comparisons also fail for a date that cannot be read.
  EXPECT_LT(X509_cmp_current_time(X509_get0_notBefore(cert.get())), 0);
  EXPECT_GT(X509_cmp_current_time(X509_get0_notAfter(cert.get())), 0);

  EVP_PKEY* key = X509_get0_pubkey(cert.get());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EVP_PKEY_base_id(key), EVP_PKEY_EC);
  // The buffer starts zeroed, so if the lookup fails the name is empty, matches none of the three
  // curves and fails the check.
  char curve[64] = {};
  size_t curveLen = 0;
  EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &curveLen);
  EXPECT_TRUE(std::string(curve) == "prime256v1" || std::string(curve) == "secp384r1" ||
              std::string(curve) == "secp521r1")
      << curve;
  // Verifying the signature with the certificate's own key succeeds only when that key signed it.
  EXPECT_EQ(X509_verify(cert.get(), key), 1) << "not self-signed";

  // The first plug-in is still running, so this also shows that two can serve side by side under
  // one workDir_ with separate sockets.
  auto second = start(hostEnv());
  Handshake other = readHandshake(*second);
  ASSERT_EQ(other.fields.size(), 6u);
  EXPECT_NE(other.cert(), handshake.cert()) << "the certificate must be made anew at each start";
  shutdownAndExpectCleanExit(*first, handshake);
  shutdownAndExpectCleanExit(*second, other);
}

// One running plug-in faces each kind of wrong client in turn, on new channels, so a refused
// connection cannot influence the next attempt.
TEST_F(ProtocolTest, RefusesClientsWithoutTheHostCertificate) {
  auto plugin = start(hostEnv());
  Handshake handshake = readHandshake(*plugin);
  ASSERT_EQ(handshake.fields.size(), 6u);
  const struct {
    const char* name;
    ClientAuth auth;
  } cases[] = {{"no client certificate", ClientAuth::KNoCertificate},
               {"a certificate the host did not send", ClientAuth::KOtherCertificate},
               {"plaintext", ClientAuth::KPlaintext}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tfplugin5::GetProviderSchema::Response schema;
    EXPECT_FALSE(getSchema(connect(handshake, c.auth), &schema).ok());
    // Shutdown is tried as well as the schema call because it belongs to a different service; a
    // refusal that covered only the provider service would let a stranger end the process.
    EXPECT_FALSE(shutdown(connect(handshake, c.auth)).ok());
  }
  // Still serving the host after the refusals, and the refused Shutdown did not stop it.
  EXPECT_EQ(plugin->waitForExit(milliseconds(0)), std::nullopt);
  // A zero timeout makes the check above a single look at the process. This call then shows that
  // the host's certificate is still accepted on the same socket.
  expectServing(connect(handshake));
  shutdownAndExpectCleanExit(*plugin, handshake);
}

// Ctrl-C in a terminal sends SIGINT to the whole foreground process group, plug-ins included. The
// plug-in has to keep serving so that the host can finish its work and end it in its own way;
// SIGTERM, in contrast, must stop it.
TEST_F(ProtocolTest, IgnoresSigintAndStopsCleanlyOnSigterm) {
  auto plugin = start(hostEnv());
  Handshake handshake = readHandshake(*plugin);
  ASSERT_EQ(handshake.fields.size(), 6u);
  plugin->signal(SIGINT);
  // The two calls here also give the process time to react to the signal, so the check that it is
  // still running does not come too early.
  expectServing(connect(handshake));
  EXPECT_EQ(plugin->waitForExit(milliseconds(0)), std::nullopt);

  plugin->signal(SIGTERM);
  EXPECT_EQ(plugin->waitForExit(kHostExitWait), 0) << plugin->stderrText();
  EXPECT_FALSE(fs::exists(fs::path(handshake.socket()).parent_path()));
}

// A host killed with SIGKILL cannot stop its plug-ins: they notice that their parent is gone, end
// their work as Stop would (a call that never ends included), and exit with their socket
// directory removed.
TEST_F(ProtocolTest, ExitsSoonAfterItsHostIsKilled) {
  // A shell stands in for the host: it starts the plug-in, tells its pid, and is then killed.
  PluginProcess host("/bin/sh", hostEnv(), (workDir_ / "stderr-plugin").string(),
                     {"-c", "\"$0\" & echo \"plugin-pid $!\"; wait", pluginUnderTest()});
  // With sh -c, the first argument after the script becomes $0, here the plug-in's path. The
  // script runs it in the background, prints its pid from $! and waits, so the shell stays its
  // parent. Both write to the same stdout pipe and the same stderr file.
  pid_t plugin = 0;
  Handshake handshake;
  // The shell's echo and the plug-in's handshake race for the pipe, so the two lines may come in
  // either order and are told apart by their prefix.
  for (int lines = 0; lines < 2; ++lines) {
    std::optional<std::string> line = host.readLine(kStartLimit);
    ASSERT_TRUE(line) << host.stderrText();
    // The prefix "plugin-pid " is 11 characters long, so the number starts at offset 11.
    if (line->rfind("plugin-pid ", 0) == 0)
      plugin = std::stoi(line->substr(11));
    else
      handshake = {split(*line, '|')};
  }
  ASSERT_GT(plugin, 0);
  ASSERT_EQ(handshake.fields.size(), 6u);
  auto channel = connect(handshake);
  expectServing(channel);
  // Keeps one call open while the host dies. The lambda copies the channel pointer, and the status
  // is ignored because the call is expected to break off. Its 30 second deadline exceeds the 10
  // second wait below, so it is not the client's own timeout that frees the plug-in.
  std::thread inFlight([channel] {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
    tfplugin5::Configure::Response response;
    tfplugin5::Provider::NewStub(channel)->Configure(&context, {}, &response);
  });
  std::this_thread::sleep_for(milliseconds(300));  // the call is in the plug-in's hands

  host.signal(SIGKILL);
  // This reaps the shell only, with 128 + 9 = 137. The plug-in is a grandchild of the test, so
  // waitpid cannot watch it and /proc is read instead.
  ASSERT_EQ(host.waitForExit(kHostExitWait), 128 + SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  // Gone: no such process, or a zombie its new parent has not reaped yet.
  auto gone = [plugin] {
    std::ifstream stat("/proc/" + std::to_string(plugin) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t paren = text.rfind(')');
    return text.empty() || (paren != std::string::npos && text.compare(paren, 3, ") Z") == 0);
  };
  // Polls for up to 10 seconds although only 5 are allowed below, so a plug-in that exits late is
  // reported differently from one that stays.
  while (!gone() && std::chrono::steady_clock::now() - killed < std::chrono::seconds(10))
    std::this_thread::sleep_for(milliseconds(50));
  EXPECT_TRUE(gone()) << "the plug-in outlived its host by 10 s";
  EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(5));
  EXPECT_FALSE(fs::exists(fs::path(handshake.socket()).parent_path()));
  if (pluginUnderTest() == QUORVEL_PROTOCOL_TEST_PLUGIN) {  // its Configure never answers; stopWork says so
    // The plug-in inherited the shell's stderr, so its messages are found in the file given to
    // `host`.
    EXPECT_NE(host.stderrText().find("stopWork called"), std::string::npos) << host.stderrText();
  }
  EXPECT_NE(host.stderrText().find("is gone: stopping"), std::string::npos) << host.stderrText();
  // The thread must be joined before it is destroyed, or std::terminate ends the whole test
  // program.
  inFlight.join();
}

// Tests the limit in both directions with the test plug-in, which sends the value back; with
// another binary only the request is large.
TEST_F(ProtocolTest, AcceptsMessagesAboveGrpcsDefaultLimit) {
  auto plugin = start(hostEnv());
  Handshake handshake = readHandshake(*plugin);
  ASSERT_EQ(handshake.fields.size(), 6u);
  // A 16 MiB msgpack string (str32): four times gRPC's default limit, a valid value.
  const uint32_t size = 16u << 20;
  // The length follows the type byte in big-endian order: 16 << 20 is 16777216, or 0x01000000, so
  // the header is db 01 00 00 00 and the whole message takes 16777221 bytes.
  std::string msgpack = {'\xdb', static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                         static_cast<char>(size >> 8), static_cast<char>(size)};
  msgpack.append(size, 'q');
  {
    tfplugin5::PrepareProviderConfig::Request request;
    request.mutable_config()->set_msgpack(msgpack);
    tfplugin5::PrepareProviderConfig::Response response;
    grpc::ClientContext context;  // ends the call before Shutdown, as the host does
    setDeadline(context);
    grpc::Status status =
        tfplugin5::Provider::NewStub(connect(handshake))->PrepareProviderConfig(&context, request, &response);
    EXPECT_TRUE(status.ok()) << status.error_code() << ": " << status.error_message();
    if (pluginUnderTest() == QUORVEL_PROTOCOL_TEST_PLUGIN) {  // it answers with the configuration
      // EXPECT_TRUE on the comparison keeps a failure readable: it prints the size, where
      // EXPECT_EQ would print both 16 MiB strings.
      EXPECT_TRUE(response.prepared_config().msgpack() == msgpack) << response.prepared_config().msgpack().size();
    }
  }
  shutdownAndExpectCleanExit(*plugin, handshake);
}

// Every call runs on a thread of its own until it answers: with more calls waiting on the service
// than the host's usual ten, a Stop must still be taken and answered at once, and end them.
TEST_F(ProtocolTest, AnswersStopWhileManyCallsWait) {
  if (pluginUnderTest() != QUORVEL_PROTOCOL_TEST_PLUGIN) GTEST_SKIP() << "needs the test plug-in's waiting calls";
  auto plugin = start(hostEnv());
  Handshake handshake = readHandshake(*plugin);
  ASSERT_EQ(handshake.fields.size(), 6u);
  auto stub = tfplugin5::Provider::NewStub(connect(handshake));
  // 24 is well above the ten calls a host usually makes at once, so a server with a thread pool of
  // about that size would have no thread left for Stop.
  constexpr int kWaiting = 24;
  std::atomic<int> answered{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < kWaiting; ++i)
    callers.emplace_back([&] {
      grpc::ClientContext context;
      setDeadline(context);
      tfplugin5::ReadResource::Response response;
      if (stub->ReadResource(&context, {}, &response).ok()) ++answered;
    });
  // Gives the calls time to reach the plug-in. If one were answered already, the test would not
  // show that Stop is what releases them.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(answered.load(), 0) << "the calls should wait for Stop";
  {
    grpc::ClientContext context;
    // Shorter than the callers' 20 seconds: a Stop queued behind the waiting calls fails here
    // before their deadlines could free a thread for it.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    tfplugin5::Stop::Response response;
    grpc::Status status = stub->Stop(&context, {}, &response);
    EXPECT_TRUE(status.ok()) << status.error_code() << ": " << status.error_message();
  }
  for (auto& t : callers) t.join();
  // Read after the joins, so the count is final.
  EXPECT_EQ(answered.load(), kWaiting);
  shutdownAndExpectCleanExit(*plugin, handshake);
}

// msgpack of a map of short texts to short texts (fixmap, fixstr): enough for a configuration.
std::string msgpackTexts(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out(1, static_cast<char>(0x80 | entries.size()));
  for (const auto& [k, v] : entries)
    for (const std::string* s : {&k, &v}) out += static_cast<char>(0xa0 | s->size()) + *s;
  return out;
}

// Every RPC of the .proto must be served: one left out would hang the host rather than answer
// (the test plug-in implements none of these, so they answer UNIMPLEMENTED, which hosts take as
// "no identities"). The identity RPCs answer before Configure, as the host asks them.
TEST_F(ProtocolTest, AnswersIdentitySchemasAndUpgradesStoredIdentities) {
  auto plugin = start(hostEnv());
  Handshake handshake = readHandshake(*plugin);
  auto stub = tfplugin5::Provider::NewStub(connect(handshake));
  // Chooses the expectations for the whole test. A call answered UNIMPLEMENTED leaves its response
  // empty, so the counts of 0 below hold for the test plug-in without a separate branch.
  const bool provider = pluginUnderTest() != QUORVEL_PROTOCOL_TEST_PLUGIN;
  const grpc::StatusCode expected = provider ? grpc::StatusCode::OK : grpc::StatusCode::UNIMPLEMENTED;
  {
    tfplugin5::GetResourceIdentitySchemas::Response response;
    grpc::ClientContext context;
    setDeadline(context);
    ASSERT_EQ(stub->GetResourceIdentitySchemas(&context, {}, &response).error_code(), expected);
    EXPECT_EQ(response.diagnostics_size(), 0);
    // The provider's count is exact, so giving a further resource type an identity means changing
    // this number.
    EXPECT_EQ(response.identity_schemas().size(), provider ? 9u : 0u);
    if (provider) {
      ASSERT_EQ(response.identity_schemas().count("quorvel_destination"), 1u);
      const auto& schema = response.identity_schemas().at("quorvel_destination");
      EXPECT_EQ(schema.version(), 0);
      std::vector<std::string> names;
      for (const auto& a : schema.identity_attributes()) {
        names.push_back(a.name());
        // Attribute types travel as JSON, so a string type is the text string with its quotes
        // included.
        EXPECT_EQ(a.type(), R"("string")");
        EXPECT_TRUE(a.required_for_import() && !a.optional_for_import());
        EXPECT_FALSE(a.description().empty());
      }
      // The vectors are compared element by element, so the order of the attributes counts as well
      // as their names.
      EXPECT_EQ(names, (std::vector<std::string>{"project_key", "env_key", "id"}));
    }
  }
  {
    tfplugin5::UpgradeResourceIdentity::Request request;
    request.set_type_name("quorvel_project");
    request.set_version(0);
    // The stored identity is sent as JSON at version 0, the way it lies in the state; the answer
    // must carry an upgraded identity only when the provider binary is tested.
    request.mutable_raw_identity()->set_json(R"({"key":"shop"})");
    tfplugin5::UpgradeResourceIdentity::Response response;
    grpc::ClientContext context;
    setDeadline(context);
    ASSERT_EQ(stub->UpgradeResourceIdentity(&context, request, &response).error_code(), expected);
    EXPECT_EQ(response.diagnostics_size(), 0);
    EXPECT_EQ(response.has_upgraded_identity(), provider);
  }
  shutdownAndExpectCleanExit(*plugin, handshake);
}

// The provider's own functions, ephemeral resource and write-only attributes over the wire: they
// exist only in the provider binary, not in the minimal test plug-in.
TEST_F(ProtocolTest, FunctionsEphemeralResourcesAndWriteOnlyAttributes) {
  // The cases below run in order on one plug-in and never call Configure, so they also show which
  // calls work before it: the schema, functions, validation and closing do, while opening an
  // ephemeral resource reports an error.
  if (pluginUnderTest() == QUORVEL_PROTOCOL_TEST_PLUGIN) GTEST_SKIP() << "needs the provider binary";
  auto plugin = start(hostEnv());
  Handshake handshake = readHandshake(*plugin);
  ASSERT_EQ(handshake.fields.size(), 6u);
  auto stub = tfplugin5::Provider::NewStub(connect(handshake));
  {
    tfplugin5::GetProviderSchema::Response schema;
    ASSERT_TRUE(getSchema(connect(handshake), &schema).ok());
    EXPECT_TRUE(schema.server_capabilities().get_provider_schema_optional());
    // The presence of a name is asserted before at() is used, because a lookup of a missing key in
    // a protobuf map aborts the process instead of failing the test.
    ASSERT_EQ(schema.functions().count("rollout_weights"), 1u);
    const auto& weights = schema.functions().at("rollout_weights");
    ASSERT_EQ(weights.parameters_size(), 1);
    EXPECT_EQ(weights.parameters(0).name(), "percentages");
    EXPECT_EQ(weights.parameters(0).type(), R"(["list","number"])");
    EXPECT_EQ(weights.return_().type(), R"(["list","number"])");
    EXPECT_EQ(schema.functions().count("flag_id"), 1u);
    EXPECT_EQ(schema.functions().count("flag_environment_id"), 1u);
    ASSERT_EQ(schema.ephemeral_resource_schemas().count("quorvel_environment"), 1u);
    // Collects the attributes by name so that the checks do not depend on their order in the
    // schema.
    std::map<std::string, tfplugin5::Schema::Attribute> env, hook;
    for (const auto& a : schema.ephemeral_resource_schemas().at("quorvel_environment").block().attributes())
      env[a.name()] = a;
    // Each count is 0 or 1, so a sum of 2 means both names are present and the at() calls below
    // cannot throw.
    ASSERT_EQ(env.count("api_key") + env.count("project_key"), 2u);
    EXPECT_TRUE(env.at("api_key").sensitive() && env.at("api_key").computed());
    EXPECT_TRUE(env.at("project_key").required());
    EXPECT_EQ(env.count("id"), 0u);
    for (const auto& a : schema.resource_schemas().at("quorvel_webhook").block().attributes()) hook[a.name()] = a;
    ASSERT_EQ(hook.count("secret_wo") + hook.count("secret"), 2u);
    // The webhook offers the secret in two forms: secret_wo is write-only and neither computed,
    // while plain secret stays an ordinary attribute.
    EXPECT_TRUE(hook.at("secret_wo").write_only());
    EXPECT_TRUE(hook.at("secret_wo").sensitive());
    EXPECT_FALSE(hook.at("secret_wo").computed());
    EXPECT_FALSE(hook.at("secret").write_only());
  }
  {
    tfplugin5::GetFunctions::Response functions;
    grpc::ClientContext context;
    setDeadline(context);
    ASSERT_TRUE(stub->GetFunctions(&context, {}, &functions).ok());
    // These are the three functions looked up by name in the schema above; a new one has to raise
    // this count.
    EXPECT_EQ(functions.functions().size(), 3u);
  }
  // No Configure has happened: functions work all the same.
  auto call = [&](const std::string& arguments) {
    tfplugin5::CallFunction::Request request;
    request.set_name("rollout_weights");
    request.add_arguments()->set_msgpack(arguments);
    tfplugin5::CallFunction::Response response;
    grpc::ClientContext context;
    setDeadline(context);
    EXPECT_TRUE(stub->CallFunction(&context, request, &response).ok());
    return response;
  };
  // 92 opens an array of two; 3c is 60 and 28 is 40.
  auto ok = call("\x92\x3c\x28");  // [60, 40]
  EXPECT_FALSE(ok.has_error()) << ok.error().text();
  // Each percentage comes back times 1000. The results no longer fit one byte, so cd marks a
  // 16-bit number: ea60 is 60000 and 9c40 is 40000.
  EXPECT_EQ(ok.result().msgpack(), "\x92\xcd\xea\x60\xcd\x9c\x40");  // [60000, 40000]
  auto bad = call("\x92\x3c\x27");                                   // [60, 39]
  ASSERT_TRUE(bad.has_error());
  // The index of the faulty argument is 0, which is also what an unset field reads as, so its
  // presence is checked first.
  ASSERT_TRUE(bad.error().has_function_argument());
  EXPECT_EQ(bad.error().function_argument(), 0);
  EXPECT_EQ(bad.error().text(), "the percentages add up to 99, not 100");
  EXPECT_FALSE(bad.has_result());

  // A host that does not say it takes write-only attributes is refused them, by name.
  for (bool allowed : {false, true}) {
    tfplugin5::ValidateResourceTypeConfig::Request request;
    request.set_type_name("quorvel_webhook");
    request.mutable_config()->set_msgpack(msgpackTexts({{"url", "https://h.example/x"}, {"secret_wo", "s"}}));
    // Leaving the field unset is how a host appears that does not mention the capability; false is
    // therefore never sent explicitly.
    if (allowed) request.mutable_client_capabilities()->set_write_only_attributes_allowed(true);
    tfplugin5::ValidateResourceTypeConfig::Response response;
    grpc::ClientContext context;
    setDeadline(context);
    ASSERT_TRUE(stub->ValidateResourceTypeConfig(&context, request, &response).ok());
    int writeOnlyErrors = 0;
    // Counts only diagnostics whose path is the single step secret_wo. Others may be present for
    // this sparse configuration and do not matter here.
    for (const auto& d : response.diagnostics()) {
      if (d.attribute().steps_size() == 1 && d.attribute().steps(0).attribute_name() == "secret_wo") {
        ++writeOnlyErrors;
        EXPECT_NE(d.detail().find("\"secret_wo\""), std::string::npos) << d.detail();
      }
    }
    EXPECT_EQ(writeOnlyErrors, allowed ? 0 : 1);
  }

  {
    tfplugin5::ValidateEphemeralResourceConfig::Request request;
    request.set_type_name("quorvel_environment");
    // The required key is left out on purpose. The call itself succeeds, and the mistake is
    // reported as a single diagnostic.
    request.mutable_config()->set_msgpack(msgpackTexts({{"project_key", "p"}}));
    tfplugin5::ValidateEphemeralResourceConfig::Response response;
    grpc::ClientContext context;
    setDeadline(context);
    ASSERT_TRUE(stub->ValidateEphemeralResourceConfig(&context, request, &response).ok());
    ASSERT_EQ(response.diagnostics_size(), 1);
    EXPECT_EQ(response.diagnostics(0).summary(), "\"key\": required field is not set");
  }
  {
    // Opening reads the service: it needs the configured provider.
    tfplugin5::OpenEphemeralResource::Request request;
    request.set_type_name("quorvel_environment");
    // Both attributes are given this time, so the one expected diagnostic can only concern the
    // provider that was never configured.
    request.mutable_config()->set_msgpack(msgpackTexts({{"project_key", "p"}, {"key", "e"}}));
    tfplugin5::OpenEphemeralResource::Response response;
    grpc::ClientContext context;
    setDeadline(context);
    ASSERT_TRUE(stub->OpenEphemeralResource(&context, request, &response).ok());
    ASSERT_EQ(response.diagnostics_size(), 1);
    EXPECT_NE(response.diagnostics(0).summary().find("provider is not configured"), std::string::npos);
    EXPECT_FALSE(response.has_result());
  }
  {
    tfplugin5::CloseEphemeralResource::Request request;
    // Nothing was opened before, and no private data is sent; closing must still answer without a
    // diagnostic.
    request.set_type_name("quorvel_environment");
    tfplugin5::CloseEphemeralResource::Response response;
    grpc::ClientContext context;
    setDeadline(context);
    ASSERT_TRUE(stub->CloseEphemeralResource(&context, request, &response).ok());
    EXPECT_EQ(response.diagnostics_size(), 0);
  }
  shutdownAndExpectCleanExit(*plugin, handshake);
}

}  // namespace
}  // namespace protocol_test
