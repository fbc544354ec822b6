/*
 * Draws pictures of the menu popover and the rename sheet for people to look at. grabPopoverOf
 * sets the Korean locale and font, loads a fixture model with a set of cards, wraps a MenuContent
 * in a translucent PopupSurface and renders it over a gradient backdrop with a margin, at twice
 * the pixel density. The two popover grabs differ only in their card set. The rename sheet is
 * painted over the opaque surface colour instead, and writePopoverGrabs saves all six images in
 * light and dark.
 */
#include "PopoverGrab.h"

#include "WidgetTestSupport.h"
#include "menubar/MenuContent.h"
#include "menubar/PopupSurface.h"
#include "menubar/UsageNameEditor.h"
#include "menubar/ViewAppearance.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <functional>
#include <unicode/locid.h>

namespace brimlow::testing {

namespace {

// Every image has twice its logical size in pixels, so a 300×200 area becomes 600×400.
constexpr double pixelRatio = 2;
// Logical pixels of backdrop left on each side of the widget.
constexpr int margin = 28;

// Claude is at 34 on the seven-day window, resetting in 2 days 3 hours 10 minutes, and at 62 on
// the five-hour window in 2:13:05, updated three minutes ago. Codex on account work is at 83 and
// 12, resetting in 4 days 2 hours and 3:30:00, updated 45 s ago.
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
    // The pixel buffer is doubled while the pixel ratio lets the gradient and fill below use
    // logical coordinates.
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
    // Let the layouts settle (scroll bars, wrapped lines) before taking the size, as a shown popover does.
    QCoreApplication::processEvents();
    widget.resize(widget.sizeHint());
    QCoreApplication::processEvents();
    // Example: a 270×400 widget gives a 326×456 backdrop, 28 more on each side.
    const QSize size = widget.size() + QSize(2 * margin, 2 * margin);
    // The widget first on its own transparent layer (its see-through parts clear what they cover), then
    // that layer over the desktop.
    QImage layer(widget.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(pixelRatio);
    // Cleared first so the parts the widget leaves unpainted stay see-through when the layer is
    // laid over the backdrop.
    layer.fill(Qt::transparent);
    widget.render(&layer, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QImage image = backdrop(size, appearance);
    QPainter painter(&image);
    // The layer carries the same pixel ratio, so it lands at its logical size inside the margin.
    painter.drawImage(QPoint(margin, margin), layer);
    return image;
}

void useKorean() {
    UErrorCode status = U_ZERO_ERROR;
    // Sets ICU's process-wide default locale and the application font before any widget is built,
    // so the new widgets take this font.
    icu::Locale::setDefault(icu::Locale("ko", "KR"), status);
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPointSizeF(10);
    QApplication::setFont(font);
}

// Fifty accounts with the worst names and numbers: 500 characters, right-to-left and combining text,
// percentages beyond 0...100 and resets in the past.
std::vector<SubscriptionLimits> hostileCards(double now) {
    std::vector<SubscriptionLimits> cards;
    for (int i = 0; i < 50; ++i) {
        SubscriptionLimits limits;
        // Example: i = 0 gives Claude at 250 and 100, updated 30,000 s ago, with the 500-character
        // name; i = 7 gives Codex at -40 and 55, updated 90 s ago, with the right-to-left name.
        limits.provider = i % 2 ? SubscriptionLimits::Provider::codex : SubscriptionLimits::Provider::claude;
        limits.account = "account" + std::to_string(i);
        // Every seven-day reset lies an hour in the past and every five-hour reset two minutes
        // ahead.
        limits.sevenDay = SubscriptionLimits::Window{i % 3 == 0 ? 250.0 : -40.0, now - 3600};
        limits.fiveHour = SubscriptionLimits::Window{i % 4 == 0 ? 100.0 : 55.0, now + 120};
        limits.updatedAt = now - (i % 5 == 0 ? 30'000 : 90);
        switch (i % 3) {
        case 0:
            limits.displayName = std::string(500, 'W');
            break;
        case 1:
            limits.displayName = "שלום עולם מרחבי מאוד ארוך עם הרבה מילים";
            break;
        default:
            limits.displayName = "e\xcc\x81\xcc\x82"
                                 "a\xcc\x88 조합 문자 계정 이름이 아주 길어요 정말로";
            break;
        }
        cards.push_back(std::move(limits));
    }
    return cards;
}

QImage grabPopoverOf(AppearanceMatch appearance,
                     const std::function<std::vector<SubscriptionLimits>(double)>& cards) {
    useKorean();
    MenuModelFixture fixture;
    // The theme matches the palette handed to the surface below, so model and palette agree on the
    // appearance.
    fixture.model->setAppTheme(appearance == AppearanceMatch::dark ? AppTheme::dark : AppTheme::light);
    CodexPoller::Reading reading;
    reading.credits = CodexCredits{true, true, std::nullopt};
    // The reading goes to account work, the Codex account of the Korean set; the hostile set's
    // accounts are named account0 to account49.
    fixture.model->setReceivedCodexEntry("work", reading);
    fixture.show(cards(fixture.clock.now()));

    // No actions are passed, as nothing is clicked in a picture.
    auto* content = new MenuContent(*fixture.model, {});
    PopupSurface surface(content);
    surface.setCornerRadius(12);
    // Compositing and the translucent attribute make the surface draw its translucent backdrop,
    // which renderOnBackdrop then lays over the gradient.
    surface.setCompositing(true);
    surface.setAttribute(Qt::WA_TranslucentBackground);
    surface.setPalette(viewPalette(appearance));
    // Shown before rendering so the layouts run as for a real popover; fixture and surface stay
    // alive until the render returns.
    surface.show();
    return renderOnBackdrop(surface, appearance);
}

} // namespace

QImage grabPopover(AppearanceMatch appearance) {
    return grabPopoverOf(appearance, koreanCards);
}

QImage grabHostilePopover(AppearanceMatch appearance) {
    return grabPopoverOf(appearance, hostileCards);
}

QImage grabRenameSheet(AppearanceMatch appearance) {
    useKorean();
    widgetApplication();
    // The callback ignores the result, as the sheet is only drawn.
    UsageNameEditor editor({QStringLiteral("subscription.claude-work"), QStringLiteral("Claude · work")},
                           QStringLiteral("업무용 계정"), [](const std::optional<QString>&) {});
    editor.setPalette(viewPalette(appearance));
    editor.show();
    QCoreApplication::processEvents();
    PopupSurface surface(new QWidget);
    QImage image = backdrop(editor.size() + QSize(2 * margin, 2 * margin), appearance);
    QPainter painter(&image);
    // The editor is drawn on the opaque surface colour, and its own window background is left out
    // of the render below.
    painter.fillRect(QRect(QPoint(margin, margin), editor.size()), surfaceOpaqueColor(appearance));
    editor.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    return image;
}

bool writePopoverGrabs(const QString& folder) {
    QDir().mkpath(folder);
    bool written = true;
    // Both appearances are covered, so six images are written in all.
    for (const auto& [name, appearance] : {std::pair{QStringLiteral("light"), AppearanceMatch::light},
                                           {QStringLiteral("dark"), AppearanceMatch::dark}}) {
        // save is evaluated before written, so each later image is still attempted after one
        // fails, and the result is false if any save failed.
        written = grabPopover(appearance)
                      .save(folder + QStringLiteral("/popover-") + name + QStringLiteral(".png")) &&
                  written;
        written = grabHostilePopover(appearance)
                      .save(folder + QStringLiteral("/popover-stress-") + name + QStringLiteral(".png")) &&
                  written;
        written = grabRenameSheet(appearance)
                      .save(folder + QStringLiteral("/rename-") + name + QStringLiteral(".png")) &&
                  written;
    }
    return written;
}

} // namespace brimlow::testing
