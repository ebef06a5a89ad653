#include "core/server/fixed_endpoints.hpp"

#include <string>

#include "core/log/log.hpp"
#include "core/server/mime.hpp"

namespace zc {

namespace http = boost::beast::http;

Answer serve_index(const EmbeddedWebTree& tree) {
    constexpr std::string_view kIndex = "index.html";
    if (const EmbeddedEntry* index = find_embedded_file(tree, kIndex)) {
        return file_answer(mime_for_path(kIndex), index->contents);
    }
    report("[ui] 404: " + std::string(kIndex));
    return text_answer(http::status::not_found, "не найдено: " + std::string(kIndex));
}

HttpResponse serve_health() { return text_answer(http::status::ok, "ok"); }

HttpResponse serve_wake(const AppState& state) {
    if (AppHandlePtr handle = state.app.get()) {
        // A refusal means the event loop has ended; there is no window left to show.
        (void)handle->run_on_main_thread([handle] { handle->show_main_window(); });
    }
    return text_answer(http::status::ok, "ok");
}

}  // namespace zc
