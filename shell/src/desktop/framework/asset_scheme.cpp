#include "desktop/framework/asset_scheme.hpp"

#include <QBuffer>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace zc::desktop {

void register_asset_scheme() {
    QWebEngineUrlScheme scheme(kAssetScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Local: pages of other origins can neither load nor navigate to it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::string asset_key_for_path(const std::string& path) {
    if (path.empty() || path == "/") return "/index.html";
    return path;
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET" || job->requestUrl().host() != QLatin1String("localhost")) {
        return job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
    const std::string key = asset_key_for_path(job->requestUrl().path(QUrl::FullyEncoded).toStdString());
    auto bytes = table_.get(key);
    if (!bytes) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    auto* body = new QBuffer(job);
    body->setData(bytes->data(), static_cast<qsizetype>(bytes->size()));
    const QString type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(key), QMimeDatabase::MatchExtension).name();
    job->reply(type.toUtf8(), body);
}

}  // namespace zc::desktop
