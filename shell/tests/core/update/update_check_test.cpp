// The update check against a local HTTPS update endpoint: the manifest cases, the download limits,
// and whole passes of the updater with the messages they report and what ends up installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <map>
#include <mutex>

#include "core/log/log.hpp"
#include "core/update/update_download.hpp"
#include "core/update/update_facility.hpp"
#include "core/update/updater.hpp"
#include "https_backend.hpp"
#include "temp_dir.hpp"
#include "test_tls.hpp"
#include "update_tools.hpp"

namespace fs = std::filesystem;
using namespace zc::test;

namespace {

// The address the updater is configured with; the package address below reaches it only through
// the manifest.
constexpr std::string_view kManifestPath = "/updates/latest.json";
// The version in this path is only text. One case below offers 0.3.0 from the same address, and
// the updater goes by the manifest and by the program inside.
constexpr std::string_view kPackagePath = "/updates/files/zorvik-call-0.2.0-linux-x86_64.tar.gz";

// Answers by path from a table the test fills; anything else is 404.
class UpdateEndpoint {
public:
    // The backend's handler holds its own reference to the table and reads it on each request, so
    // replies can be changed while the backend runs. routes_ must be initialised before backend_,
    // since the handler copies it.
    explicit UpdateEndpoint(ServerCert cert = ServerCert::trusted)
        : routes_(std::make_shared<Routes>()),
          backend_([routes = routes_](const ReceivedRequest& r) { return routes->answer(r.target); }, cert) {}

    // Replaces any earlier reply for the path. The lock is needed because the backend answers on
    // another thread while the test thread waits inside the updater.
    void serve(std::string_view path, BackendReply reply) {
        std::lock_guard lock(routes_->mutex);
        routes_->replies[std::string(path)] = std::move(reply);
    }
    // Shorthand for a reply with only a status and a body; the other fields of BackendReply keep
    // their defaults.
    void serve(std::string_view path, std::string body, unsigned status = 200) {
        BackendReply reply;
        reply.status = status;
        reply.body = std::move(body);
        serve(path, std::move(reply));
    }
    std::string url(std::string_view path) const { return backend_.origin() + std::string(path); }
    // Counts from the creation of the endpoint and compares the whole target. A test that reuses
    // the endpoint for several cases must take the count before and after and subtract.
    std::size_t hits(std::string_view path) const {
        std::size_t n = 0;
        for (const auto& r : backend_.received()) n += r.target == path;
        return n;
    }
    // Counts requests for every path, including those answered 404, so it shows whether anything
    // was asked at all.
    std::size_t requests() const { return backend_.received().size(); }

private:
    struct Routes {
        std::mutex mutex;
        std::map<std::string, BackendReply> replies;
        // Returns a copy, so the lock is released before the reply goes out: a slow reply does not
        // block serve().
        BackendReply answer(const std::string& target) {
            std::lock_guard lock(mutex);
            if (auto it = replies.find(target); it != replies.end()) return it->second;
            BackendReply none;
            none.status = 404;
            none.reason = "Not Found";
            none.body = "not found";
            return none;
        }
    };
    // Must stay declared before backend_: members are initialised in order of declaration, and the
    // backend's handler needs the table.
    std::shared_ptr<Routes> routes_;
    HttpsBackend backend_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closed_port() {
    boost::asio::io_context ioc;
    // Port 0 lets the system choose a free port. The acceptor closes when the function returns, so
    // a connection to that number is refused.
    boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

// The arguments are pasted in without JSON escaping, so they must hold no quotes or backslashes.
// The result names a single platform, which lets a case offer a version that has no build for this
// one.
std::string manifest_json(std::string_view version, std::string_view platform, std::string_view url,
                          std::string_view signature) {
    return R"({"version":")" + std::string(version) + R"(","notes":"","pub_date":"2025-01-31T12:00:00Z",)" +
           R"("platforms":{")" + std::string(platform) + R"(":{"url":")" + std::string(url) +
           R"(","signature":")" + std::string(signature) + R"("}}})";
}

