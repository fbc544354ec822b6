#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace brimlow {

// What a screen reader and the keyboard meet. Qt builds the accessible tree from the widgets; these
// interfaces of our own change it where Qt's defaults read wrongly:
// - every window is a window (or a dialog), never a plain filler, and the application's tree also holds
//   our popup windows (the popover, help popups, the rename popup), which Qt leaves out;
// - a container lists its children in the order they are laid out on screen, not in the order they
//   were made, and leaves out the ones hidden from accessibility;
// - a picker is named by its current choice, and labelled by the label whose buddy it is;
// - a heading label is a heading; the card gauge is a progress bar with its value;
// - no name or description carries markup.
// Installed once per process, before anything asks for an accessible interface (right after the
// application object is made); calling it again does nothing.
void installAccessibleTree();

// Keeps a widget out of the accessible tree: a visible label whose control carries the same name.
void hideFromAccessibility(QWidget& widget);
// Announces a label as a heading.
void markAsHeading(QLabel& label);

// The widgets under `root` that Tab reaches, in screen order: shown (within `root`), enabled and taking
// focus by Tab. Scroll areas are passed through: their content takes the focus.
std::vector<QWidget*> tabStopsInScreenOrder(const QWidget& root);

// Moves the keyboard focus to the next (or previous) tab stop under `root` in screen order, wrapping
// around at the ends; from outside `root` it goes to the first (or last) one. False when there is none.
bool moveFocusInScreenOrder(QWidget& root, bool forward);

} // namespace brimlow
