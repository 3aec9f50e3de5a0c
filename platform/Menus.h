#pragma once
// Popup menus and their items. Items that share one click handler carry their
// argument in the item: Tag, Hint or ImageIndex.
#include "platform/Forms.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QString>

#include <memory>
#include <vector>

namespace platform {

class TPopupMenu;

class TMenuItem {
public:
    TMenuItem(QString name, QString caption);
    ~TMenuItem();
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    const QString& Name() const { return m_name; }
    QString Caption() const { return m_action->text(); }
    void SetCaption(const QString& caption) { m_action->setText(caption); }
    int Tag = 0;
    QString Hint;
    int ImageIndex = -1;
    int GroupIndex = 0;
    bool RadioItem = false;

    bool Checked() const { return m_action->isChecked(); }
    // Checking a radio item unchecks the radio items of its group beside it.
    void SetChecked(bool checked);
    bool Default() const { return m_action->font().bold(); }
    void SetDefault(bool isDefault);
    bool Enabled() const { return m_action->isEnabled(); }
    void SetEnabled(bool enabled) { m_action->setEnabled(enabled); }
    bool Visible() const { return m_action->isVisible(); }
    void SetVisible(bool visible) { m_action->setVisible(visible); }
    bool IsSeparator() const { return m_action->isSeparator(); }

    // The handler receives the item that was clicked. It runs once the menu
    // has closed, so it may free the menu.
    void SetOnClick(std::function<void(TMenuItem&)> onClick) { m_onClick = std::move(onClick); }
    void Click();

    TMenuItem& Add(std::unique_ptr<TMenuItem> item);
    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return m_items; }
    QAction* Action() const { return m_action; }
    static std::unique_ptr<TMenuItem> Separator();

private:
    friend class TPopupMenu;

    QString m_name;
    QAction* m_action;
    const std::vector<std::unique_ptr<TMenuItem>>* m_siblings = nullptr;
    std::unique_ptr<QMenu> m_subMenu;
    std::vector<std::unique_ptr<TMenuItem>> m_items;
    std::function<void(TMenuItem&)> m_onClick;
};

class TPopupMenu {
public:
    TPopupMenu();
    ~TPopupMenu();
    TPopupMenu(const TPopupMenu&) = delete;
    TPopupMenu& operator=(const TPopupMenu&) = delete;

    TMenuItem& Add(std::unique_ptr<TMenuItem> item);
    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return m_items; }
    // Depth-first search by name; nullptr when absent.
    TMenuItem* Find(const QString& name) const;
    // Icons shown beside items by their ImageIndex.
    void SetImages(std::vector<QIcon> images);
    const std::vector<QIcon>& Images() const { return m_images; }
    void SetOnPopup(Handler onPopup) { m_onPopup = std::move(onPopup); }
    QMenu* Menu() const { return m_menu.get(); }
    void ApplyImages();

private:
    std::unique_ptr<QMenu> m_menu;
    std::vector<std::unique_ptr<TMenuItem>> m_items;
    std::vector<QIcon> m_images;
    Handler m_onPopup;
};

} // namespace platform
