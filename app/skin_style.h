// The look of the desktop's own widgets inside the skinned program (menus, message boxes): the
// skin's graphite and its one accent colour, so a menu does not open as a light box.
#pragma once

class QApplication;

namespace orvexa {

void ApplySkinStyle(QApplication& application);

}  // namespace orvexa
