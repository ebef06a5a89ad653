#include "core/update/update_facility.hpp"

#include "core/update/update_download.hpp"
#include "core/update/update_install.hpp"
#include "core/update/update_package.hpp"
#include "core/update/update_program.hpp"

namespace zc {

Result<Updater> configure_updater(const UpdaterSettings& settings, UpdaterOptions options) {
    if (settings.endpoints.empty()) return Error{"не задан адрес обновлений"};
    for (const auto& url : settings.endpoints)
        if (!url.starts_with("https://")) return Error{"адрес обновлений " + url + " не https"};
    // No key of our own to fall back on: a build without one cannot trust any package.
    if (settings.pubkey.empty()) return Error{"в сборке не задан ключ подписи обновлений (ZC_UPDATE_PUBKEY)"};
    auto key = read_minisign_public_key(settings.pubkey);
    if (!key) return key.error();
    auto current = parse_semver(settings.current_version);
    if (!current) return Error{"версия программы «" + settings.current_version + "» не семантическая"};
    return Updater{settings.endpoints, *key, std::move(*current), std::move(options)};
}

Result<std::optional<OfferedUpdate>> find_offered_update(const Updater& updater) {
    Error last{"не задан адрес обновлений"};
    for (const auto& url : updater.endpoints) {
        auto body = download_https(url, kManifestLimits);
        if (!body) {
            last = body.error();
            continue;
        }
        auto manifest = read_manifest(*body);
        if (!manifest) {
            last = manifest.error();
            continue;
        }
        return decide_update(*manifest, updater.current, updater.options.platform);
    }
    return last;
}

Result<void> download_and_install(const Updater& updater, const OfferedUpdate& update) {
    Result<std::filesystem::path> target = updater.options.install_target
                                               ? Result<std::filesystem::path>(*updater.options.install_target)
                                               : installed_program_path();
    if (!target) return target.error();
    // Found out before a download that could only be thrown away.
    if (auto replaceable = check_replaceable(*target); !replaceable) return replaceable.error();

    auto signature = read_minisign_signature(update.release.signature);
    if (!signature) return signature.error();
    auto package = download_https(update.release.url, kPackageLimits);
    if (!package) return package.error();
    if (auto verified = verify_minisign(updater.key, *signature, *package); !verified) return verified.error();

    auto program = unpack_program(*package);
    if (!program) return program.error();
    // A signed package is not yet the offered one: an older program would be installed again at every
    // start (or be a downgrade), an unusable file would leave nothing that can start.
    if (auto fits = check_program(*program, update.version); !fits) return fits.error();
    return replace_program(*target, *program);
}

}  // namespace zc
