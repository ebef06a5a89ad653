#pragma once
// The dark theme, whatever the desktop's own: Fusion with a dark palette.
class QApplication;

namespace zc::desktop {

void apply_dark_theme(QApplication& app);

}  // namespace zc::desktop
