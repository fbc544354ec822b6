#include "menubar/AccessibleTree.h"

#include "menubar/ProgressBar.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace brimlow {

namespace {

const char* const hiddenProperty = "accessibilityHidden";
const char* const headingProperty = "accessibilityHeading";

bool isHiddenFromAccessibility(const QWidget& widget) {
    return widget.property(hiddenProperty).toBool();
}

void collectLaidOut(const QLayout& layout, std::vector<QWidget*>& out) {
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (QWidget* widget = item->widget())
            out.push_back(widget);
        else if (const QLayout* nested = item->layout())
            collectLaidOut(*nested, out);
    }
}

// The child widgets of `parent` that are not windows, in layout order and then in the order they were
// made; without the ones hidden from accessibility when `accessibleOnly`.
std::vector<QWidget*> laidOutChildren(const QWidget& parent, bool accessibleOnly) {
    std::vector<QWidget*> children;
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow())
            continue;
        if (accessibleOnly &&
            (qobject_cast<QFocusFrame*>(child) || qobject_cast<QMenu*>(child) ||
             child->objectName() == QLatin1String("qt_rubberband") || isHiddenFromAccessibility(*child))) {
            continue;
        }
        children.push_back(child);
    }
    std::vector<QWidget*> laidOut;
    if (const QLayout* layout = parent.layout())
        collectLaidOut(*layout, laidOut);
    std::vector<QWidget*> result;
    result.reserve(children.size());
    const auto contains = [](const std::vector<QWidget*>& list, QWidget* widget) {
        return std::find(list.begin(), list.end(), widget) != list.end();
    };
    for (QWidget* widget : laidOut) {
        if (contains(children, widget) && !contains(result, widget))
            result.push_back(widget);
    }
    for (QWidget* child : children) {
        if (!contains(result, child))
            result.push_back(child);
    }
    return result;
}

// The children an accessible container lists, in screen order.
std::vector<QWidget*> childrenInScreenOrder(const QWidget& parent) {
    return laidOutChildren(parent, true);
}

// A description taken from a tool tip, as the tool tip shows it: a tool tip that looks like markup is
// drawn as rich text, so it is read as the text it draws. Names are never interpreted: a user's name
// for an account reads as written, whatever it holds.
QString toolTipText(const QString& toolTip) {
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    return QTextDocumentFragment::fromHtml(toolTip).toPlainText().trimmed();
}

QAccessibleInterface* interfaceAt(const std::vector<QWidget*>& widgets, int index) {
    if (index < 0 || index >= static_cast<int>(widgets.size()))
        return nullptr;
    return QAccessible::queryAccessibleInterface(widgets[static_cast<size_t>(index)]);
}

int indexIn(const std::vector<QWidget*>& widgets, const QAccessibleInterface* child) {
    if (!child)
        return -1;
    const auto found = std::find(widgets.begin(), widgets.end(), child->object());
    return found == widgets.end() ? -1 : static_cast<int>(found - widgets.begin());
}

// A plain widget, window or not: its children in screen order, plain-text names.
class ScreenOrderAccessible : public QAccessibleWidget {
public:
    ScreenOrderAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return static_cast<int>(childrenInScreenOrder(*widget()).size()); }
    QAccessibleInterface* child(int index) const override {
        return interfaceAt(childrenInScreenOrder(*widget()), index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return indexIn(childrenInScreenOrder(*widget()), child);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
            return QAccessibleWidget::text(kind);
        // A description that only repeats the name (a tool tip showing the same text) says nothing.
        const QString description = toolTipText(widget()->toolTip());
        return description == QAccessibleWidget::text(QAccessible::Name) ? QString() : description;
    }
};

// A non-editable picker, read as an AT-SPI reader expects a combo box: its name is its current choice
// (also its value), and its title is the label it is the buddy of, which Qt reports as the label
// relation (labelled-by). A change of choice is announced whoever makes it: the combo box reports
// each change of its current item as a value change, which Qt's AT-SPI bridge sends as a change of
// the combo box's name. Without a choice, the accessible name set on the widget names it. Its one
// child is the list it opens.
class PickerAccessible : public QAccessibleWidget {
public:
    explicit PickerAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

    int childCount() const override { return combo()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && combo()->view() ? QAccessible::queryAccessibleInterface(combo()->view())
                                             : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && combo()->view() && child->object() == combo()->view() ? 0 : -1;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name || kind == QAccessible::Value) {
            if (const QString choice = combo()->currentText(); !choice.isEmpty())
                return choice;
        }
        return QAccessibleWidget::text(kind);
    }
    // Opening the list, and the focus a reader asks for (AT-SPI grabFocus goes through that action).
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == setFocusAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (!combo()->isEnabled() || (action != showMenuAction() && action != pressAction()))
            return;
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override {
        const QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return text;
    }
};

