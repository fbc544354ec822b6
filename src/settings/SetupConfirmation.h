#pragma once

#include <functional>

class QMessageBox;
class QWidget;

namespace brimlow {

// Opens the window's confirmation for a destructive action: the application's name as the title, the
// question, its explanation, the red action and "취소", which is the default and answers Escape. The box
// takes the parent's look and deletes itself when closed; `onConfirm` runs when the action is pressed.
QMessageBox* openSetupConfirmation(QWidget& parent, const char* title, const char* message,
                                   const char* action, std::function<void()> onConfirm);

} // namespace brimlow
