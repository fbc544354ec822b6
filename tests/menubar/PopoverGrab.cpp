#include "PopoverGrab.h"

#include "WidgetTestSupport.h"
#include "menubar/MacSurface.h"
#include "menubar/MenuContent.h"
#include "menubar/UsageNameEditor.h"
#include "menubar/ViewAppearance.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <unicode/locid.h>

namespace brimlow::testing {

namespace {

constexpr double pixelRatio = 2;
constexpr int margin = 28;

std::vector<SubscriptionLimits> koreanCards(double now) {
    SubscriptionLimits claude;
    claude.provider = SubscriptionLimits::Provider::claude;
    claude.account = "default";
    claude.sevenDay = SubscriptionLimits::Window{34, now + 2 * 86'400 + 3 * 3600 + 600};
    claude.fiveHour = SubscriptionLimits::Window{62, now + 2 * 3600 + 13 * 60 + 5};
    claude.updatedAt = now - 180;
    claude.planTier = "default_claude_max_20x";
    claude.displayName = "개인용 맥북";

    SubscriptionLimits codex;
    codex.provider = SubscriptionLimits::Provider::codex;
    codex.account = "work";
    codex.sevenDay = SubscriptionLimits::Window{83, now + 4 * 86'400 + 7200};
    codex.fiveHour = SubscriptionLimits::Window{12, now + 3 * 3600 + 1800};
    codex.updatedAt = now - 45;
    codex.planTier = "plus";
    codex.displayName = "업무용";
    return {claude, codex};
}

// The desktop the popover floats over: a soft two-tone backdrop, so translucency shows.
QImage backdrop(QSize size, AppearanceMatch appearance) {
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    const bool dark = appearance == AppearanceMatch::dark;
    gradient.setColorAt(0, dark ? QColor(40, 46, 60) : QColor(196, 208, 222));
    gradient.setColorAt(1, dark ? QColor(22, 26, 34) : QColor(226, 218, 206));
    painter.fillRect(QRect(QPoint(), size), gradient);
    return image;
}

QImage renderOnBackdrop(QWidget& widget, AppearanceMatch appearance) {
    widget.adjustSize();
    const QSize size = widget.size() + QSize(2 * margin, 2 * margin);
    // The widget first on its own transparent layer (its see-through parts clear what they cover), then
    // that layer over the desktop.
    QImage layer(widget.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(pixelRatio);
    layer.fill(Qt::transparent);
    widget.render(&layer, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QImage image = backdrop(size, appearance);
    QPainter painter(&image);
    painter.drawImage(QPoint(margin, margin), layer);
    return image;
}

void useKorean() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("ko", "KR"), status);
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPointSizeF(10);
    QApplication::setFont(font);
}

} // namespace

QImage grabPopover(AppearanceMatch appearance) {
    useKorean();
    MenuModelFixture fixture;
    fixture.model->setAppTheme(appearance == AppearanceMatch::dark ? AppTheme::dark : AppTheme::light);
    CodexPoller::Reading reading;
    reading.credits = CodexCredits{true, true, std::nullopt};
    fixture.model->setReceivedCodexEntry("work", reading);
    fixture.show(koreanCards(fixture.clock.now()));

    auto* content = new MenuContent(*fixture.model, {});
    MacSurface surface(content);
    surface.setCornerRadius(12);
    surface.setCompositing(true);
    surface.setAttribute(Qt::WA_TranslucentBackground);
    surface.setPalette(viewPalette(appearance));
    surface.show();
    return renderOnBackdrop(surface, appearance);
}

QImage grabRenameSheet(AppearanceMatch appearance) {
    useKorean();
    widgetApplication();
    UsageNameEditor editor({QStringLiteral("subscription.claude-work"), QStringLiteral("Claude · work")},
                           QStringLiteral("업무용 계정"), [](const std::optional<QString>&) {});
    editor.setPalette(viewPalette(appearance));
    editor.show();
    QCoreApplication::processEvents();
    MacSurface surface(new QWidget);
    QImage image = backdrop(editor.size() + QSize(2 * margin, 2 * margin), appearance);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(margin, margin), editor.size()), surfaceOpaqueColor(appearance));
    editor.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    return image;
}

bool writePopoverGrabs(const QString& folder) {
    QDir().mkpath(folder);
    bool written = true;
    for (const auto& [name, appearance] : {std::pair{QStringLiteral("light"), AppearanceMatch::light},
                                           {QStringLiteral("dark"), AppearanceMatch::dark}}) {
        written = grabPopover(appearance)
                      .save(folder + QStringLiteral("/popover-") + name + QStringLiteral(".png")) &&
                  written;
        written = grabRenameSheet(appearance)
                      .save(folder + QStringLiteral("/rename-") + name + QStringLiteral(".png")) &&
                  written;
    }
    return written;
}

} // namespace brimlow::testing
