/*
 * Implements the frameless translucent window that paints its background picture and its
 * registered controls itself, and hosts a companion child widget for the standard controls.
 * EnsureCreated sets up the companion and runs OnInitialize once, reached from StandardDialog or
 * from the first showEvent. Every change of look goes through Render, which only schedules
 * update() unless rendering is suppressed, and paintEvent then draws the picture and the visible
 * controls in one pass. A left press in the drag band moves the window, through the window manager
 * when it accepts, otherwise by the mouse handlers following dragGrip_.
 */
#include "ui/translucent_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "ui/compositor.h"
#include "ui/translucent_wnd.h"

namespace orvexa::ui {

CStandardDialog::CStandardDialog(QWidget* parent) : QWidget(parent) {}

CTranslucentDialog::CTranslucentDialog(const SkinPicture& background, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    // Lets the picture's alpha reach the desktop instead of the widget background filling the
    // window.
    setAttribute(Qt::WA_TranslucentBackground);
    SetBackground(background);
}

void CTranslucentDialog::SetBackground(const SkinPicture& background) {
    background_.Set(background);
    // A fixed size also stops the user from resizing, so the window stays the picture's size.
    setFixedSize(background_.LogicalSize());
    Render();
}

void CTranslucentDialog::SetBodyColor(const QColor& color) {
    bodyColor_ = color;
    Render();
}

void CTranslucentDialog::RegisterTranslucentControl(CTranslucentWnd* control) {
    if (control == nullptr) {
        return;
    }
    if (!isAncestorOf(control)) {
        // A control drawn into this window's picture must also take its input here.
        const bool hiddenByOwner =
            control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->isHidden();
        control->setParent(this);
        control->setHidden(hiddenByOwner);
    }
    control->AttachTo(this);
    // Held as a QPointer, so a control deleted later is skipped by paintEvent instead of being
    // used.
    controls_.emplace_back(control);
    Render();
}

void CTranslucentDialog::Render() {
    if (!renderSuppressed_) {
        update();
    }
}

void CTranslucentDialog::SetRenderSuppressed(bool suppressed) {
    renderSuppressed_ = suppressed;
    Render();
}

QWidget* CTranslucentDialog::StandardDialog() {
    EnsureCreated();
    return companion_;
}

QWidget* CTranslucentDialog::CreateStandardDialog() {
    return new CStandardDialog(this);
}

void CTranslucentDialog::EnsureCreated() {
    if (created_) {
        return;
    }
    // Set before the factory and OnInitialize run, so a StandardDialog call from inside them does
    // not start a second creation.
    created_ = true;
    companion_ = CreateStandardDialog();
    if (companion_) {
        if (companion_->parentWidget() != this) {
            companion_->setParent(this);
        }
        companion_->setGeometry(rect());
        // Beneath the translucent controls, which take their own input.
        companion_->lower();
        companion_->show();
    }
    OnInitialize();
    Render();
}

void CTranslucentDialog::CentreOnWorkArea() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(screen->availableGeometry().center());
    move(placed.topLeft());
}

void CTranslucentDialog::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPixmap& background = background_.At(devicePixelRatioF());
    // Without a compositor (or a picture) the clear pixels would show black: lay the body colour
    // under the picture so the window is opaque.
    const bool opaque = !CompositorPresent() || background.isNull();
    // Source mode replaces pixels including alpha, so transparent really clears them; SourceOver
    // is restored so the picture and controls blend on top.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), opaque ? bodyColor_ : QColor(Qt::transparent));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!background.isNull()) {
        painter.drawPixmap(rect(), background);
    }
    for (const QPointer<CTranslucentWnd>& control : controls_) {
        if (control && control->isVisibleTo(this)) {
            // mapTo gives the rectangle in this window's coordinates even for controls nested
            // inside other children.
            const QRect target(control->mapTo(this, QPoint(0, 0)), control->size());
            // save and restore keep one control's font, pen or clip changes from reaching the next
            // control.
            painter.save();
            control->Render(painter, target);
            painter.restore();
        }
    }
}

void CTranslucentDialog::showEvent(QShowEvent* event) {
    EnsureCreated();
    // Only the first show centres the window; later shows keep wherever it was moved.
    if (!placed_ && placement_ == Placement::CentreOnWorkArea) {
        CentreOnWorkArea();
    }
    placed_ = true;
    QWidget::showEvent(event);
}

void CTranslucentDialog::resizeEvent(QResizeEvent* event) {
    if (companion_) {
        companion_->setGeometry(rect());
    }
    QWidget::resizeEvent(event);
}

void CTranslucentDialog::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !dragBand_.contains(point)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window manager moves the window where it can (Wayland allows nothing else); elsewhere
    // the window follows the pointer itself.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        return;
    }
    dragging_ = true;
    // The grip is measured in global coordinates, so the window keeps the same point under the
    // pointer as it follows it.
    dragGrip_ = event->globalPosition().toPoint() - pos();
}

void CTranslucentDialog::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        move(event->globalPosition().toPoint() - dragGrip_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CTranslucentDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace orvexa::ui
