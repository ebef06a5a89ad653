#pragma once
// The three paths the loopback server answers itself: "/", "/__health" and "/__wake".
#include "core/server/app_state.hpp"
#include "core/server/server_answers.hpp"
#include "core/webtree/embedded_tree.hpp"

namespace zc {

// index.html of the tree, or 404 "не найдено: index.html" (reported as "[ui] 404: index.html").
Answer serve_index(const EmbeddedWebTree& tree);
// 200 "ok", always: a second copy asks this to know that a copy runs.
HttpResponse serve_health();
// Hands the main thread a task that shows the window "main", if the window layer is set up yet;
// does not wait for it. 200 "ok" in every case.
HttpResponse serve_wake(const AppState& state);

}  // namespace zc
