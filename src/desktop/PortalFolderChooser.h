#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace brimlow {

// The desktop's own folder chooser, through the file-chooser portal (org.freedesktop.portal.FileChooser).
// Asked without blocking: the answer comes as one of the three signals. `unavailable` means the desktop
// offers no chooser (no portal, no bus, or the portal refused the request), so the caller shows its own.
// One request at a time.
class PortalFolderChooser : public QObject {
    Q_OBJECT
public:
    explicit PortalFolderChooser(QDBusConnection bus, QObject* parent = nullptr);

    // Opens the chooser over the window `parentWindow` (the portal's "x11:<id>" form, or empty), titled
    // `title`, in `startFolder`.
    void open(const QString& parentWindow, const QString& title, const QString& startFolder);
    bool isOpen() const noexcept { return !requestPath_.isEmpty(); }

signals:
    void chosen(const QString& folder);
    void cancelled();
    void unavailable();

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void listen(const QString& path);
    void stopListening();

    QDBusConnection bus_;
    QString requestPath_;
};

} // namespace brimlow
