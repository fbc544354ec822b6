/*
 * Sizes a dialog to a given width and its layout's needed height.
 */
#include "settings/SheetFit.h"

#include <QDialog>
#include <QLayout>

namespace brimlow {

void fitSheetToWidth(QDialog& sheet, int width) {
    QLayout* layout = sheet.layout();
    // Activating first brings the layout's size hints up to date.
    layout->activate();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    sheet.resize(width, height);
}

} // namespace brimlow
