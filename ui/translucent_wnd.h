// Controls that a translucent dialog draws itself, into its own picture, in the order they were
// registered with it. The control's widget only places the control and takes the input; it paints
// nothing of its own, and asks its dialog for a new render when its look changes.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/skin_loader.h"
#include "ui/translucent_button_state.h"

namespace orvexa::ui {

class CTranslucentDialog;

class CTranslucentWnd : public QWidget {
    Q_OBJECT

  public:
    explicit CTranslucentWnd(QWidget* parent);

    // State images by index; the meaning of each index is the control's own.
    void SetImage(int index, const SkinPicture& picture);
    [[nodiscard]] bool HasImage(int index) const;

    // Draws the control into its dialog's picture at `target` (the control's rectangle in the
    // dialog's coordinates).
    virtual void Render(QPainter& painter, const QRect& target) = 0;

    // Called by the dialog the control is registered with.
    void AttachTo(CTranslucentDialog* dialog) { dialog_ = dialog; }

  protected:
    // A new look: the dialog draws again (nothing while the control belongs to no dialog).
    void RequestRender();
    // The image at `index` for the painter's pixel ratio; null when unset or missing.
    [[nodiscard]] const QPixmap& Image(int index, const QPainter& painter);
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::vector<SkinPixmap> images_;
    QPointer<CTranslucentDialog> dialog_;
};

// A push button or check button drawn from up to five state images with its caption on top.
class CTranslucentButton : public CTranslucentWnd {
    Q_OBJECT

  public:
    CTranslucentButton(int controlId, ButtonKind kind, QWidget* parent);

    [[nodiscard]] int ControlId() const { return controlId_; }
    void SetStateImages(const std::vector<SkinPicture>& images);
    void SetCaption(const QString& caption);
    void SetCaptionFont(const QFont& font);
    void SetCaptionColor(const QColor& color);
    void SetChecked(bool checked);
    [[nodiscard]] bool Checked() const { return state_.checked; }
    [[nodiscard]] ButtonImage ShownImage() const;

    void Render(QPainter& painter, const QRect& target) override;

  signals:
    // Posted: a release inside the button.
    void Clicked(int controlId);

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void SetState(const TranslucentButtonState& state);

    const int controlId_;
    const ButtonKind kind_;
    TranslucentButtonState state_;
    QString caption_;
    QFont captionFont_;
    QColor captionColor_{Qt::white};
};

// Image 0 is the track over the whole control, image 1 the bar over the part up to the position.
class CTranslucentProgressBar : public CTranslucentWnd {
    Q_OBJECT

  public:
    explicit CTranslucentProgressBar(QWidget* parent);

    void SetImages(const SkinPicture& track, const SkinPicture& bar);
    void SetRange(int lower, int upper);
    void SetPos(int position);
    [[nodiscard]] int Pos() const { return position_; }

    void Render(QPainter& painter, const QRect& target) override;

  private:
    int lower_ = 0;
    int upper_ = 100;
    int position_ = 0;
};

}  // namespace orvexa::ui