// The window layer as the updater meets it; `restart_fails` is the error of a new copy that could
// not be started.
class RecordingApp : public zc::AppHandle {
public:
    explicit RecordingApp(zc::UpdaterSettings settings, std::string restart_fails = "")
        : settings_(std::move(settings)), restart_fails_(std::move(restart_fails)) {}
    // Runs nothing and reports the task as refused. These tests watch the updater through its
    // messages, the installed file and the count of restarts.
    bool run_on_main_thread(std::function<void()>) override { return false; }
    void show_main_window() override {}
    void exit(int) override {}
    zc::Result<void> restart() override {
        // Counted before the error is returned, so a restart that fails still shows as one
        // attempt.
        ++restarts;
        if (!restart_fails_.empty()) return zc::Error{restart_fails_};
        return {};
    }
    zc::UpdaterSettings updater_settings() const override { return settings_; }
    std::atomic<int> restarts{0};

private:
    zc::UpdaterSettings settings_;
    std::string restart_fails_;
};

// A window layer whose calls throw, as a library under it may (a length limit, memory).
class ThrowingApp : public RecordingApp {
public:
    // Chooses the one call that throws; the other behaves as in RecordingApp.
    enum class Where { settings, restart };
    ThrowingApp(zc::UpdaterSettings settings, Where where) : RecordingApp(std::move(settings)), where_(where) {}
    zc::UpdaterSettings updater_settings() const override {
        // The exception's text matters: the tests expect it at the end of the logged line.
        if (where_ == Where::settings) throw std::length_error("settings too large");
        return RecordingApp::updater_settings();
    }
    zc::Result<void> restart() override {
        // Throws before the base class counts, so `restarts` stays at 0 in this case.
        if (where_ == Where::restart) throw std::runtime_error("no restart today");
        return RecordingApp::restart();
    }

private:
    Where where_;
};

