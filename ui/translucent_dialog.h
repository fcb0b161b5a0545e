// A frameless top-level window drawn from a picture with an alpha channel: its background picture
// first, then every registered translucent control that is visible, in the order registered.
//
// The standard controls (edits, lists, combo boxes) live on its companion, the standard dialog.
// On Linux the companion is not a second, colour-keyed window over this one: it is a transparent
// child covering the whole window, so the program has one window in both roles, with both names
// kept. It takes this window's size with it, and moves with it for free.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/skin_loader.h"

namespace orvexa::ui {

class CTranslucentWnd;

// The companion: a transparent child of the translucent dialog that holds the standard controls.
// The main window's dialog is one of these.
class CStandardDialog : public QWidget {
    Q_OBJECT

  public:
    explicit CStandardDialog(QWidget* parent);
};

enum class Placement { CentreOnWorkArea, KeepPosition };

class CTranslucentDialog : public QWidget {
    Q_OBJECT

  public:
    explicit CTranslucentDialog(const SkinPicture& background, QWidget* parent = nullptr);

    // The window takes the picture's size.
    void SetBackground(const SkinPicture& background);
    // Where the translucent pixels are drawn over when the desktop does not compose.
    void SetBodyColor(const QColor& color);
    [[nodiscard]] QColor BodyColor() const { return bodyColor_; }
    void SetPlacement(Placement placement) { placement_ = placement; }
    // Pressing here (in window coordinates) and dragging moves the window; empty: no dragging.
    void SetDragBand(const QRect& band) { dragBand_ = band; }

    // The control is given to this window if it lies outside it.
    void RegisterTranslucentControl(CTranslucentWnd* control);

    // Draws the window again, unless rendering is suppressed (while many controls change).
    void Render();
    void SetRenderSuppressed(bool suppressed);

    // The companion, created on first use (or when the window is first shown).
    [[nodiscard]] QWidget* StandardDialog();

    void CentreOnWorkArea();

  protected:
    // The companion's factory: the outer window returns its main dialog here.
    virtual QWidget* CreateStandardDialog();
    // Runs once, after the companion exists and before the first render.
    virtual void OnInitialize() {}

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void EnsureCreated();

    SkinPixmap background_;
    QColor bodyColor_{34, 38, 42};
    Placement placement_ = Placement::CentreOnWorkArea;
    QRect dragBand_;
    std::vector<QPointer<CTranslucentWnd>> controls_;
    QPointer<QWidget> companion_;
    bool created_ = false;
    bool placed_ = false;
    bool renderSuppressed_ = false;
    bool dragging_ = false;
    QPoint dragGrip_;  // the pointer's offset from the window's top left while dragging
};

}  // namespace orvexa::ui
