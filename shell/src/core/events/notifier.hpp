#pragma once
// Desktop notifications: one interface, one file per backend (here the freedesktop service).
#include <memory>

#include "core/base/result.hpp"
#include "core/events/toast_document.hpp"

namespace zc {

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows the document's notification; the error's text is the system's own.
    Result<void> show(const ToastDocument& document) { return show_impl(document); }

protected:
    virtual Result<void> show_impl(const ToastDocument& document) = 0;
};

// The backend of this system.
std::unique_ptr<Notifier> make_notifier();

}  // namespace zc