class UpdateCheck : public ::testing::Test {
protected:
    // Runs once for the suite, so the two key pairs are made once and shared by the tests.
    static void SetUpTestSuite() {
        // The directory comes first because both key pairs and the log's home are placed inside
        // it.
        dir_ = new TempDir;
        keys_ = new MinisignKeys(make_minisign_keys(dir_->path() / "keys"));
        other_keys_ = new MinisignKeys(make_minisign_keys(dir_->path() / "other-keys"));
        // The log goes to a throwaway HOME, once for the whole process.
        const std::string home = (dir_->path() / "home").string();
        // Logging gets this lookup in place of the real environment: it knows HOME and reports
        // every other variable as unset. `home` is captured by value because it is a local of this
        // function.
        zc::init_logging([home](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "HOME") return home;
            return std::nullopt;
        });
    }
    // Deleted in the reverse order of creation; the directory goes last because the key files lie
    // in it.
    static void TearDownTestSuite() {
        delete other_keys_;
        delete keys_;
        delete dir_;
    }
    // The updater's settings have no field for trusted roots. This variable makes the test
    // authority trusted, so the endpoint's normal certificate passes and the self-signed one still
    // fails.
    void SetUp() override { ::setenv("SSL_CERT_FILE", test_ca_file().c_str(), 1); }

    // The default key is evaluated at each call, so it works only after SetUpTestSuite has made
    // the keys.
    static zc::UpdaterSettings settings_for(const std::string& endpoint, std::string pubkey = keys_->public_base64) {
        // "0.1.0" is the running version that manifests are compared with: 0.0.9 and 0.1.0 offer
        // nothing, 0.2.0 is an update.
        return {{endpoint}, std::move(pubkey), "passive", "0.1.0"};
    }
    // A package of `program` made by GNU tar in dir_/`name`, and its minisign signature.
    static std::pair<std::string, std::string> signed_package(const std::string& name, const std::string& program) {
        // Each call needs its own `name`: the program and the package are written to this
        // directory and stay there for the whole suite.
        const fs::path dir = dir_->path() / name;
        fs::create_directories(dir);
        write_file(dir / "zorvik-call", program);
        const std::string bytes = tar_package(dir, "zorvik-call");
        // The signature is made over the file, so the package has to be on disk before
        // minisign_sign runs. The same bytes are returned for the endpoint to serve.
        write_file(dir / "package.tar.gz", bytes);
        return {bytes, minisign_sign(*keys_, dir / "package.tar.gz")};
    }
    // The endpoint offers 0.2.0 as the validly signed package of the test program.
    static void offer_test_program(UpdateEndpoint& endpoint, const std::string& name) {
        // The program must be the real test binary: the updater refuses a package whose program is
        // empty, is not ELF or reports a version other than the one offered.
        const auto [bytes, signature] = signed_package(name, read_file(ZC_UPDATE_TEST_PROGRAM));
        endpoint.serve(kPackagePath, bytes);
        endpoint.serve(kManifestPath, manifest_json("0.2.0", "linux-x86_64", endpoint.url(kPackagePath), signature));
    }
    // Uses EXPECT because ASSERT can only be used in a function that returns void.
    static zc::Updater updater_for(const std::string& endpoint) {
        auto u = zc::configure_updater(settings_for(endpoint));
        EXPECT_TRUE(u) << u.error().text;
        return *u;
    }
    // The log is shared by the whole suite, so callers note the number of lines beforehand and
    // compare only what was added.
    static std::vector<std::string> log_texts() {
        std::vector<std::string> lines;
        const std::string log = read_file(*zc::current_log_path());
        std::size_t pos = 0;
        while (pos < log.size()) {
            const auto nl = log.find('\n', pos);
            std::string line = log.substr(pos, nl - pos);
            // Drops everything up to the first "] ", the bracketed prefix that the log puts before
            // each message. What remains starts with "[updater]" and can be compared with the
            // standard error output.
            lines.push_back(line.substr(line.find("] ") + 2));
            pos = nl + 1;
        }
        return lines;
    }

    // Static because the SetUpTestSuite and the helpers that use them are static; there is no
    // fixture object yet when the suite is set up.
    static inline TempDir* dir_ = nullptr;
    static inline MinisignKeys* keys_ = nullptr;
    static inline MinisignKeys* other_keys_ = nullptr;
};

TEST_F(UpdateCheck, ReadsTheManifestAtTheEndpoint) {
    UpdateEndpoint endpoint;
    const std::string manifest_url = endpoint.url(kManifestPath);
    const std::string package_url = endpoint.url(kPackagePath);
    // The two strings give three outcomes: `error` set is a failure, `offered` set is an update,
    // and both empty is a success without an update.
    struct Case {
        const char* title;
        std::string body;
        unsigned status;
        std::string offered;  // "" = no newer version
        std::string error;    // "" = no error
    };
    // The platform is looked up only for a newer version: 0.0.9 without a Linux build is no error,
    // 0.2.0 without one is. The 500 case carries a valid manifest with a high version, which must
    // be ignored because of the status. The last body is 1,048,576 spaces plus "{}", two bytes
    // over 1 MiB.
    const Case cases[] = {
        {"same version", manifest_json("0.1.0", "linux-x86_64", package_url, ""), 200, "", ""},
        {"older version", manifest_json("0.0.9", "linux-x86_64", package_url, ""), 200, "", ""},
        {"older, other platforms only", manifest_json("0.0.9", "windows-x86_64", package_url, ""), 200, "", ""},
        {"newer version", manifest_json("0.2.0", "linux-x86_64", package_url, "U0lH"), 200, "0.2.0", ""},
        {"newer, other platforms only", manifest_json("0.2.0", "windows-x86_64", package_url, "U0lH"), 200, "",
         "в манифесте обновления 0.2.0 нет сборки для платформы linux-x86_64"},
        {"not JSON", "<html>Bad gateway</html>", 200, "", "манифест обновления не JSON: syntax error"},
        {"no version", R"({"platforms":{}})", 200, "", "манифест обновления неверен: нет поля «version»"},
        {"not found", "not found", 404, "", manifest_url + " ответил HTTP 404"},
        {"server error", R"({"version":"9.9.9","platforms":{}})", 500, "", manifest_url + " ответил HTTP 500"},
        {"too large", std::string(1u << 20, ' ') + "{}", 200, "", "ответ " + manifest_url + " больше 1 МиБ"},
    };
    // One updater serves all the cases, so an answer or error from one check must not carry over
    // into the next.
    const auto updater = updater_for(manifest_url);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        endpoint.serve(kManifestPath, c.body, c.status);
        const auto result = zc::find_offered_update(updater);
        if (!c.error.empty()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text, c.error);
            continue;
        }
        ASSERT_TRUE(result) << result.error().text;
        // A success with an empty optional means that the manifest was read and offers nothing
        // newer; that is not an error.
        ASSERT_EQ(result->has_value(), !c.offered.empty());
        if (!c.offered.empty()) {
            EXPECT_EQ((*result)->version, c.offered);
            EXPECT_EQ((*result)->release.url, package_url);
            // The signature is passed on as it stands in the manifest. It is not checked at this
            // stage, so a placeholder is enough here.
            EXPECT_EQ((*result)->release.signature, "U0lH");
        }
    }
}

