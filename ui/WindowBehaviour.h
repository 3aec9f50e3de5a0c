#pragma once
// Parts of the main window's own behaviour that need a control of their own.
#include <QPoint>
#include <QWidget>

#include <functional>

namespace ui {

// The panel of the graphs and status bars. A press anywhere on it (its
// graphs, status bars and their panels pass theirs on) never moves the
// window; the right button opens the panel's popup menu at the pointer.
class TGraphPanel : public QWidget {
public:
    // `onContextMenu` gets the pointer in screen pixels.
    TGraphPanel(QWidget* parent, std::function<void(QPoint)> onContextMenu);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void(QPoint)> m_onContextMenu;
};

} // namespace ui
