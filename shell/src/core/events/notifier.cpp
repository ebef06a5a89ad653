/*
 * Picks the freedesktop backend and hands the caller its ownership.
 */
#include "core/events/notifier.hpp"

#include "core/events/notifier_freedesktop.hpp"

namespace zc {

std::unique_ptr<Notifier> make_notifier() { return std::make_unique<FreedesktopNotifier>(); }

}  // namespace zc