TEST_F(UpdateCheck, FailsWithoutAVerifiedHttpsAnswer) {
    const std::string down = "https://127.0.0.1:" + std::to_string(closed_port()) + std::string(kManifestPath);
    UpdateEndpoint self_signed(ServerCert::self_signed);
    UpdateEndpoint wrong_host(ServerCert::wrong_host);
    UpdateEndpoint redirecting;
    // The first answer comes over verified HTTPS but points to plain http, and the updater must
    // not follow it there.
    redirecting.serve(kManifestPath, redirect_reply("http://127.0.0.1:1/updates/latest.json"));
    struct Case {
        const char* title;
        std::string url;
        std::string detail;  // part of the client's own text
    };
    // `detail` is kept to a short piece of the client's text that identifies the cause, since the
    // rest of its wording is not the updater's own.
    const Case cases[] = {
        {"endpoint down", down, "Couldn't connect to server"},
        {"self-signed certificate", self_signed.url(kManifestPath), "SSL certificate problem"},
        {"certificate for another host", wrong_host.url(kManifestPath), "127.0.0.1"},
        {"redirect to plain http", redirecting.url(kManifestPath), "http"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto result = zc::find_offered_update(updater_for(c.url));
        ASSERT_FALSE(result);
        // The message names the configured address, also in the redirect case, where the address
        // that failed was a different one.
        EXPECT_TRUE(result.error().text.starts_with("нет ответа от " + c.url + ": ")) << result.error().text;
        EXPECT_NE(result.error().text.find(c.detail), std::string::npos) << result.error().text;
    }
    EXPECT_EQ(self_signed.requests(), 0u);  // nothing was sent over the unverified connection
    // The endpoint was asked once and gave its redirect; the failure came after that, when the new
    // address was refused.
    EXPECT_EQ(redirecting.requests(), 1u);
}

TEST_F(UpdateCheck, FollowsHttpsRedirects) {
    UpdateEndpoint endpoint;
    // The new address is on the same endpoint, so it is HTTPS with a certificate the client
    // trusts, unlike the redirect in the test above.
    endpoint.serve(kManifestPath, redirect_reply(endpoint.url("/moved.json")));
    endpoint.serve("/moved.json", manifest_json("0.3.0", "linux-x86_64", endpoint.url(kPackagePath), "U0lH"));
    const auto result = zc::find_offered_update(updater_for(endpoint.url(kManifestPath)));
    ASSERT_TRUE(result) << result.error().text;
    ASSERT_TRUE(result->has_value());
    // Only /moved.json holds this version, so the manifest was read from the new address.
    EXPECT_EQ((*result)->version, "0.3.0");
}

TEST_F(UpdateCheck, DownloadHonoursItsLimits) {
    UpdateEndpoint endpoint;
    endpoint.serve("/big", std::string(2048, 'b'));
    BackendReply slow;
    slow.body = "late";
    // Three seconds against the one-second limits below: the wait has to run out before the head
    // arrives.
    slow.head_delay = std::chrono::milliseconds(3000);
    endpoint.serve("/slow", slow);
    BackendReply trickle;  // the head in time, the body too late
    trickle.body = std::string(100, 't');
    trickle.body_delay = std::chrono::milliseconds(3000);
    endpoint.serve("/trickle", trickle);

    // The first value is the size limit in bytes, the other two are time limits. /big has 2048
    // bytes, twice what is allowed here.
    const zc::DownloadLimits small{1024, std::chrono::seconds(1), std::chrono::seconds(1)};
    const auto big = zc::download_https(endpoint.url("/big"), small);
    ASSERT_FALSE(big);
    // A limit of 1024 is given in bytes, while the manifest's limit in the first test reads "1
    // МиБ".
    EXPECT_EQ(big.error().text, "ответ " + endpoint.url("/big") + " больше 1024 байт");
    // /slow delays the head and /trickle the body. Both must time out, so a head that arrives in
    // time does not lift the time limit from the rest of the answer.
    for (const char* path : {"/slow", "/trickle"}) {
        SCOPED_TRACE(path);
        const auto r = zc::download_https(endpoint.url(path), small);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().text.starts_with("нет ответа от " + endpoint.url(path) + ": ")) << r.error().text;
        EXPECT_NE(r.error().text.find("timed out"), std::string::npos) << r.error().text;
    }
    // Refused for its scheme alone. Nothing is contacted, or the message would be the "нет ответа"
    // of a failed connection.
    const auto plain = zc::download_https("http://127.0.0.1:1/x", small);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().text, "адрес http://127.0.0.1:1/x не https");
    // The same address succeeds with a larger limit, which shows that the first failure came from
    // the limit and not from the endpoint.
    const auto ok = zc::download_https(endpoint.url("/big"), {4096, std::chrono::seconds(5), std::chrono::seconds(5)});
    ASSERT_TRUE(ok) << ok.error().text;
    EXPECT_EQ(*ok, std::string(2048, 'b'));
}

