#pragma once
// The framework's own local origin, zorvik://localhost, served from the asset table.
#include <QWebEngineUrlSchemeHandler>

#include "desktop/framework/asset_table.hpp"

namespace zc::desktop {

inline constexpr char kAssetScheme[] = "zorvik";

// Must run before the QApplication is created.
void register_asset_scheme();

// The table key for a request path: "/" is the index page.
std::string asset_key_for_path(const std::string& path);

class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AssetSchemeHandler)

public:
    AssetSchemeHandler(const FrameworkAssetTable& table, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), table_(table) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const FrameworkAssetTable& table_;
};

}  // namespace zc::desktop
