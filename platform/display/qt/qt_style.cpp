/*
 * Wraps the platform's style in a proxy that paints group frames itself and answers requests for
 * some standard icons with stock or deferred ones; everything else passes to the base style.
 * GroupFrameTop and GroupCaption work out where the frame line runs and which part of it the title
 * covers. The proxy paints from those two, so a caller that lays out a group by them agrees with
 * what is drawn.
 */
#include "platform/display/qt/qt_style.h"

#include <QApplication>
#include <QGroupBox>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRegion>
#include <QStyleOption>

#include <algorithm>

#include "platform/display/qt/qt_controls.h"

namespace qtdisp {
namespace {

// An icon of the base style, read when it is first drawn or measured.
class WhenDrawn : public QIconEngine {
public:
    WhenDrawn(QStyle* base, QStyle::StandardPixmap which) : m_base(base), m_which(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Asked before any drawing; the base style has every icon this stands for.
    bool isNull() override { return false; }
    // The copy takes the base style and the icon's number but not an icon already read, so it
    // reads its own on first use.
    QIconEngine* clone() const override { return new WhenDrawn(m_base, m_which); }

private:
    const QIcon& icon() {
        // Set before the read, so there is one attempt: if the base style is gone by then, the
        // icon stays null and later calls return that null icon.
        if (!m_read) {
            m_read = true;
            if (m_base) {
                m_icon = m_base->standardIcon(m_which);
            }
        }
        return m_icon;
    }

    // Turns null when the style is destroyed, since an icon handed out can outlive it.
    QPointer<QStyle> m_base;
    QStyle::StandardPixmap m_which;
    bool m_read = false;
    QIcon m_icon;
};

// Pixels above the frame line of a group with neither title nor check box.
constexpr int kTopMargin = 3;

class Style : public QProxyStyle {
public:
    // A group's frame, which the base style draws from an image: the same light rounded frame
    // below the title, drawn.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const auto* group = qobject_cast<const QGroupBox*>(widget);
        const int top = group ? GroupFrameTop(*group) : kTopMargin;
        // The half pixel puts the one-pixel pen on pixel centres, so antialiasing does not smear
        // it over two rows. With a 100 by 50 option at 0,0 and top 3, the frame starts at 1.5,4.5
        // and measures 98 by 45.
        const QRectF frame =
            QRectF(option->rect.adjusted(1, top + 1, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        if (group && !group->title().isEmpty()) {
            // The line stops either side of the caption set into it.
            painter->setClipRegion(QRegion(option->rect) - QRegion(GroupCaption(*group)));
        }
        painter->setRenderHint(QPainter::Antialiasing);
        // A veil of the text's colour, so the frame shows on dark palettes as on light ones.
        QColor edge = option->palette.color(QPalette::WindowText);
        // Copied before the alpha is set: the line gets 40 of 255, the inside 8.
        QColor fill = edge;
        edge.setAlpha(40);
        fill.setAlpha(8);
        painter->setPen(edge);
        painter->setBrush(fill);
        painter->drawRoundedRect(frame, 2, 2);
        painter->restore();
    }

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        const char* stock = nullptr;
        switch (which) {
            case SP_DialogOkButton:
                stock = "ok";
                break;
            case SP_DialogCancelButton:
                stock = "cancel";
                break;
            case SP_DialogHelpButton:
                stock = "help";
                break;
            case SP_DialogCloseButton:
                stock = "close";
                break;
            case SP_ToolBarHorizontalExtensionButton:
            case SP_ToolBarVerticalExtensionButton:
                // The QIcon owns the engine; the base style is not asked for the arrow here.
                return QIcon(new WhenDrawn(baseStyle(), which));
            default:
                break;
        }
        if (stock != nullptr) {
            // A null stock icon falls through to the base style's icon.
            if (QIcon icon = StockIcon(stock); !icon.isNull()) {
                return icon;
            }
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

int GroupFrameTop(const QGroupBox& group) {
    if (group.title().isEmpty() && !group.isCheckable()) {
        return kTopMargin;
    }
    // Half the font's height sets the line level with the middle of the caption: a height of 17
    // gives 8.
    return group.fontMetrics().height() / 2;
}

QRect GroupCaption(const QGroupBox& group) {
    QStyleOptionGroupBox option;
    // Takes the rectangle, font metrics and state from the group, so the result is in the group's
    // own coordinates.
    option.initFrom(&group);
    option.text = group.title();
    option.textAlignment = group.alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // Widened by two pixels on either side, so the line does not touch the letters.
    return group.style()
        ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group)
        .adjusted(-2, 0, 2, 0);
}

void InstallStyle() {
    QApplication::setStyle(new Style);  // the application owns it
}

}  // namespace qtdisp