TEST_F(UpdateCheck, UpdaterNeedsAnHttpsEndpointAKeyAndASemanticVersion) {
    struct Case {
        zc::UpdaterSettings settings;
        std::string text;
    };
    // Each case breaks one setting and keeps the others valid, so the message can only come from
    // that check: no address, an address without https, an empty key, a key that is not base64,
    // and "0.1", which lacks the third number of a semantic version.
    const Case cases[] = {
        {{{}, keys_->public_base64, "passive", "0.1.0"}, "не задан адрес обновлений"},
        {{{"http://updates.test/latest.json"}, keys_->public_base64, "passive", "0.1.0"},
         "адрес обновлений http://updates.test/latest.json не https"},
        {{{"https://updates.test/latest.json"}, "", "passive", "0.1.0"},
         "в сборке не задан ключ подписи обновлений (ZC_UPDATE_PUBKEY)"},
        {{{"https://updates.test/latest.json"}, "abc", "passive", "0.1.0"}, "ключ подписи обновлений неверен: не base64"},
        {{{"https://updates.test/latest.json"}, keys_->public_base64, "passive", "0.1"},
         "версия программы «0.1» не семантическая"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases need no endpoint: the settings are refused before there is an updater that
        // could ask one.
        const auto u = zc::configure_updater(c.settings);
        ASSERT_FALSE(u);
        EXPECT_EQ(u.error().text, c.text);
    }
}

TEST_F(UpdateCheck, OnePassReportsEachOutcomeAndInstallsOnlyAVerifiedPackage) {
    UpdateEndpoint endpoint;
    const std::string manifest_url = endpoint.url(kManifestPath);
    const std::string package_url = endpoint.url(kPackagePath);

    // The package: the new program (a real one of version 0.2.0) in a tarball made by GNU tar,
    // signed by minisign.
    const fs::path work = dir_->path() / "package";
    fs::create_directories(work);
    // Also the reference for the check at the end: after an install, the target must hold exactly
    // these bytes.
    const std::string new_program = read_file(ZC_UPDATE_TEST_PROGRAM);
    write_file(work / "zorvik-call", new_program);
    const std::string package = tar_package(work, "zorvik-call");
    write_file(work / "package.tar.gz", package);
    // Three signatures over the same package: the default prehashed form, the legacy form and one
    // by another key. The first two must be accepted, the third refused.
    const std::string signature = minisign_sign(*keys_, work / "package.tar.gz");
    const std::string legacy_signature = minisign_sign(*keys_, work / "package.tar.gz", SignMode::legacy);
    const std::string other_signature = minisign_sign(*other_keys_, work / "package.tar.gz");
    // Validly signed packages that are not the offered program: an empty file, a script.
    const auto [empty_package, empty_signature] = signed_package("package-empty", "");
    // The script would print the right version and is validly signed, yet it must be refused
    // because it is not an ELF file.
    const auto [script_package, script_signature] = signed_package("package-script", "#!/bin/sh\necho 'Zorvik Call 0.2.0'\n");
    std::string tampered = package;
    // Flips one bit in the middle of the package. The size stays the same, and the case expects
    // the signature error rather than an unpacking error, so the signature is checked before the
    // archive is opened.
    tampered[tampered.size() / 2] ^= 0x20;

    const std::string down = "https://127.0.0.1:" + std::to_string(closed_port()) + std::string(kManifestPath);
    // The keys are made anew for each run, so their ids are read from the public keys and cannot
    // be written into the expected text.
    const std::string other_id = zc::key_id_text(zc::read_minisign_public_key(other_keys_->public_base64)->key_id);
    const std::string our_id = zc::key_id_text(zc::read_minisign_public_key(keys_->public_base64)->key_id);
    const std::string available = "[updater] доступна версия 0.2.0";
    const std::string installed = "[updater] обновление установлено, перезапуск";
    const std::string bad_sig = "[updater] установка не удалась: подпись пакета не сходится: пакет изменён или подписан не тем ключом";

    // `lines` is the full expected output in order. An entry starting with "@" is a placeholder,
    // filled in by the loop once the case's paths or the client's error text are known.
    struct Case {
        const char* title;
        std::string manifest;  // "" = the endpoint is down
        std::string package;   // "" = no package at its address
        std::string pubkey;
        bool read_only_dir;
        std::vector<std::string> lines;
        bool replaced;
    };
    // The 0.3.0 case pairs a valid signature with a manifest that claims too much: the signature
    // covers only the package, so the version reported by the program inside must match the one
    // offered.
    const Case cases[] = {
        {"no newer version", manifest_json("0.1.0", "linux-x86_64", package_url, ""), package, keys_->public_base64,
         false, {"[updater] обновлений нет"}, false},
        {"newer, signed (prehashed)", manifest_json("0.2.0", "linux-x86_64", package_url, signature), package,
         keys_->public_base64, false, {available, installed}, true},
        {"newer, signed (legacy)", manifest_json("0.2.0", "linux-x86_64", package_url, legacy_signature), package,
         keys_->public_base64, false, {available, installed}, true},
        {"signed by another key", manifest_json("0.2.0", "linux-x86_64", package_url, other_signature), package,
         keys_->public_base64, false,
         {available, "[updater] установка не удалась: пакет подписан другим ключом (" + other_id + ", ожидался " +
                         our_id + ")"},
         false},
        {"tampered package", manifest_json("0.2.0", "linux-x86_64", package_url, signature), tampered,
         keys_->public_base64, false, {available, bad_sig}, false},
        {"package missing", manifest_json("0.2.0", "linux-x86_64", package_url, signature), "", keys_->public_base64,
         false, {available, "[updater] установка не удалась: " + package_url + " ответил HTTP 404"}, false},
        {"signed, but the program is 0.2.0 and 0.3.0 is offered",
         manifest_json("0.3.0", "linux-x86_64", package_url, signature), package, keys_->public_base64, false,
         {"[updater] доступна версия 0.3.0",
          "[updater] установка не удалась: программа в пакете версии «0.2.0», а предложена версия 0.3.0"},
         false},
        {"signed, but the program is empty", manifest_json("0.2.0", "linux-x86_64", package_url, empty_signature),
         empty_package, keys_->public_base64, false,
         {available, "[updater] установка не удалась: программа в пакете пуста"}, false},
        {"signed, but the program is a script", manifest_json("0.2.0", "linux-x86_64", package_url, script_signature),
         script_package, keys_->public_base64, false,
         {available, "[updater] установка не удалась: программа в пакете не исполняемый файл ELF"}, false},
        {"install directory read-only", manifest_json("0.2.0", "linux-x86_64", package_url, signature), package,
         keys_->public_base64, true, {available, "@read-only"}, false},
        {"endpoint down", "", package, keys_->public_base64, false, {"@down"}, false},
        {"no key in the build", manifest_json("0.2.0", "linux-x86_64", package_url, signature), package, "", false,
         {"[updater] не инициализирован: в сборке не задан ключ подписи обновлений (ZC_UPDATE_PUBKEY)"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A new install directory for each case, so a program replaced in one case is not found by
        // the next.
        TempDir install;
        const fs::path bin = install.path() / "bin";
        fs::create_directories(bin);
        const fs::path target = bin / "zorvik-call";
        write_file(target, "old program");
        // The program is replaced through its directory, so taking away write permission on the
        // directory is enough, whatever the mode of the file. The case relies on mode bits being
        // enforced, which they are not for root.
        if (c.read_only_dir) ::chmod(bin.c_str(), 0555);
        endpoint.serve(kManifestPath, c.manifest);
        // An empty package means that the address answers 404, not that an empty file is served.
        endpoint.serve(kPackagePath, c.package, c.package.empty() ? 404 : 200);
        // The endpoint and the log live on across the cases, so the counts are noted here and only
        // the differences are judged below.
        const std::size_t package_hits = endpoint.hits(kPackagePath);
        const std::size_t requests = endpoint.requests();
        const std::size_t log_before = log_texts().size();

        // An empty manifest picks the address where nothing listens; what serve() stored for that
        // case is not asked for.
        auto app = std::make_shared<RecordingApp>(settings_for(c.manifest.empty() ? down : manifest_url, c.pubkey));
        ::testing::internal::CaptureStderr();
        // Runs the thread's function directly on the test thread. It returns after one pass, so
        // the file, the messages and the counts are final when the checks start.
        zc::updater_thread_main(app, zc::UpdaterOptions{target, "linux-x86_64"});
        const std::string err = ::testing::internal::GetCapturedStderr();
        ::chmod(bin.c_str(), 0755);

        std::vector<std::string> expected = c.lines;
        // Filled in here because the read-only message names paths that exist only once the case's
        // directory has been made.
        for (auto& line : expected) {
            if (line == "@read-only")
                line = "[updater] установка не удалась: нельзя заменить " + target.string() +
                       ": нет права записи в каталог " + bin.string();
        }
        if (expected.front() == "@down") {
            // The end of this message is the client's own text, so only the start is checked.
            ASSERT_EQ(err.find("[updater] проверка не удалась: нет ответа от " + down + ": "), 0u) << err;
            // Takes the real line without its newline as the expected one. The comparison with the
            // log below then still requires that the log holds this one line and no other.
            expected = {err.substr(0, err.size() - 1)};
        }
        std::string expected_err;
        for (const auto& line : expected) expected_err += line + "\n";
        // Standard error and the log must carry the same messages; log_texts() has already removed
        // the prefix that the log adds.
        EXPECT_EQ(err, expected_err);
        const auto log = log_texts();
        EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(log_before), log.end()), expected);

        // A refused or failed update must leave the old program as it was, byte for byte, not half
        // written.
        EXPECT_EQ(read_file(target), c.replaced ? new_program : "old program");
        // A restart is asked for only after the program has been replaced, and just once.
        EXPECT_EQ(app->restarts.load(), c.replaced ? 1 : 0);
        // Worked out from the first expected line: a package request is right only after a version
        // has been announced. With a read-only directory the expected count is 0 even so, which
        // means the directory is checked before the download.
        const bool offered = expected.front().starts_with("[updater] доступна версия ");
        // The package is fetched only for an offered update that could be installed.
        EXPECT_EQ(endpoint.hits(kPackagePath) - package_hits, offered && !c.read_only_dir ? 1u : 0u);
        // A build without a key stops before the manifest is fetched, so the total for all paths
        // must not move.
        if (c.pubkey.empty()) EXPECT_EQ(endpoint.requests(), requests);  // no key: nothing asked at all
    }
}

TEST_F(UpdateCheck, ANewCopyThatCannotStartIsAFailedInstall) {
    UpdateEndpoint endpoint;
    offer_test_program(endpoint, "restart-package");
    TempDir install;
    const fs::path target = install.path() / "zorvik-call";
    write_file(target, "old program");
    const std::size_t log_before = log_texts().size();

    // The second argument makes restart() fail with this text, which the updater must report as it
    // is.
    auto app = std::make_shared<RecordingApp>(settings_for(endpoint.url(kManifestPath)),
                                              "cannot start " + target.string() + ": No such file or directory");
    ::testing::internal::CaptureStderr();
    zc::updater_thread_main(app, zc::UpdaterOptions{target, "linux-x86_64"});
    ::testing::internal::GetCapturedStderr();
    const auto log = log_texts();
    // The line about the finished install comes before the restart is tried, so the log shows both
    // it and the failure that follows.
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(log_before), log.end()),
              (std::vector<std::string>{"[updater] доступна версия 0.2.0", "[updater] обновление установлено, перезапуск",
                                        "[updater] установка не удалась: cannot start " + target.string() +
                                            ": No such file or directory"}));
    // The failed restart is not tried again.
    EXPECT_EQ(app->restarts.load(), 1);
}