// The gauge: a progress bar whose value is the displayed percent. The bar's accessible description
// holds the value as it is read out ("72%"), which is reported as its value, not as a description.
class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(ProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    ProgressBar* bar() const { return static_cast<ProgressBar*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return bar()->accessibleDescription();
        if (kind == QAccessible::Description)
            return QString();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override {
        const double fraction = bar()->fraction();
        return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) * 100 : 0.0;
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

// Popup windows that belong in the application's tree: our own, not a menu's or a picker's list, which
// their owners present.
bool isOwnPopup(const QWidget& widget) {
    return !qobject_cast<const QMenu*>(&widget) && !widget.inherits("QComboBoxPrivateContainer") &&
           widget.isVisible();
}

// The application: Qt's own root leaves popup windows out; ours lists the shown ones of our own.
class ApplicationAccessible : public QAccessibleObject {
public:
    ApplicationAccessible() : QAccessibleObject(qApp) {}

    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    int childCount() const override { return static_cast<int>(windows().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QObject*> all = windows();
        if (index < 0 || index >= static_cast<int>(all.size()))
            return nullptr;
        return QAccessible::queryAccessibleInterface(all[static_cast<size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        const std::vector<QObject*> all = windows();
        const auto found = std::find(all.begin(), all.end(), child->object());
        return found == all.end() ? -1 : static_cast<int>(found - all.begin());
    }
    QAccessibleInterface* focusChild() const override {
        if (QWidget* popup = QApplication::activePopupWidget())
            return QAccessible::queryAccessibleInterface(popup);
        if (QWindow* window = QGuiApplication::focusWindow())
            return window->accessibleRoot();
        return nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return QGuiApplication::applicationName();
        case QAccessible::Description:
            return QGuiApplication::applicationVersion();
        default:
            return QString();
        }
    }
    QAccessible::Role role() const override { return QAccessible::Application; }
    QAccessible::State state() const override { return {}; }

private:
    static std::vector<QObject*> windows() {
        std::vector<QObject*> result;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop)
                continue;
            QAccessibleInterface* root = window->accessibleRoot();
            QObject* object = root ? root->object() : nullptr;
            if (!object)
                continue;
            if (window->type() == Qt::Popup) {
                const auto* widget = qobject_cast<QWidget*>(object);
                if (!widget || !isOwnPopup(*widget))
                    continue;
            }
            result.push_back(object);
        }
        return result;
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (object == qApp && className == QLatin1String("QApplication"))
        return new ApplicationAccessible;
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("brimlow::ProgressBar"))
        return new ProgressBarAccessible(static_cast<ProgressBar*>(widget));
    if (className == QLatin1String("QComboBox") && !static_cast<QComboBox*>(widget)->isEditable())
        return new PickerAccessible(static_cast<QComboBox*>(widget));
    if (className == QLatin1String("QLabel") && widget->property(headingProperty).toBool())
        return new HeadingAccessible(static_cast<QLabel*>(widget));
    if (className == QLatin1String("QDialog"))
        return new ScreenOrderAccessible(widget, QAccessible::Dialog);
    if (className == QLatin1String("QFrame") && widget->isWindow())
        return new ScreenOrderAccessible(widget, QAccessible::Window);
    if (className == QLatin1String("QWidget"))
        return new ScreenOrderAccessible(widget,
                                         widget->isWindow() ? QAccessible::Window : QAccessible::Client);
    return nullptr;
}

bool takesTabFocus(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget.focusProxy() &&
           !qobject_cast<const QAbstractScrollArea*>(&widget);
}

void collectTabStops(const QWidget& root, const QWidget& parent, std::vector<QWidget*>& out) {
    // Tab follows the screen, including widgets that are hidden from accessibility only.
    for (QWidget* child : laidOutChildren(parent, false)) {
        if (!child->isVisibleTo(&root) || !child->isEnabled())
            continue;
        if (takesTabFocus(*child))
            out.push_back(child);
        collectTabStops(root, *child, out);
    }
}

} // namespace

void installAccessibleTree() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

void hideFromAccessibility(QWidget& widget) {
    widget.setProperty(hiddenProperty, true);
}

void markAsHeading(QLabel& label) {
    label.setProperty(headingProperty, true);
    // With a reader connected, Qt makes the label's interface as soon as its text is set, before the
    // mark, and keeps it: that one reads as a plain label, so it goes and the next query makes a heading.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&label);
        made && made->role() != QAccessible::Heading) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

std::vector<QWidget*> tabStopsInScreenOrder(const QWidget& root) {
    std::vector<QWidget*> stops;
    collectTabStops(root, root, stops);
    return stops;
}

bool moveFocusInScreenOrder(QWidget& root, bool forward) {
    const std::vector<QWidget*> stops = tabStopsInScreenOrder(root);
    if (stops.empty())
        return false;
    QWidget* current = root.focusWidget();
    if (QWidget* focused = QApplication::focusWidget(); focused && root.isAncestorOf(focused))
        current = focused;
    // A focused widget inside a stop (a picker's inner part) counts as that stop.
    auto at = stops.end();
    for (QWidget* w = current; w && at == stops.end() && w != &root; w = w->parentWidget())
        at = std::find(stops.begin(), stops.end(), w);
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t next = 0;
    if (at == stops.end())
        next = forward ? 0 : count - 1;
    else
        next = ((at - stops.begin()) + (forward ? 1 : count - 1)) % count;
    QWidget* target = stops[static_cast<size_t>(next)];
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The focus is never scrolled out of sight.
    for (QWidget* w = target->parentWidget(); w && w != &root; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w))
            scroll->ensureWidgetVisible(target, 0, 0);
    }
    return true;
}

} // namespace brimlow
