#pragma once

class QDialog;

namespace brimlow {

// Gives a sheet of fixed width the height its content needs at that width.
void fitSheetToWidth(QDialog& sheet, int width);

} // namespace brimlow