TEST_F(UpdateCheck, NothingThrownLeavesTheUpdaterThread) {
    UpdateEndpoint endpoint;
    // Both cases use this offer, but the one that throws while the settings are read never gets as
    // far as asking for it.
    offer_test_program(endpoint, "throw-package");
    struct Case {
        ThrowingApp::Where where;
        std::vector<std::string> lines;
    };
    // The same kind of exception is reported by the stage it came from: while the settings are
    // read it means that the updater was not initialised, during the restart that the install
    // failed.
    const Case cases[] = {
        {ThrowingApp::Where::settings, {"[updater] не инициализирован: settings too large"}},
        {ThrowingApp::Where::restart,
         {"[updater] доступна версия 0.2.0", "[updater] обновление установлено, перезапуск",
          "[updater] установка не удалась: no restart today"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        // The second case really replaces its program, so each case gets a directory of its own.
        TempDir install;
        const fs::path target = install.path() / "zorvik-call";
        write_file(target, "old program");
        const std::size_t log_before = log_texts().size();
        auto app = std::make_shared<ThrowingApp>(settings_for(endpoint.url(kManifestPath)), c.where);
        ::testing::internal::CaptureStderr();
        zc::updater_thread_main(app, zc::UpdaterOptions{target, "linux-x86_64"});  // returns: the process goes on
        ::testing::internal::GetCapturedStderr();
        const auto log = log_texts();
        // The exact list also shows that the pass ended with the exception: no line follows the
        // one that reports it.
        EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(log_before), log.end()), c.lines);
    }
}

}  // namespace
